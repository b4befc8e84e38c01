/*
 * Builds a frameless help window with three written steps, a looping demonstration and a "do not
 * show again" toggle, and reports how it was closed through the dialog result. The constructor
 * creates the controls, connects them and loads the animation last, when its label exists. The
 * toggle's state lives in CheckBoxNoShow_Checked, and both the small button and its caption change
 * it through BtnNoShowClick. Having no title bar, the window is dragged by its own surface, with
 * the event filter covering the labels.
 */
#include "retouch/background/TFormHelpReplace.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QWindow>

#include "shell/Globals.h"

TFormHelpReplace::TFormHelpReplace(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FormHelpReplace"));
    // Shown without a title bar; the title is what a screen reader says.
    setWindowTitle(QStringLiteral("Замена фона"));
    // Makes Qt paint the window with the palette's Window colour, set to white just below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    // Its captions are dark on its own white under any desktop palette.
    pal.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    setPalette(pal);

    auto* title = new QLabel(QStringLiteral("Заменить фон на фотографии - это просто!"), this);
    QFont f = title->font();
    f.setPointSize(18);
    f.setBold(true);
    title->setFont(f);
    // Its line in the middle of 50 pixels, 30 below the window's top.
    title->setContentsMargins(0, 24, 0, 0);
    title->setMinimumHeight(74);

    ImageGIF_0 = new QLabel(this);
    // A fixed size keeps the layout the same when no animation could be loaded.
    ImageGIF_0->setFixedSize(602, 339);
    auto* steps = new QLabel(this);
    steps->setText(QStringLiteral("<b>3 простых шага:</b><br><br>1. Выделите объект,<br>кликая<br>левой кнопкой мыши по точкам,"
                                  "<br>где виден изгиб.<br><br>2. Для замыкания выделения<br>дважды кликните мышью."
                                  "<br><br>3. Выберите нужный фон<br>на панели справа."));
    steps->setMinimumWidth(280);
    steps->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    BtnLink = new QPushButton(QStringLiteral("Попробовать"), this);
    BtnLink->setMinimumSize(180, 40);
    BtnCloseX = new QPushButton(QStringLiteral("×"), this);
    BtnCloseX->setToolTip(QStringLiteral("Закрыть"));
    BtnCloseX->setFixedSize(30, 30);
    BtnCloseX->setFlat(true);
    BtnNoShow = new QPushButton(this);
    BtnNoShow->setAccessibleName(QStringLiteral("Больше не показывать"));
    BtnNoShow->setCheckable(true);
    BtnNoShow->setFixedSize(20, 20);
    auto* lblNoShow = new QLabel(QStringLiteral("Всё понятно, больше не показывать"), this);
    // eventFilter recognises the caption by this exact name; change both together, or a click on
    // it would drag the window instead of toggling.
    lblNoShow->setObjectName(QStringLiteral("LblNoShow"));
    lblNoShow->setMinimumHeight(20);

    // Laid out as it was drawn for the usual screen (952 x 511); on a
    // narrower or lower one the placement lets the animation scroll, and
    // the steps, "Попробовать" and the toggle stay in sight.
    auto* top = new QHBoxLayout;
    top->addWidget(title, 1);
    top->addWidget(BtnCloseX, 0, Qt::AlignTop);
    auto* side = new QVBoxLayout;
    side->setSpacing(0);
    side->addWidget(steps);
    // The stretch takes the spare height, which holds the button at the bottom of the column.
    side->addStretch(1);
    side->addSpacing(8);
    side->addWidget(BtnLink, 0, Qt::AlignHCenter);
    side->addSpacing(7);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(ImageGIF_0, 0, Qt::AlignTop);
    middle->addSpacing(25);
    middle->addLayout(side);
    middle->addSpacing(16);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(7);
    bottom->addWidget(BtnNoShow);
    bottom->addWidget(lblNoShow, 1);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(23, 6, 6, 26);
    root->setSpacing(0);
    root->addLayout(top);
    root->addSpacing(28);
    root->addLayout(middle, 1);
    root->addSpacing(18);
    root->addLayout(bottom);
    // The layout holds the dialog at its size hint, so the user can't resize it, and a change in
    // the contents' hints resizes the window.
    root->setSizeConstraint(QLayout::SetFixedSize);

    // Accepted means the user wants to try it; the cross gives Rejected. Neither touches the
    // toggle, so its state has to be read separately.
    connect(BtnLink, &QPushButton::clicked, this, [this] { accept(); });
    connect(BtnCloseX, &QPushButton::clicked, this, [this] { reject(); });
    connect(BtnNoShow, &QPushButton::clicked, this, [this] { BtnNoShowClick(); });
    lblNoShow->installEventFilter(this);
    for (QLabel* l : {title, ImageGIF_0, steps})
        l->installEventFilter(this);
    LoadGif();
    // Its size is known before it shows: the owner centres it by that.
    adjustSize();
}

// Prefers the program folder already set and detects it when that is still empty.
QString TFormHelpReplace::GifPath()
{
    const QString dir = ProgramDir.isEmpty() ? DetectProgramDir() : ProgramDir;
    return dir + QStringLiteral("/Resources/Gif/ReplaceBgGif.gif");
}

// The animation is optional: with a missing or unreadable file the label stays blank and the rest
// of the window works. Gif can be non-null and still invalid, so a non-null pointer doesn't prove
// that it plays.
void TFormHelpReplace::LoadGif()
{
    const QString path = GifPath();
    if (!QFileInfo(path).isFile())
        return;
    // The dialog is the parent and deletes the movie with itself.
    Gif = new QMovie(path, QByteArray("gif"), this);
    if (!Gif->isValid())
        return;
    ImageGIF_0->setMovie(Gif);
    Gif->start();
}

// The field decides, not the button. A click on the checkable button has already flipped it, while
// a click on the caption has not, so setChecked brings the button in line in both cases. It
// doesn't emit clicked, so this slot isn't entered again.
void TFormHelpReplace::BtnNoShowClick()
{
    CheckBoxNoShow_Checked = !CheckBoxNoShow_Checked;
    BtnNoShow->setChecked(CheckBoxNoShow_Checked);
    BtnNoShow->setText(CheckBoxNoShow_Checked ? QStringLiteral("✓") : QString());
}

bool TFormHelpReplace::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched->objectName() == QLatin1String("LblNoShow")) {
            BtnNoShowClick();
            // The press ends here; passed on, it could reach the dialog's own handler and start a
            // drag.
            return true;
        }
        // The cast is valid because the event type was tested above. windowHandle is null until
        // the native window exists.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && windowHandle())
            windowHandle()->startSystemMove();
    }
    return QDialog::eventFilter(watched, event);
}

// Handles presses on the bare ground between the controls, where no filtered label lies.
void TFormHelpReplace::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QDialog::mousePressEvent(e);
}
