#include "automation/dispatch/BigFunctionButton.h"

#include <QFontMetrics>
#include <QIcon>
#include <QToolButton>

#include <algorithm>
#include <climits>

#include "platform/widgets/TwoLineCaption.h"
#include "shell/Globals.h"

namespace {

constexpr int kButtonWidth = 140;
constexpr int kButtonHeight = 112;
constexpr int kPicture = 64;
// The style keeps a few pixels of the button's width for its frame.
constexpr int kTextMargin = 12;

}  // namespace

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
