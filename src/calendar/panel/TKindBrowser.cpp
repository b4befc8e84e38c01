/*
 * Lets the user pick one calendar look and hands its index back to the caller. The constructor
 * makes the buttons without pictures; showEvent loads those from disk, so creating the dialog
 * reads no files. A picture button stores its index in Chosen and then accepts, while the close
 * button rejects and leaves the -1 that showEvent put there.
 */
#include "calendar/panel/TKindBrowser.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/Globals.h"

TKindBrowser::TKindBrowser(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KindBrowser"));
    setWindowTitle(QStringLiteral("Выбор стиля"));
    auto* v = new QVBoxLayout(this);
    // A grid of style pictures that does not grow: the window keeps its
    // contents' size and offers no resize border (whose grips read as a cut
    // row).
    v->setSizeConstraint(QLayout::SetFixedSize);
    auto* grid = new QGridLayout;
    for (int i = 0; i < 8; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("BitBtn%1").arg(i + 1));
        b->setIconSize(QSize(150, 106));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setText(QString::number(i + 1));
        b->setAccessibleName(QStringLiteral("Стиль календаря %1").arg(i + 1));
        // i is captured by value, since the loop variable is gone by the time a click arrives.
        connect(b, &QToolButton::clicked, this, [this, i] {
            Chosen = i;
            accept();
        });
        BitBtn[i] = b;
        // Two rows of four: i = 5 lands in row 1, column 1.
        grid->addWidget(b, i / 4, i % 4);
    }
    v->addLayout(grid);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    Button2 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(Button2);
    v->addLayout(row);
}

// Looks count from 0 but the files from 1, so look 0 is 1.jpg. The index is not range-checked.
QString TKindBrowser::LookPicture(int look)
{
    return ProgramDir + QStringLiteral("Data/CalendarStyles/%1.jpg").arg(look + 1);
}

void TKindBrowser::showEvent(QShowEvent* event)
{
    // Resetting on show keeps a choice from an earlier run from outliving a later cancel.
    Chosen = -1;
    for (int i = 0; i < 8; ++i)
        if (BitBtn[i]->icon().isNull()) {
            const QPixmap picture(LookPicture(i));
            if (!picture.isNull())
                BitBtn[i]->setIcon(QIcon(picture));
            else
                BitBtn[i]->setToolButtonStyle(Qt::ToolButtonTextOnly);  // the number stands in
        }
    QDialog::showEvent(event);
}
