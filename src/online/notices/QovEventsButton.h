#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

#include <functional>
#include <memory>

class TFormEventsList;
class TQovEventList;

// The notices button of the main window's top bar: owns the notice list of
// the run, shows the number of active notices over its picture and opens
// the list window under itself.
class TQovEventsButton : public QToolButton {
public:
    explicit TQovEventsButton(QWidget* parent = nullptr);
    ~TQovEventsButton() override;

    // Creates the notice list of the run (loading the saved notices and
    // starting the download); an older list is replaced.
    void Loaded();
    TQovEventList* EventList() const { return m_list.get(); }
    // Hands a list over (tests build their own).
    void SetEventList(std::unique_ptr<TQovEventList> list);

    // The list window while it is open, else null.
    TFormEventsList* ListWindow() const;
    // Closes an open list window and opens a new one.
    void ShowList();

    QPixmap PictureNormal;
    QPixmap PictureWithEvents;
    // Where the count goes inside PictureWithEvents.
    QRect CountRect{QPoint(15, 0), QPoint(30, 16)};
    QColor ColorBg{0xFF, 0xFF, 0xFF};
    QColor ColorSubBg{0xFA, 0xFB, 0xFC};
    QColor ColorBorder{0xC6, 0xD0, 0xDC};
    QColor ColorMainTitle{0, 0, 0};
    QColor ColorTitle{0x42, 0x64, 0x8C};
    QColor ColorText{0x4E, 0x4E, 0x4E};
    // The pictures of the six notice types, in TEventType order.
    QPixmap TypePictures[6];

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<TQovEventList> m_list;
    QPointer<TFormEventsList> m_window;
};

// Opens a notice's link; only http and https links reach it. Tests replace
// it (an empty function puts back the desktop's browser).
void SetEventLinkOpener(std::function<void(const QUrl&)> opener);
// The link a notice may open: its http or https address, else an empty QUrl.
QUrl EventLinkToOpen(const QString& eventUrl);
// Opens a notice's link when it is one (through the opener, else the
// desktop's browser, saying over `parent` when it could not open it); false
// when the link is none.
bool OpenEventLink(const QString& eventUrl, QWidget* parent = nullptr);
// Tells the user that a page of the program's site cannot open because the
// site's address is not set.
void ShowNoSiteAddress(QWidget* parent);
