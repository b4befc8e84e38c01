/*
 * Asks the user for a review at start-up, on a schedule kept as dates and flags in the program's
 * registry key. ShowReviewIfDue reads those values, decides whether enough whole days have passed,
 * runs the window modally and then stores what the user chose. The window passes its answer back
 * in two ways: the dialog result, which is Accepted only after a link was clicked, and the public
 * tick field, which the caller reads before the window is destroyed.
 */
#include "online/prompts/ReviewForm.h"

#include <QIcon>
#include <QToolButton>

#include "online/prompts/PromptSettings.h"
#include "online/prompts/PromptWidgets.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

const QString kNoShowValue = QStringLiteral("ReviewNoShow");
const QString kLastDateValue = QStringLiteral("LastReviewDate");
const QString kFiveDaysValue = QStringLiteral("ReviewShow5Days");
constexpr int kFirstDueDays = 5;
constexpr int kNextDueDays = 15;

// An empty picture name leaves the button without an icon, as the text-only close button needs.
// When the named picture can't be loaded, the icon size falls back to the button's own size, since
// a null pixmap has none.
QToolButton* ImageButton(QWidget* parent, const QString& name, const QString& picture, const QRect& geometry)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    if (!picture.isEmpty()) {
        const QPixmap pixmap = OnlinePromptPicture(picture);
        button->setIcon(pixmap);
        button->setIconSize(pixmap.isNull() ? geometry.size() : pixmap.size());
    }
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setGeometry(geometry);
    return button;
}

}  // namespace

TFormReview::TFormReview(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FormReview"));
    setWindowTitle(QStringLiteral("Оставьте ваш отзыв о программе"));
    setFixedSize(600, 364);
    // Its white, and dark words on it, under any desktop palette.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);

    // Created first because sibling widgets stack in order of creation: the labels and buttons
    // made later lie above this picture, which fills the whole window.
    ImgMainRu = new QLabel(this);
    ImgMainRu->setObjectName(QStringLiteral("ImgMainRu"));
    ImgMainRu->setGeometry(0, 0, 600, 364);
    ImgMainRu->setPixmap(OnlinePromptPicture(QStringLiteral("Review.png")));

    LabelTitle = new QLabel(QStringLiteral("Вам нравится ") + ProgramDisplayName + QLatin1Char('?'), this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    QFont title = LabelTitle->font();
    title.setPointSize(18);
    title.setBold(true);
    LabelTitle->setFont(title);
    LabelTitle->setGeometry(40, 36, 520, 40);

    LabelSubTitle = new QLabel(QStringLiteral("Помогите нам сделать программу ещё лучше, оставив свой отзыв или "
                                              "предложив новые функции."),
                               this);
    LabelSubTitle->setObjectName(QStringLiteral("LabelSubTitle"));
    LabelSubTitle->setWordWrap(true);
    LabelSubTitle->setGeometry(40, 84, 520, 48);

    const auto link = [this](const char* name, const QString& text, int y) {
        auto* label = new TClickLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setCursor(Qt::PointingHandCursor);
        QFont f = label->font();
        f.setPointSize(12);
        f.setUnderline(true);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color: #1a5fb4;"));
        label->setGeometry(60, y, 400, 28);
        return label;
    };
    LblRewiew1 = link("LblRewiew1", QStringLiteral("Добавить отзыв"), 170);
    LblRewiew2 = link("LblRewiew2", QStringLiteral("Предложите новую функцию"), 214);
    // Both links end with accept(), and ShowReviewIfDue takes that result as a reason not to ask
    // again. The close buttons use reject(), which leaves the schedule running unless the tick is
    // set.
    LblRewiew1->OnClick = [this] {
        OpenSitePage(this, QStringLiteral("add-testimonial.php"));
        accept();
    };
    LblRewiew2->OnClick = [this] {
        OpenSitePage(this, QStringLiteral("add-new-feature.php"));
        accept();
    };

    BtnNoShow = ImageButton(this, QStringLiteral("BtnNoShow"), QStringLiteral("ReviewCheckOff.png"), QRect(36, 318, 24, 24));
    BtnNoShow->setCheckable(true);
    LblNoShow = new TClickLabel(QStringLiteral("Больше не показывать это окно"), this);
    LblNoShow->setObjectName(QStringLiteral("LblNoShow"));
    LblNoShow->setGeometry(64, 320, 300, 20);
    LblNoShow->setCursor(Qt::PointingHandCursor);
    // The button and its caption share one handler, so a click on either has the same effect.
    // setChecked() doesn't emit clicked, so the handler can't call itself.
    connect(BtnNoShow, &QToolButton::clicked, this, [this] { ToggleNoShow(); });
    LblNoShow->OnClick = [this] { ToggleNoShow(); };

    BtnClose = ImageButton(this, QStringLiteral("BtnClose"), QString(), QRect(470, 312, 110, 34));
    BtnClose->setText(CAPTION_CLOSE);
    BtnClose->setToolButtonStyle(Qt::ToolButtonTextOnly);
    BtnClose->setStyleSheet(QStringLiteral("QToolButton { border-image: url(\"%1\"); color: white; font-weight: bold; }")
                                .arg(OnlinePromptPicturePath(QStringLiteral("ReviewClose.png"))));
    BtnCloseX = ImageButton(this, QStringLiteral("BtnCloseX"), QStringLiteral("ReviewCloseX.png"), QRect(570, 8, 22, 22));
    BtnCloseX->setToolTip(CAPTION_CLOSE);
    connect(BtnClose, &QToolButton::clicked, this, &QDialog::reject);
    connect(BtnCloseX, &QToolButton::clicked, this, &QDialog::reject);

    // The window has no title bar to drag. The text labels cover parts of the picture and get the
    // mouse there themselves, so each is watched as well. The dragger is a child of the window and
    // goes with it.
    auto* dragger = new TWindowDragger(this);
    for (QWidget* w : {static_cast<QWidget*>(ImgMainRu), static_cast<QWidget*>(LabelTitle),
                       static_cast<QWidget*>(LabelSubTitle)})
        dragger->Watch(w);
}

// The field holds the state and the button follows it. A checkable button has already flipped
// itself when clicked arrives, but a click on the caption leaves it alone; setting it from the
// field makes both cases agree.
void TFormReview::ToggleNoShow()
{
    CheckBoxNoShow_Checked = !CheckBoxNoShow_Checked;
    BtnNoShow->setChecked(CheckBoxNoShow_Checked);
    BtnNoShow->setIcon(OnlinePromptPicture(CheckBoxNoShow_Checked ? QStringLiteral("ReviewCheckOn.png")
                                                                  : QStringLiteral("ReviewCheckOff.png")));
}

bool ShowReviewIfDue(QWidget* owner)
{
    try {
        TRegistry reg;
        // Only the presence of the value counts here, not what it holds.
        if (!OpenProgramRegistryKey(&reg) || reg.ValueExists(kNoShowValue))
            return false;
        const QDateTime now = PromptNow();
        QDateTime last;
        // With no readable date the count starts now and nothing is shown, so the first start
        // never brings up the window.
        if (!ReadRegDateTime(reg, kLastDateValue, last)) {
            WriteRegDateTime(reg, kLastDateValue, now);
            return false;
        }
        // Part days are cut off: 4 days and 23 hours count as 4, which is short of the first limit
        // of 5.
        const int days = WholeDaysBetween(last, now);
        bool due = false;
        if (!reg.ValueExists(kFiveDaysValue)) {
            due = days >= kFirstDueDays;
            if (due)
                reg.WriteBool(kFiveDaysValue, true);
        } else {
            due = days >= kNextDueDays;
        }
        if (!due || !NoModalFormOpen())
            return false;
        int result = QDialog::Rejected;
        bool noShow = false;
        {
            // The inner block destroys the window before the registry is written, so the tick is
            // copied out first.
            TFormReview window(owner);
            result = ExecDialog(window);
            noShow = window.CheckBoxNoShow_Checked;
        }
        if (noShow || result == QDialog::Accepted)
            reg.WriteBool(kNoShowValue, true);
        // The clock is read again because the window may have stayed open for long: the next wait
        // runs from its closing.
        WriteRegDateTime(reg, kLastDateValue, PromptNow());
        return true;
    } catch (...) {
        // An exception counts as not shown, so the start-up sequence goes on to its next step.
        return false;
    }
}
