#pragma once

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QStringList>

#include "online/news/NewsFile.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

// The maker's news: a borderless window with a title bar, the news picture
// with its clickable areas, and a bottom bar with the "follow the news"
// check box and a close button. It reads the last shown news id when made
// and writes that id and the check box when it goes.
class TFormNews2 : public QDialog {
public:
    explicit TFormNews2(QWidget* owner = nullptr);
    ~TFormNews2() override;

    // Takes the description and the picture; false when there is nothing to
    // show (the window is then not to be shown).
    bool FillNews(const QStringList& lines, const QImage& picture, bool isBTest);
    // A click on the picture at a point in picture pixels: opens the first
    // area's link there (closing the window when it has only one area).
    void ClickPicture(const QPoint& point);
    // The area under a picture point, or -1.
    int AreaAt(const QPoint& point) const;

    QWidget* PanelTitle = nullptr;
    QLabel* LabelTitle = nullptr;
    QToolButton* ButtonCloseSmall = nullptr;
    QLabel* Image32 = nullptr;
    QWidget* PanelBottom = nullptr;
    QCheckBox* CheckBoxShowNews = nullptr;
    QLabel* LabelShowNews = nullptr;
    QPushButton* ButtonClose = nullptr;

    int LastShowNewsId() const { return FLastShowNewsId; }
    const QList<TNewsArea>& Areas() const { return m_areas; }
    const QString& ActiveABTest() const { return m_activeABTest; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int FLastShowNewsId = -1;
    QList<TNewsArea> m_areas;
    QString m_activeABTest;
    QScrollArea* m_scroll = nullptr;
    bool m_titleMoving = false;
    QPoint m_grab;
};
