/*
 * Runs the undo settings window: it shows the history store's limits beside the present memory,
 * disk and point figures, and hands edited limits back to the store on request. Open builds the
 * window, starts a one-second timer and then applies the saved placement. The timer leads to
 * ShowParamsNow, which refreshes the figures and colours and ends in ShowChanges, while an edit
 * goes to ShowChanges directly and puts the next refresh off. Edited values stay in the spin boxes
 * until ButtonCloseClick writes them to the store. The store is asked for anew in each step; a
 * null store gives default limits and zero figures.
 */
#include "document/history/TFormUndoSetting.h"

#include "shell/settings/ProgramRegistry.h"

#include "document/history/BmpManager.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/windows/OwnerCentring.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <exception>

// The window opened last. A QPointer clears itself when the widget is destroyed, for instance by
// its owner, so Open cannot delete the same window twice.
QPointer<TFormUndoSetting> TFormUndoSetting::s_current;

namespace {

// Serves as object name, window title and prefix of the registry values, so the width is kept as
// "FormUndoSettingW". Changing it would lose the placements already saved.
const QString kFormName = QStringLiteral("FormUndoSetting");

// The range starts at 0, so a negative limit cannot be entered. QSpinBox clamps in setValue as
// well, so a value above the maximum is shown as the maximum.
QSpinBox* MakeSpin(QWidget* parent, const QString& name, int maximum)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, maximum);
    s->setAutoFillBackground(true);
    return s;
}

// Plain captions pass no name; the labels whose text changes while the window is open get one, so
// they can be found by it.
QLabel* MakeLabel(QWidget* parent, const QString& text, const QString& name = QString())
{
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

void SetLabelColour(QLabel* label, const QColor& colour)
{
    // The palette is copied, changed in one role and set back, which keeps the label's other
    // colours as they were.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

}  // namespace

QColor TFormUndoSetting::BadColor() { return QColor(Qt::red); }
QColor TFormUndoSetting::GoodColor() { return QColor(Qt::green); }

// Builds both pages and the bottom row, connects the signals and fills the limits. It neither
// reads the current figures nor starts the timer; Open does both afterwards.
TFormUndoSetting::TFormUndoSetting(QWidget* owner, StoreProvider store)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), m_store(std::move(store))
{
    setObjectName(kFormName);
    setWindowTitle(kFormName);
    // Closing hides the window and leaves the object alive. It goes when Open replaces it or when
    // its owner is destroyed.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* root = new QVBoxLayout(this);
    PCUndo = new QTabWidget(this);
    PCUndo->setObjectName(QStringLiteral("PCUndo"));
    // With the bar hidden the user cannot change pages; the code switches between settings and
    // waiting through setCurrentWidget.
    PCUndo->tabBar()->hide();
    // The hidden bar (the tab widget's focus proxy) takes no focus.
    PCUndo->tabBar()->setFocusPolicy(Qt::NoFocus);
    PCUndo->setFocusPolicy(Qt::NoFocus);
    root->addWidget(PCUndo);

    TabSheetSettings = new QWidget(PCUndo);
    TabSheetSettings->setObjectName(QStringLiteral("TabSheetSettings"));
    PCUndo->addTab(TabSheetSettings, QString());
    auto* sheet = new QVBoxLayout(TabSheetSettings);

    // Memory limits: any one of them broken sends points to disk.
    auto* groupMemory = new QGroupBox(
        QStringLiteral("Условия сбрасывания точек на диск(если выполняется хоть одно - сбрасываем)"), TabSheetSettings);
    auto* gm = new QGridLayout(groupMemory);
    MaxSizeInMemoryMb = MakeSpin(groupMemory, QStringLiteral("MaxSizeInMemoryMb"), INT_MAX);
    MinFreePhisicalSizeInMemoryMb = MakeSpin(groupMemory, QStringLiteral("MinFreePhisicalSizeInMemoryMb"), INT_MAX);
    MaxPercentOfSizeInMemory = MakeSpin(groupMemory, QStringLiteral("MaxPercentOfSizeInMemory"), 100);
    LblSizeInMemoryNow = MakeLabel(groupMemory, QString(), QStringLiteral("LblSizeInMemoryNow"));
    LblFreeMemoryNow = MakeLabel(groupMemory, QString(), QStringLiteral("LblFreeMemoryNow"));
    LblPercentNow = MakeLabel(groupMemory, QString(), QStringLiteral("LblPercentNow"));
    // One memory limit as laid out in the grid: title, edit, caption and current figure share a
    // line, and the explanation takes the line below.
    struct Row {
        QString title;
        QSpinBox* edit;
        QString explanation;
        QString nowTitle;
        QLabel* now;
    };
    // The edits and labels must exist before this table is built, because it copies their
    // pointers.
    const Row rows[] = {
        {QStringLiteral("Максимально занимаемый объём в оперативной памяти в Мб"), MaxSizeInMemoryMb,
         QStringLiteral("Считаем занимаемый объём памяти для каждой картинки(W*H*4). \nЕсли получившаяся сумма больше "
                        "значения из Edit, \nто сбрасываем точки на диск"),
         QStringLiteral("Сейчас занято:"), LblSizeInMemoryNow},
        {QStringLiteral("Минимальный объём незанятой оперативной памяти в Мб"), MinFreePhisicalSizeInMemoryMb,
         QStringLiteral("Получаем значение свободной(не занятой) физической памяти и \nесли получившееся значение меньше "
                        "значения из Edit,\nто сбрасываем точки на диск"),
         QStringLiteral("Сейчас НЕ занято:"), LblFreeMemoryNow},
        {QStringLiteral("Максимальный процент занятой оперативной памяти"), MaxPercentOfSizeInMemory,
         QStringLiteral("Получаем значение занятой памяти в процентах и \nесли получившееся значение больше значения из "
                        "Edit,\nто сбрасываем точки на диск"),
         QStringLiteral("Сейчас занято:"), LblPercentNow},
    };
    int r = 0;
    for (const Row& row : rows) {
        gm->addWidget(MakeLabel(groupMemory, row.title), r, 0);
        gm->addWidget(row.edit, r, 1);
        gm->addWidget(MakeLabel(groupMemory, row.nowTitle), r, 2);
        gm->addWidget(row.now, r, 3);
        gm->addWidget(MakeLabel(groupMemory, row.explanation), r + 1, 0, 1, 4);
        r += 2;
    }
    sheet->addWidget(groupMemory);

    auto* groupDisk = new QGroupBox(QStringLiteral("Условие удаления точек"), TabSheetSettings);
    auto* gd = new QGridLayout(groupDisk);
    MinFreeSpaceOnDiskMb = MakeSpin(groupDisk, QStringLiteral("MinFreeSpaceOnDiskMb"), INT_MAX);
    LblFreeDiskNow = MakeLabel(groupDisk, QString(), QStringLiteral("LblFreeDiskNow"));
    gd->addWidget(MakeLabel(groupDisk, QStringLiteral("Минимальный размер свободного места на диске")), 0, 0);
    gd->addWidget(MinFreeSpaceOnDiskMb, 0, 1);
    gd->addWidget(MakeLabel(groupDisk, QStringLiteral("Сейчас свободно:")), 0, 2);
    gd->addWidget(LblFreeDiskNow, 0, 3);
    gd->addWidget(MakeLabel(groupDisk, QStringLiteral("Если на жёстком диске остаётся меньше Мб, чем \nв значении из "
                                                      "Edit, то удаляем самыё старые точки")),
                  1, 0, 1, 4);
    sheet->addWidget(groupDisk);

    auto* groupInfo = new QGroupBox(QStringLiteral("Прочая информация"), TabSheetSettings);
    auto* gi = new QGridLayout(groupInfo);
    LblPointsCount = MakeLabel(groupInfo, QString(), QStringLiteral("LblPointsCount"));
    LblPointsOnDisk = MakeLabel(groupInfo, QString(), QStringLiteral("LblPointsOnDisk"));
    gi->addWidget(MakeLabel(groupInfo, QStringLiteral("Всего точек в истории:")), 0, 0);
    gi->addWidget(LblPointsCount, 0, 1);
    gi->addWidget(MakeLabel(groupInfo, QStringLiteral("Из них сброшено на диск:")), 1, 0);
    gi->addWidget(LblPointsOnDisk, 1, 1);
    EditLegendRed = new QLineEdit(QStringLiteral("Красный Edit -  значение выходит из заданных условий"), groupInfo);
    EditLegendGreen = new QLineEdit(QStringLiteral("Зелёный Edit -  значение удовлетворяет заданным условиям"), groupInfo);
    // The two legend fields are line edits so that their background can take the same colours as
    // the limits; being read-only, they serve as samples.
    for (QLineEdit* legend : {EditLegendRed, EditLegendGreen}) {
        legend->setReadOnly(true);
        legend->setAutoFillBackground(true);
    }
    EditLegendRed->setObjectName(QStringLiteral("EditLegendRed"));
    EditLegendGreen->setObjectName(QStringLiteral("EditLegendGreen"));
    QPalette red = EditLegendRed->palette();
    // Base is the role Paint changes on the spin boxes too, so legend and limits match as long as
    // both take their colour from BadColor and GoodColor.
    red.setColor(QPalette::Base, BadColor());
    EditLegendRed->setPalette(red);
    QPalette green = EditLegendGreen->palette();
    green.setColor(QPalette::Base, GoodColor());
    EditLegendGreen->setPalette(green);
    gi->addWidget(EditLegendRed, 0, 2);
    gi->addWidget(EditLegendGreen, 1, 2);
    sheet->addWidget(groupInfo);

    CBOptimize = new QCheckBox(QStringLiteral("Оптимизировать историю после применения"), TabSheetSettings);
    CBOptimize->setObjectName(QStringLiteral("CBOptimize"));
    // Holds until LoadFromRegistry finds a saved choice.
    CBOptimize->setChecked(true);
    sheet->addWidget(CBOptimize);

    // Shown by ButtonCloseClick while the history is being optimized.
    TabSheetWait = new QWidget(PCUndo);
    TabSheetWait->setObjectName(QStringLiteral("TabSheetWait"));
    auto* wait = new QVBoxLayout(TabSheetWait);
    wait->addWidget(MakeLabel(TabSheetWait, QStringLiteral("Пожалуйста подождите, выполняется оптимизация...")), 0,
                    Qt::AlignCenter);
    PCUndo->addTab(TabSheetWait, QString());

    auto* bottom = new QHBoxLayout;
    BtnSetDefault = new QPushButton(QStringLiteral("Установить настройки по умолчанию"), this);
    BtnSetDefault->setObjectName(QStringLiteral("BtnSetDefault"));
    LblChanged = MakeLabel(this, QString(), QStringLiteral("LblChanged"));
    ButtonClose = new QPushButton(QStringLiteral("Применить"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    bottom->addWidget(BtnSetDefault);
    bottom->addWidget(LblChanged, 1);
    bottom->addWidget(ButtonClose);
    root->addLayout(bottom);

    TimerUndoSetting = new QTimer(this);
    TimerUndoSetting->setObjectName(QStringLiteral("TimerUndoSetting"));
    // In milliseconds. The timer is set up here but started by Open, so a window that is merely
    // constructed does not refresh itself.
    TimerUndoSetting->setInterval(1000);

    // valueChanged also fires when code sets a new value, so BtnSetDefaultClick needs no refresh
    // call of its own.
    for (QSpinBox* edit : {MaxSizeInMemoryMb, MinFreePhisicalSizeInMemoryMb, MaxPercentOfSizeInMemory, MinFreeSpaceOnDiskMb})
        connect(edit, &QSpinBox::valueChanged, this, &TFormUndoSetting::SpinEditChange);
    connect(TimerUndoSetting, &QTimer::timeout, this, &TFormUndoSetting::TimerUndoSettingTimer);
    connect(BtnSetDefault, &QPushButton::clicked, this, &TFormUndoSetting::BtnSetDefaultClick);
    connect(ButtonClose, &QPushButton::clicked, this, &TFormUndoSetting::ButtonCloseClick);

    PCUndo->setCurrentWidget(TabSheetSettings);
    // The edits are already connected here; the signal blockers inside keep this first filling
    // from starting the timer.
    SetEditsFromStore();
}

TFormUndoSetting* TFormUndoSetting::Open(QWidget* owner, StoreProvider store)
{
    // At most one window opened this way exists at a time. The old one is destroyed before the new
    // one is built, and with it goes its timer.
    if (s_current)
        delete s_current.data();
    auto* form = new TFormUndoSetting(owner, std::move(store));
    s_current = form;
    // The labels get their texts before adjustSize, so the window is measured with real figures in
    // place and not with empty labels.
    form->ShowParamsNow();
    form->TimerUndoSetting->start();
    form->adjustSize();
    PlaceInScreenMiddle(form);
    form->show();
    // Comes after the centring so that a saved placement wins; with nothing saved the window stays
    // in the middle of the screen.
    form->LoadFromRegistry();
    return form;
}

// Copies the limits from the store, or the built-in defaults when there is none. It runs from the
// constructor alone, so a store replaced later does not overwrite what the user has typed.
void TFormUndoSetting::SetEditsFromStore()
{
    // The provider itself may be empty, and calling an empty std::function throws, so it is tested
    // before the call. The pointer is used within this method and not kept.
    const TBmpManager* store = m_store ? m_store() : nullptr;
    // Without the blockers each setValue that changes a number would reach SpinEditChange, which
    // starts the timer.
    const QSignalBlocker b1(MaxSizeInMemoryMb), b2(MinFreePhisicalSizeInMemoryMb), b3(MaxPercentOfSizeInMemory),
        b4(MinFreeSpaceOnDiskMb);
    MaxSizeInMemoryMb->setValue(store ? store->MaxSizeInMemoryMb() : TBmpManager::kDefaultMaxSizeInMemoryMb);
    MinFreePhisicalSizeInMemoryMb->setValue(store ? store->MinFreePhisicalSizeInMemoryMb()
                                                  : TBmpManager::kDefaultMinFreePhisicalSizeInMemoryMb);
    MaxPercentOfSizeInMemory->setValue(store ? store->MaxPercentOfSizeInMemory()
                                             : TBmpManager::kDefaultMaxPercentOfSizeInMemory);
    MinFreeSpaceOnDiskMb->setValue(store ? store->MinFreeSpaceOnDiskMb() : TBmpManager::kDefaultMinFreeSpaceOnDiskMb);
}

void TFormUndoSetting::Paint(QSpinBox* edit, bool bad)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, bad ? BadColor() : GoodColor());
    edit->setPalette(p);
}

// Reads all figures once, then writes the labels and colours from those same numbers, so a label
// and the colour of its edit always agree.
void TFormUndoSetting::ShowParamsNow()
{
    // A nested call returns at once, for example when something below lets the event loop run and
    // a refresh is asked for again.
    if (m_showing)
        return;
    m_showing = true;
    // Clears the flag on an exception too; a flag left set would stop every later refresh.
    const auto done = qScopeGuard([this] { m_showing = false; });

    // Without a store the figures are all 0: the two maximum limits then show green, and the two
    // minimum limits show red unless they are 0.
    const TBmpManager* store = m_store ? m_store() : nullptr;
    const int inMemory = store ? store->GetAllPointSizeInMemory() : 0;
    const int freeMemory = store ? store->GetFreePhisicalSizeInMemory() : 0;
    const int load = store ? store->GetPercentOfSizeInMemory() : 0;
    const int freeDisk = store ? store->GetFreeSpaceOnDisk(store->GetDiskLitera()) : 0;

    LblSizeInMemoryNow->setText(QString::number(inMemory) + QStringLiteral(" Mb"));
    LblFreeMemoryNow->setText(QString::number(freeMemory) + QStringLiteral(" Mb"));
    LblPercentNow->setText(QString::number(load) + QLatin1Char('%'));
    LblFreeDiskNow->setText(QString::number(freeDisk) + QStringLiteral(" Mb"));

    // Reaching a limit exactly still counts as good. With a maximum of 100, a figure of 100 is
    // green and 101 is red; with a minimum of 100, 99 is red. The comparison uses the value in the
    // edit, applied or not.
    Paint(MaxSizeInMemoryMb, inMemory > MaxSizeInMemoryMb->value());
    Paint(MinFreePhisicalSizeInMemoryMb, freeMemory < MinFreePhisicalSizeInMemoryMb->value());
    Paint(MaxPercentOfSizeInMemory, load > MaxPercentOfSizeInMemory->value());
    Paint(MinFreeSpaceOnDiskMb, freeDisk < MinFreeSpaceOnDiskMb->value());

    LblPointsCount->setText(QString::number(store ? store->GetPointCount(gpcAll) : 0));
    LblPointsOnDisk->setText(QString::number(store ? store->GetPointCount(gpcOnDisk) : 0));

    ShowChanges();
    // Every refresh returns to the settings page, which is why ButtonCloseClick stops the timer
    // before it shows the waiting page.
    PCUndo->setCurrentWidget(TabSheetSettings);
}

// Compares the edits with the store's live limits, so typing a number and then typing the old one
// back counts as no difference. Without a store there is nothing to differ from.
void TFormUndoSetting::ShowChanges()
{
    const TBmpManager* store = m_store ? m_store() : nullptr;
    const bool differs = store
        && (MaxSizeInMemoryMb->value() != store->MaxSizeInMemoryMb()
            || MinFreePhisicalSizeInMemoryMb->value() != store->MinFreePhisicalSizeInMemoryMb()
            || MaxPercentOfSizeInMemory->value() != store->MaxPercentOfSizeInMemory()
            || MinFreeSpaceOnDiskMb->value() != store->MinFreeSpaceOnDiskMb());
    if (differs) {
        LblChanged->setText(QStringLiteral("Изменения НЕ сохранены"));
        SetLabelColour(LblChanged, BadColor());
    } else {
        // Once the limits have been applied in this window, equal values read as saved; before
        // that they read as never changed.
        LblChanged->setText(m_applied ? QStringLiteral("Изменения сохранены") : QStringLiteral("Изменений не было"));
        SetLabelColour(LblChanged, GoodColor());
    }
}

void TFormUndoSetting::TimerUndoSettingTimer()
{
    // Stopped during the refresh, so the next second is counted from its end and a slow refresh
    // cannot be followed at once by another tick.
    TimerUndoSetting->stop();
    ShowParamsNow();
    TimerUndoSetting->start();
}

// The text about unsaved changes is updated at once, while the edit's colour follows at the next
// tick. Each further change postpones that tick, so it comes one second after the last one.
void TFormUndoSetting::SpinEditChange()
{
    ShowChanges();
    TimerUndoSetting->start();  // restarts a running timer
}

// Changes the edits alone; the store keeps its limits until ButtonCloseClick. Each value that
// really changes passes through SpinEditChange.
void TFormUndoSetting::BtnSetDefaultClick()
{
    MaxSizeInMemoryMb->setValue(TBmpManager::kDefaultMaxSizeInMemoryMb);
    MinFreePhisicalSizeInMemoryMb->setValue(TBmpManager::kDefaultMinFreePhisicalSizeInMemoryMb);
    MaxPercentOfSizeInMemory->setValue(TBmpManager::kDefaultMaxPercentOfSizeInMemory);
    MinFreeSpaceOnDiskMb->setValue(TBmpManager::kDefaultMinFreeSpaceOnDiskMb);
}

// Applies the edited limits, saves them and, if the box is ticked, optimizes the history. The
// window stays open afterwards.
void TFormUndoSetting::ButtonCloseClick()
{
    // A tick during the work below would bring the settings page back over the waiting page.
    TimerUndoSetting->stop();
    ShowParamsNow();
    TBmpManager* store = m_store ? m_store() : nullptr;
    if (store) {
        // All four limits are set before the save and the optimization, so both work with the
        // complete new set.
        store->SetMaxSizeInMemoryMb(MaxSizeInMemoryMb->value());
        store->SetMinFreePhisicalSizeInMemoryMb(MinFreePhisicalSizeInMemoryMb->value());
        store->SetMaxPercentOfSizeInMemory(MaxPercentOfSizeInMemory->value());
        store->SetMinFreeSpaceOnDiskMb(MinFreeSpaceOnDiskMb->value());
        // Kept at once, so the limits survive even if the program does not end normally.
        store->SaveToRegistry();
        // Set before the optimization: if moving steps to disk fails, the limits themselves have
        // still been applied.
        m_applied = true;
        if (CBOptimize->isChecked()) {
            PCUndo->setCurrentWidget(TabSheetWait);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // Puts the cursor and the page back when this block is left, by an exception as well.
            // The override cursor is a stack in Qt, so each set needs its one restore.
            const auto restore = qScopeGuard([this] {
                QApplication::restoreOverrideCursor();
                PCUndo->setCurrentWidget(TabSheetSettings);
            });
            // On failure the store's own message is shown when it has one, otherwise the general
            // text about the disk.
            if (!store->OptimizeSizeInMemory(true)) {
                // A shortage already told is said here again in short: the
                // user asked for this move.
                const QString error = store->LastError().isEmpty()
                    ? QStringLiteral("Шаги истории действий не удалось выгрузить на диск: запись на диск "
                                     "по-прежнему не удаётся. Шаги остаются в памяти.")
                    : store->LastError();
                MessageBox(this, error, ProgramDisplayName, MB_OK | MB_ICONWARNING);
            }
        }
    }
    // The comparison must be made again here, because ShowParamsNow above ran before the store had
    // the new limits.
    ShowChanges();
    TimerUndoSetting->start();
}

// Restores the placement and the checkbox. Each value is optional: a missing one leaves that part
// of the present geometry as it is.
void TFormUndoSetting::LoadFromRegistry()
{
    try {
        TRegistry reg;
        // Without the program's key the placement from Open and the ticked checkbox both stay.
        if (!reg.OpenKeyReadOnly(ProgramRegistryKey))
            return;
        const auto has = [&](const char* s) { return reg.ValueExists(kFormName + QLatin1String(s)); };
        const auto num = [&](const char* s) { return reg.ReadInteger(kFormName + QLatin1String(s)); };
        // The size is set before the position, and moveLeft and moveTop keep the size. The window
        // then gets the finished rectangle in one call, with no steps visible in between.
        QRect g = geometry();
        if (has("W"))
            g.setWidth(num("W"));
        if (has("H"))
            g.setHeight(num("H"));
        if (has("L"))
            g.moveLeft(num("L"));
        if (has("T"))
            g.moveTop(num("T"));
        setGeometry(g);
        // Kept on a larger screen or at a smaller desktop font, the place
        // may lie partly off this screen: the window comes back inside it
        // whole, its title bar within reach.
        FitOnScreen(this);
        CBOptimize->setChecked(has("CBOptimize") ? reg.ReadBool(kFormName + QStringLiteral("CBOptimize")) : true);
    } catch (const std::exception&) {
        // a damaged placement only costs the window its last position
    }
}

void TFormUndoSetting::SaveToRegistry()
{
    // A registry error is dropped here, so it cannot stop the window from closing.
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return;
        // The geometry without the window frame, the same rectangle LoadFromRegistry sets, so the
        // window does not creep by the frame's width from one opening to the next.
        const QRect g = geometry();
        reg.WriteBool(kFormName + QStringLiteral("FirstOpen"), true);
        reg.WriteInteger(kFormName + QStringLiteral("H"), g.height());
        reg.WriteInteger(kFormName + QStringLiteral("W"), g.width());
        reg.WriteInteger(kFormName + QStringLiteral("L"), g.left());
        reg.WriteInteger(kFormName + QStringLiteral("T"), g.top());
        reg.WriteBool(kFormName + QStringLiteral("CBOptimize"), CBOptimize->isChecked());
    } catch (const std::exception&) {
    }
}

void TFormUndoSetting::closeEvent(QCloseEvent* event)
{
    // The closed window lives on hidden, and a running timer would keep querying the store for it.
    TimerUndoSetting->stop();
    SaveToRegistry();
    QDialog::closeEvent(event);
}
