/*
 * Invites the user to the maker's groups in a modal window that is shown once for each program
 * version number. ShowSocialFormOnce keeps a counter in the program's registry key, raises it on
 * each call and opens the window only when it comes to 1. Inside the window, Follow opens a
 * group's page and marks its button, and the window closes itself when both buttons are marked.
 * The marks live in the buttons' "Tag" property and are lost with the window.
 */
#include "online/prompts/SocialForm.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QToolButton>

#include "online/prompts/PromptSettings.h"
#include "online/prompts/PromptWidgets.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

// The stored counter stops here. Only the value 1 opens the window, so higher counts need not be
// told apart.
constexpr int kMaxRuns = 4;

// The geometry is taken as given and isn't fitted to the text; callers that need a fitted width
// measure the text afterwards.
QLabel* Text(QWidget* parent, const char* name, const QString& text, const QRect& geometry, int pointSize = 11,
             bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont f = label->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    label->setFont(f);
    label->setGeometry(geometry);
    return label;
}

// Centres a label's text on a button (the difference of widths halved).
void CentreOn(QLabel* label, const QWidget* button)
{
    // The 4 extra pixels keep the text from being cut at the edge. For a text 96 wide the label is
    // 100, and on a button at x 110 with width 170 it starts at 110 + (170 - 100) / 2 = 145. Only
    // x and width change; the row stays.
    const int w = QFontMetrics(label->font()).horizontalAdvance(label->text()) + 4;
    label->setGeometry(button->x() + (button->width() - w) / 2, label->y(), w, label->height());
}

}  // namespace

TFormSocial::TFormSocial(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FormSocial"));
    setWindowTitle(ProgramDisplayName);
    setFixedSize(654, 474);

    Image32 = new QLabel(this);
    Image32->setObjectName(QStringLiteral("Image32"));
    Image32->setGeometry(0, 0, 654, 474);
    Image32->setScaledContents(true);
    Image32->setPixmap(OnlinePromptPicture(QStringLiteral("Social.png")));
    // The silver outline around the window.
    auto* shape = new QWidget(this);
    shape->setObjectName(QStringLiteral("ShapeClient"));
    shape->setGeometry(0, 0, 654, 474);
    // The outline covers the whole window and lies above the picture. Without this attribute it
    // would take the mouse presses that the dragger waits for on the picture.
    shape->setAttribute(Qt::WA_TransparentForMouseEvents);
    shape->setStyleSheet(QStringLiteral("#ShapeClient { border: 1px solid silver; background: transparent; }"));

    PanelTitle1 = new QWidget(this);
    PanelTitle1->setObjectName(QStringLiteral("PanelTitle1"));
    PanelTitle1->setStyleSheet(QStringLiteral("#PanelTitle1 { background: #2b5797; }"));
    // The width of 10 is provisional, as the real one depends on the font and is set below.
    LabelTitle1 = Text(PanelTitle1, "LabelTitle1", QStringLiteral("Вы любите новости и подарки?"), QRect(16, 6, 10, 36),
                       18, true);
    LabelTitle1->setStyleSheet(QStringLiteral("color: white;"));
    // The 32 pixels are a margin of 16 on each side, matching the label's x of 16. A text 322 wide
    // gives a panel of 354, placed at (654 - 354) / 2 = 150.
    const int titleWidth = QFontMetrics(LabelTitle1->font()).horizontalAdvance(LabelTitle1->text()) + 32;
    LabelTitle1->resize(titleWidth - 32 + 4, 36);
    PanelTitle1->setGeometry((654 - titleWidth) / 2, 40, titleWidth, 48);

    TextLabel1 = Text(this, "TextLabel1",
                      QStringLiteral("Хотите первыми узнавать о новых версиях программ для обработки фото и видео, "
                                     "смотреть"),
                      QRect(12, 110, 630, 22), 9);
    sLabel1 = Text(this, "sLabel1", QStringLiteral("полезные видеоуроки и участвовать в конкурсах с ценными призами?"),
                   QRect(12, 134, 630, 22), 9);
    sLabel2 = Text(this, "sLabel2", QStringLiteral("Тогда вступайте в наши группы прямо сейчас!"), QRect(12, 166, 630, 22),
                   11, true);
    for (QLabel* l : {TextLabel1, sLabel1, sLabel2})
        l->setAlignment(Qt::AlignHCenter);

    // Both buttons share their row, size and style and differ in name, text, picture and x. "Tag"
    // starts at 0, meaning not followed yet.
    const auto button = [this](const char* name, const QString& text, const QString& picture, int x) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 320, 170, 44);
        b->setCursor(Qt::PointingHandCursor);
        b->setProperty("Tag", 0);
        b->setStyleSheet(QStringLiteral("QPushButton { border-image: url(\"%1\"); color: white; font-weight: bold; }")
                             .arg(OnlinePromptPicturePath(picture)));
        return b;
    };
    ButtonVkontakte = button("ButtonVkontakte", QStringLiteral("Вступить"), QStringLiteral("SocialButtonVk.png"), 110);
    ButtonYoutube = button("ButtonYoutube", QStringLiteral("Подписаться"), QStringLiteral("SocialButtonYt.png"), 374);
    // These four labels get only their row and height here; x and width come from CentreOn, which
    // needs the buttons to exist already.
    LabelVk1 = Text(this, "LabelVk1", QStringLiteral("Наша группа"), QRect(0, 250, 10, 24), 12);
    LabelVk2 = Text(this, "LabelVk2", QStringLiteral("ВКонтакте"), QRect(0, 276, 10, 28), 14, true);
    LabelYt1 = Text(this, "LabelYt1", QStringLiteral("Наш канал"), QRect(0, 250, 10, 24), 12);
    LabelYt2 = Text(this, "LabelYt2", QStringLiteral("в YouTube"), QRect(0, 276, 10, 28), 14, true);
    CentreOn(LabelVk1, ButtonVkontakte);
    CentreOn(LabelVk2, ButtonVkontakte);
    CentreOn(LabelYt1, ButtonYoutube);
    CentreOn(LabelYt2, ButtonYoutube);

    LabelClose = new TClickLabel(QStringLiteral("Спасибо, не надо"), this);
    LabelClose->setObjectName(QStringLiteral("LabelClose"));
    LabelClose->setCursor(Qt::PointingHandCursor);
    LabelClose->setAlignment(Qt::AlignHCenter);
    LabelClose->setGeometry(227, 420, 200, 22);
    // Declining uses accept(), like the close button. ShowSocialFormOnce ignores the dialog
    // result, so the way the window was closed makes no difference.
    LabelClose->OnClick = [this] { accept(); };

    ButtonClose = new QToolButton(this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setIcon(OnlinePromptPicture(QStringLiteral("SocialClose.png")));
    ButtonClose->setIconSize(QSize(16, 16));
    ButtonClose->setAutoRaise(true);
    ButtonClose->setToolTip(CAPTION_CLOSE);
    ButtonClose->setGeometry(624, 8, 22, 22);

    connect(ButtonVkontakte, &QPushButton::clicked, this, [this] { Follow(ButtonVkontakte, QStringLiteral("add-vk.php")); });
    connect(ButtonYoutube, &QPushButton::clicked, this,
            [this] { Follow(ButtonYoutube, QStringLiteral("add-youtube.php")); });
    connect(ButtonClose, &QToolButton::clicked, this, &QDialog::accept);

    // As the window has no frame, the picture and the texts above it serve as its drag handles.
    // The buttons and the decline link are left out, so pressing them doesn't start a move.
    auto* dragger = new TWindowDragger(this);
    dragger->Watch(Image32);
    for (QLabel* l : {LabelTitle1, TextLabel1, sLabel1, sLabel2, LabelVk1, LabelVk2, LabelYt1, LabelYt2})
        dragger->Watch(l);
}

void TFormSocial::Follow(QPushButton* button, const QString& page)
{
    // When no page was opened the button stays unmarked and the window stays open, so the user can
    // try again.
    if (!OpenSitePage(this, page))
        return;
    button->setProperty("Tag", 1);
    // The order of the two clicks doesn't matter, and clicking one button twice doesn't close the
    // window.
    if (ButtonVkontakte->property("Tag").toInt() == 1 && ButtonYoutube->property("Tag").toInt() == 1)
        accept();
}

bool ShowSocialFormOnce(QWidget* owner)
{
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return false;
        // The version number is part of the value's name, so another version finds no counter and
        // starts again at 1.
        const QString name = QStringLiteral("FormSocialRuns%1").arg(ProgramVersionNumber);
        int runs = 1;
        if (reg.ValueExists(name)) {
            try {
                // Adding in 64 bits keeps the largest int from overflowing before the cap applies.
                // A stored 1 becomes 2, and a stored 4 becomes 5 and is cut back to 4.
                runs = int(std::min<qint64>(qint64(reg.ReadInteger(name)) + 1, kMaxRuns));
            } catch (const ERegistryException&) {
                runs = kMaxRuns;  // unreadable: as if shown long ago
            }
        }
        // Stored before the window opens, so a failure while it is shown doesn't bring it back at
        // the next call.
        reg.WriteInteger(name, runs);
        if (runs != 1)
            return false;
        TFormSocial window(owner);
        ExecDialog(window);
        return true;
    } catch (...) {
        return false;
    }
}
