#include "automation/dispatch/BigFunctionButton.h"

#include <QFontMetrics>
#include <QIcon>
#include <QToolButton>

#include <algorithm>
#include <climits>

#include "shell/Globals.h"

namespace {

constexpr int kButtonWidth = 140;
constexpr int kButtonHeight = 112;
constexpr int kPicture = 64;
// The style keeps a few pixels of the button's width for its frame.
constexpr int kTextMargin = 12;

}  // namespace

QString TwoLineCaption(const QString& caption, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(caption) <= width)
        return caption;
    // A break at a blank drops the blank; one after a slash or a hyphen keeps it.
    QString best = caption;
    int bestWidth = INT_MAX;
    for (int i = 0; i + 1 < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c != QLatin1Char(' ') && c != QLatin1Char('/') && c != QLatin1Char('-'))
            continue;
        const QString first = c == QLatin1Char(' ') ? caption.left(i) : caption.left(i + 1);
        const QString second = caption.mid(i + 1);
        const int w = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (w < bestWidth) {
            bestWidth = w;
            best = first + QLatin1Char('\n') + second;
        }
    }
    return best;
}

QToolButton* NewBigFunctionButton(QWidget* parent, const char* name, const QString& caption, int tag,
                                  const QString& pictureFolder)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("Tag", tag);
    // The whole caption for the tooltip and screen readers; the face may
    // show it on two lines.
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setText(TwoLineCaption(caption, button->fontMetrics(), kButtonWidth - kTextMargin));
    const QIcon icon(ProgramDir + QStringLiteral("Resources/Images/%1/%2.png").arg(pictureFolder, QString::fromLatin1(name)));
    if (!icon.availableSizes().isEmpty()) {
        button->setIcon(icon);
        button->setIconSize(QSize(kPicture, kPicture));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
