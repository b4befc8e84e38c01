#include "retouch/background/TFormHelpReplace.h"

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
    setFixedSize(952, 511);
    // Shown without a title bar; the title is what a screen reader says.
    setWindowTitle(QStringLiteral("Замена фона"));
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
    title->setGeometry(23, 30, 800, 50);

    ImageGIF_0 = new QLabel(this);
    ImageGIF_0->setGeometry(23, 108, 602, 339);
    auto* steps = new QLabel(this);
    steps->setText(QStringLiteral("<b>3 простых шага:</b><br><br>1. Выделите объект,<br>кликая<br>левой кнопкой мыши по точкам,"
                                  "<br>где виден изгиб.<br><br>2. Для замыкания выделения<br>дважды кликните мышью."
                                  "<br><br>3. Выберите нужный фон<br>на панели справа."));
    steps->setGeometry(650, 108, 280, 250);
    steps->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    BtnLink = new QPushButton(QStringLiteral("Попробовать"), this);
    BtnLink->setGeometry(700, 400, 180, 40);
    BtnCloseX = new QPushButton(QStringLiteral("×"), this);
    BtnCloseX->setToolTip(QStringLiteral("Закрыть"));
    BtnCloseX->setGeometry(952 - 36, 6, 30, 30);
    BtnCloseX->setFlat(true);
    BtnNoShow = new QPushButton(this);
    BtnNoShow->setAccessibleName(QStringLiteral("Больше не показывать"));
    BtnNoShow->setCheckable(true);
    BtnNoShow->setGeometry(23, 465, 20, 20);
    auto* lblNoShow = new QLabel(QStringLiteral("Всё понятно, больше не показывать"), this);
    lblNoShow->setObjectName(QStringLiteral("LblNoShow"));
    lblNoShow->setGeometry(50, 465, 400, 20);

    connect(BtnLink, &QPushButton::clicked, this, [this] { accept(); });
    connect(BtnCloseX, &QPushButton::clicked, this, [this] { reject(); });
    connect(BtnNoShow, &QPushButton::clicked, this, [this] { BtnNoShowClick(); });
    lblNoShow->installEventFilter(this);
    for (QLabel* l : {title, ImageGIF_0, steps})
        l->installEventFilter(this);
    LoadGif();
}

QString TFormHelpReplace::GifPath()
{
    const QString dir = ProgramDir.isEmpty() ? DetectProgramDir() : ProgramDir;
    return dir + QStringLiteral("/Resources/Gif/ReplaceBgGif.gif");
}

void TFormHelpReplace::LoadGif()
{
    const QString path = GifPath();
    if (!QFileInfo(path).isFile())
        return;
    Gif = new QMovie(path, QByteArray("gif"), this);
    if (!Gif->isValid())
        return;
    ImageGIF_0->setMovie(Gif);
    Gif->start();
}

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
            return true;
        }
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && windowHandle())
            windowHandle()->startSystemMove();
    }
    return QDialog::eventFilter(watched, event);
}

void TFormHelpReplace::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QDialog::mousePressEvent(e);
}
