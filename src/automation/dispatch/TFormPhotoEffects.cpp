/*
 * Lets the user pick a function from pages of big buttons or from a search box, and records the
 * choice without running it. A button click goes to ButtonBalanceClick and a search hit to
 * RunSearchRow; both make sure there is a picture where one is needed, fill the public result
 * fields and accept the dialog. The launcher reads those fields after the window closes and turns
 * OperationIndex into a function id. Closing the window otherwise leaves OperationIndex at -1.
 * Construction and destruction also switch the global FormPhotoEffectsClicked flag.
 */
#include "automation/dispatch/TFormPhotoEffects.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "automation/search/TFunctionSearchBox.h"
#include "automation/dispatch/BigFunctionButton.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

std::function<int(TFormPhotoEffects& form)> FormPhotoEffectsShowHook;
// A plain flag, not a counter: the end of any catalogue window clears it, even if another one were
// still open.
bool FormPhotoEffectsClicked = false;

// The order within a page decides the place in the grid. Each Tag needs an entry in the launcher's
// operation table, otherwise the click ends as a cancelled choice. Names and Tags have to be
// unique for ButtonOfTag to find the right button.
const std::vector<TFormPhotoEffects::TButtonInfo>& TFormPhotoEffects::Buttons()
{
    static const std::vector<TButtonInfo> buttons = {
        {0, "ButtonBCS", "Яркость и контраст", 8},
        {0, "ButtonCrop", "Кадрировать фото", 9},
        {0, "ButtonSaturation", "Коррекция освещения", 11},
        {0, "ButtonBalance", "Цветовой баланс", 7},
        {0, "ButtonBackground", "Заменить фон", 13},
        {0, "ButtonToning", "Тонирование фото", 33},
        {0, "ButtonText", "Добавить надпись", 21},
        {0, "ButtonRelef", "Фотомонтаж", 24},
        {1, "ButtonPlastic", "Пластические эффекты", 16},
        {1, "ButtonColorMagic", "Магия цвета", 34},
        {1, "ButtonWatermark", "Водяной знак", 35},
        {1, "ButtonCatalog", "Каталог эффектов", 12},
        {1, "ButtonHorizont", "Выровнять горизонт", 10},
        {1, "ButtonJoin", "Соединить фото", 36},
        {1, "ButtonBlur", "Размытие фона", 28},
        {1, "ButtonResize", "Изменить размер", 37},
        {2, "ButtonLensCorrection", "Коррекция дисторсии", 26},
        {2, "ButtonClipArt", "Добавить клипарт", 32},
        {2, "ButtonCard", "Создать открытку", 31},
        {2, "ButtonHue", "Оттенок/насыщенность", 30},
        {2, "ButtonHDR", "Псевдо-HDR", 20},
        {2, "ButtonRedEye", "Убрать «красные глаза»", 14},
        {2, "ButtonTiltShift", "Эффект миниатюры", 15},
        {2, "ButtonVignette", "Эффект виньетки", 27},
    };
    return buttons;
}

// The main window is both the Qt parent and the source of the picture state and search manager, so
// it must not be null.
TFormPhotoEffects::TFormPhotoEffects(TMainForm* mainForm) : QDialog(mainForm), m_mainForm(mainForm)
{
    FormPhotoEffectsClicked = true;
    setObjectName(QStringLiteral("FormPhotoEffects"));
    setWindowTitle(QStringLiteral("Каталог функций обработки фотографий"));
    auto* column = new QVBoxLayout(this);

    // The pages are turned only with the arrows; their tabs are not shown.
    Pages = new QStackedWidget(this);
    const char* pageNames[3] = {"BaseTabSh", "AddonTabSh", "sTabSheet1"};
    for (int page = 0; page < 3; ++page) {
        auto* sheet = new QWidget(Pages);
        sheet->setObjectName(QString::fromLatin1(pageNames[page]));
        auto* grid = new QGridLayout(sheet);
        auto* label = new QLabel(QStringLiteral("Выберите способ обработки фотографии:"), sheet);
        grid->addWidget(label, 0, 0, 1, 4);
        int n = 0;
        for (const TButtonInfo& b : Buttons()) {
            if (b.page != page)
                continue;
            // The photomontage button, Tag 24, takes its caption from a shared constant; its
            // caption in the table is not shown.
            auto* button = NewBigFunctionButton(
                sheet, b.name, b.tag == 24 ? CAPTION_PHOTOMONTAGE : QString::fromUtf8(b.caption), b.tag,
                QStringLiteral("Catalogue"));
            const int tag = b.tag;
            connect(button, &QToolButton::clicked, this, [this, tag] { ButtonBalanceClick(tag); });
            // Four buttons to a row under the label: n = 5 goes to row 2, column 1. Eight buttons
            // fill rows 1 and 2; a ninth would land in row 3, on top of the arrows.
            grid->addWidget(button, 1 + n / 4, n % 4);
            ++n;
        }
        auto* back = new QPushButton(QStringLiteral("<"), sheet);
        back->setObjectName(QStringLiteral("ButtonBack%1").arg(page + 1));
        // Push buttons in a QDialog are auto-default, so without this Enter in the search field
        // could press one of them.
        back->setAutoDefault(false);
        back->setAccessibleName(QStringLiteral("Назад"));
        auto* next = new QPushButton(QStringLiteral(">"), sheet);
        next->setObjectName(QStringLiteral("ButtonNext%1").arg(page + 1));
        next->setAutoDefault(false);
        next->setAccessibleName(QStringLiteral("Далее"));
        // The link target is a dummy: it only makes the label emit linkActivated, which turns the
        // page like the next arrow.
        auto* more = new QLabel(QStringLiteral("<a href=\"more\">Посмотреть другие функции...</a>"), sheet);
        more->setObjectName(QStringLiteral("AnotherFuncLbl%1").arg(page + 1));
        connect(back, &QPushButton::clicked, this, [this] { ButtonBackClick(); });
        connect(next, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
        connect(more, &QLabel::linkActivated, this, [this] { ButtonNextClick(); });
        grid->addWidget(back, 3, 0);
        grid->addWidget(more, 3, 1, 1, 2, Qt::AlignCenter);
        grid->addWidget(next, 3, 3, Qt::AlignRight);
        Pages->addWidget(sheet);
    }
    column->addWidget(Pages, 1);

    PanelSearch = new QWidget(this);
    PanelSearch->setObjectName(QStringLiteral("PanelSearch"));
    PanelSearch->setFixedHeight(32);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(PanelSearch, 1);
    ButtonClose = new QPushButton(QStringLiteral("Закрыть"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setAutoDefault(false);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(ButtonClose);
    column->addLayout(bottom);

    TFunctionSearchBox::TCallbacks callbacks;
    // Asked anew at each call, so a picture opened while the window is up is noticed.
    callbacks.PictureEmpty = [this] { return !m_mainForm->HasPicture(); };
    callbacks.ListBelow = [] { return false; };
    callbacks.EventPlace = [] { return QStringLiteral("Каталог функций"); };
    callbacks.RunRow = [this](int id, bool isMacros) { RunSearchRow(id, isMacros); };
    // The search manager is passed as a plain pointer; the main window keeps ownership.
    Search = new TFunctionSearchBox(TFunctionSearchBox::CatalogueHost, PanelSearch,
                                    m_mainForm->SearchFunctionManager.get(), std::move(callbacks));
    resize(680, 485);
}

TFormPhotoEffects::~TFormPhotoEffects() { FormPhotoEffectsClicked = false; }

QToolButton* TFormPhotoEffects::ButtonOfTag(int tag) const
{
    // Relies on the button's object name being the name in the table. Tag 24 leads to
    // "ButtonRelef"; 22 and 23 are valid operations without a button and give nullptr.
    for (const TButtonInfo& b : Buttons())
        if (b.tag == tag)
            return findChild<QToolButton*>(QString::fromLatin1(b.name));
    return nullptr;
}

// Wraps from the last page to the first. The 3 is the number of pages built in the constructor.
void TFormPhotoEffects::ButtonNextClick() { Pages->setCurrentIndex((Pages->currentIndex() + 1) % 3); }

// Adding 2 is one step back modulo 3 and avoids a negative remainder: page 0 gives 2, page 2 gives
// 1.
void TFormPhotoEffects::ButtonBackClick() { Pages->setCurrentIndex((Pages->currentIndex() + 2) % 3); }

void TFormPhotoEffects::ButtonBalanceClick(int tag)
{
    // Without a picture the user is first offered to open one. If none is open afterwards, the
    // handler returns without accepting and the catalogue stays up for another choice.
    if (!m_mainForm->HasPicture()) {
        // Joining starts from its own files; every other button needs a picture.
        if (tag == 36)
            CanBitmapEmpty = true;
        else
            m_mainForm->N68Click();
        if (!m_mainForm->HasPicture() && !CanBitmapEmpty)
            return;
        FileName = m_mainForm->OPDFileName;
    }
    OperationIndex = tag;
    accept();
}

void TFormPhotoEffects::RunSearchRow(int id, bool isMacros)
{
    // The macro test comes first because a macro's ID is a separate numbering: a macro with ID
    // 1010 must not pass as function 1010, which needs no picture.
    const bool withoutImage = !isMacros && CanCallWithoutImage(id);
    if (!m_mainForm->HasPicture() && !withoutImage)
        m_mainForm->N68Click();
    // The same test again, since opening a picture may have been cancelled. The search text is
    // then still there, as it is cleared only once the choice stands.
    if (!m_mainForm->HasPicture() && !withoutImage)
        return;
    Search->EditSearch->clear();
    FileName = m_mainForm->OPDFileName;
    // Index 23 is the launcher's search row, whose own function id is 0; that makes it take the id
    // and kind stored below.
    OperationIndex = 23;
    F_id = id;
    F_type = isMacros ? ftMacros : ftSimple;
    accept();
}
