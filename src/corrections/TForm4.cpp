/*
 * Builds the fixed-size window that explains how to draw a horizon line: a white framed sheet
 * holds four numbered steps with a painted example after the first, and an OK button sits below
 * it. All the work happens in the constructor, which takes the picture from Illustration and each
 * line of text from Step. After that the window just waits for OK, which closes it through accept.
 */
#include "corrections/TForm4.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A tilted sea horizon under a sky with a yellow line drawn along it.
QPixmap Illustration()
{
    QPixmap pix(300, 214);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 214);
    sky.setColorAt(0, QColor(0x6c, 0xa6, 0xe0));
    sky.setColorAt(1, QColor(0xd8, 0xea, 0xf8));
    p.fillRect(pix.rect(), sky);
    // The sea's upper edge falls from (0, 92) to (300, 140), which is 0.16 pixels down per pixel
    // across. At x = 20 that gives 95.2 and at x = 280 it gives 136.8, so the yellow line's ends
    // (20, 95) and (280, 137) lie on the edge. Change the two together.
    QPainterPath sea;
    sea.moveTo(0, 92);
    sea.lineTo(300, 140);
    sea.lineTo(300, 214);
    sea.lineTo(0, 214);
    sea.closeSubpath();
    p.fillPath(sea, QColor(0x1f, 0x5a, 0x8c));
    p.setPen(QPen(Qt::yellow, 3));
    p.drawLine(QPointF(20, 95), QPointF(280, 137));
    p.setPen(QPen(Qt::red, 1));
    p.setBrush(Qt::white);
    for (const QPointF c : {QPointF(20, 95), QPointF(280, 137)})
        p.drawRect(QRectF(c.x() - 3.5, c.y() - 3.5, 7, 7));
    return pix;
}

QLabel* Step(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

}  // namespace

TForm4::TForm4(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Как выровнять горизонт"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(465, 441);

    auto* layout = new QVBoxLayout(this);
    auto* sheet = new QFrame(this);
    sheet->setFixedHeight(377);
    sheet->setFrameShape(QFrame::Box);
    sheet->setLineWidth(1);
    // A child widget does not fill its own background unless this is set, so the white below would
    // not show. The labels inherit the palette, which keeps their text black on white under a dark
    // system theme too.
    sheet->setAutoFillBackground(true);
    QPalette pal = sheet->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    sheet->setPalette(pal);

    auto* inner = new QVBoxLayout(sheet);
    inner->addWidget(Step(QStringLiteral("1. Провести линию вдоль наклонной горизонта."), sheet));
    auto* picture = new QLabel(sheet);
    picture->setPixmap(Illustration());
    picture->setAlignment(Qt::AlignCenter);
    inner->addWidget(picture);
    inner->addWidget(Step(QStringLiteral("2. Нажать кнопку \"Просмотр\" для предпросмотра."), sheet));
    inner->addWidget(Step(QStringLiteral("3. Если горизонт выровнен, нажать кнопку \"ОК\"."), sheet));
    inner->addWidget(Step(QStringLiteral("4. Если требуется коррекция, нажать \"Сброс\"."), sheet));
    layout->addWidget(sheet);

    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setDefault(true);
    OK->setCursor(Qt::PointingHandCursor);
    layout->addWidget(OK, 0, Qt::AlignHCenter);
    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
}
