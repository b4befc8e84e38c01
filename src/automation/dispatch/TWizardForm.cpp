/*
 * Offers two pages of big buttons, one for making things from a photo and one for processing it,
 * and records which was chosen. TemplateButton1Click handles the buttons: it asks for a picture
 * where the choice needs one, stores the Tag in OperationIndex and accepts the dialog. The
 * launcher then maps the Tag to a function id and runs it while the wizard object still exists.
 * The global WizardFormClicked flag is true for the life of that object.
 */
#include "automation/dispatch/TWizardForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "automation/dispatch/BigFunctionButton.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"

std::function<int(TWizardForm& form)> WizardFormShowHook;
bool WizardFormClicked = false;

// The Tag is the index into the launcher's id list, so it has to stay within 1 to 14. It follows
// neither the position nor the number in the name: "sBitBtn6" has Tag 10 and "sBitBtn4" has Tag
// 12.
const std::vector<TWizardForm::TButtonInfo>& TWizardForm::Buttons()
{
    static const std::vector<TButtonInfo> buttons = {
        {0, "TemplateButton1", "Создать коллаж", 1},
        {0, "TemplateButton2", "Создать календарь", 2},
        {0, "TemplateButton3", "Добавить фоторамку", 3},
        {0, "TemplateButton4", "Создать открытку", 4},
        {0, "TemplateButton5", "3D-композиция", 5},
        {0, "TemplateButton7", "Старинный свиток", 6},
        {0, "TemplateButton8", "Соединить фото", 13},
        {0, "TemplateButton9", "Трёхмерное отражение", 14},
        {1, "sBitBtn1", "Цветовой баланс", 7},
        {1, "sBitBtn2", "Яркость и контраст", 8},
        {1, "sBitBtn3", "Кадрировать фото", 9},
        {1, "sBitBtn6", "Выровнять горизонт", 10},
        {1, "sBitBtn5", "Коррекция освещения", 11},
        {1, "sBitBtn4", "Каталог эффектов", 12},
    };
    return buttons;
}

TWizardForm::TWizardForm(TMainForm* mainForm) : QDialog(mainForm), m_mainForm(mainForm)
{
    WizardFormClicked = true;
    setObjectName(QStringLiteral("WizardForm"));
    setWindowTitle(QStringLiteral("Мастер редактирования изображения"));
    auto* column = new QVBoxLayout(this);
    // A grid of buttons that does not grow: the window keeps its contents'
    // size and offers no resize border (whose grips read as a cut row).
    column->setSizeConstraint(QLayout::SetFixedSize);
    WizardPages = new QStackedWidget(this);
    WizardPages->setObjectName(QStringLiteral("WizardPages"));
    const char* labels[2] = {"Выберите тип создаваемого изделия:", "Выберите способ обработки фотогафии:"};
    // The window has no control for turning pages; the launcher selects the page before showing
    // it.
    for (int page = 0; page < 2; ++page) {
        auto* sheet = new QWidget(WizardPages);
        sheet->setObjectName(QStringLiteral("TabSheet%1").arg(page + 1));
        auto* grid = new QGridLayout(sheet);
        grid->addWidget(new QLabel(QString::fromUtf8(labels[page]), sheet), 0, 0, 1, 4);
        int n = 0;
        for (const TButtonInfo& b : Buttons()) {
            if (b.page != page)
                continue;
            auto* button = NewBigFunctionButton(sheet, b.name, QString::fromUtf8(b.caption), b.tag,
                                                QStringLiteral("Wizard"));
            const int tag = b.tag;
            connect(button, &QToolButton::clicked, this, [this, tag] { TemplateButton1Click(tag); });
            // Row 0 is the label, then four buttons to a row: n = 7 goes to row 2, column 3.
            grid->addWidget(button, 1 + n / 4, n % 4);
            ++n;
        }
        WizardPages->addWidget(sheet);
    }
    column->addWidget(WizardPages, 1);
    // In spite of its name this button closes the wizard: it rejects the dialog, and the launcher
    // reports "Cancel".
    NextButton = new QPushButton(QStringLiteral("Закрыть"), this);
    NextButton->setObjectName(QStringLiteral("NextButton"));
    NextButton->setAutoDefault(false);
    connect(NextButton, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(NextButton, 0, Qt::AlignRight);
}

TWizardForm::~TWizardForm() { WizardFormClicked = false; }

QToolButton* TWizardForm::ButtonOfTag(int tag) const
{
    // The search through child objects is recursive, so a button on the hidden page is found too.
    for (const TButtonInfo& b : Buttons())
        if (b.tag == tag)
            return findChild<QToolButton*>(QString::fromLatin1(b.name));
    return nullptr;
}

void TWizardForm::TemplateButton1Click(int tag)
{
    // A collage and a join start from their own files.
    if (tag == 1 || tag == 13) {
        // No picture is asked for here, and the empty name says that the choice carries no file.
        FileName.clear();
        OperationIndex = tag;
        accept();
        return;
    }
    // The first test may open a picture, the second checks whether that worked. A picture that is
    // already open passes both without a question.
    if (!m_mainForm->HasPicture())
        m_mainForm->N68Click();
    if (!m_mainForm->HasPicture())
        return;  // the open dialog was cancelled: the wizard stays open
    // Filled in before accepting, because the launcher reads the choice as soon as the dialog has
    // closed.
    FileName = m_mainForm->OPDFileName;
    OperationIndex = tag;
    accept();
}
