// The watermark window's two picture pages: the clip lists they share, the
// tiled picture and the pictures placed on the photo.
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/layers/ImageLayer.h"
#include "document/layers/VqLayers.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/thumbs/FramedSelectionDelegate.h"
#include "platform/widgets/SpokenNames.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/VqSpinEdit.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/settings/ProgramRegistry.h"
#include "text/watermark/TFormWatermark.h"

namespace {

// Side in pixels of the square thumbnails. The add cell, the grab point and the DropBox call all
// measure in it, so a grab offset runs from 0 to 87 on each axis.
constexpr int kThumb = 88;
// Item data slot with the full path of a clip. The add cell in row 0 has nothing stored here,
// which ClipFileAt relies on being told apart from a clip.
constexpr int kFileRole = Qt::UserRole + 1;
const QString kNotPicture = QStringLiteral("Выбранный файл не является изображением.");
const QString kAttention = QStringLiteral("Внимание!");

// Fits the picture into the square with its proportions kept and centres it on white. A file that
// cannot be read gives a plain white thumbnail instead of an error, so the list still gets its
// row.
QIcon ThumbIcon(const QString& file)
{
    QPixmap canvas(kThumb, kThumb);
    canvas.fill(Qt::white);
    QImage img(file);
    if (!img.isNull()) {
        QPainter p(&canvas);
        // A picture of 400 by 200 becomes 88 by 44 and is drawn at 0, 22. Pictures smaller than
        // the square are enlarged to it in the same way.
        const QImage s = img.scaled(kThumb, kThumb, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage((kThumb - s.width()) / 2, (kThumb - s.height()) / 2, s);
    }
    return QIcon(canvas);
}

// What a screen reader says for a picture of the list, the `place`th.
QString ClipSpokenName(const QString& file, int place)
{
    return qv::PictureRowName(QStringLiteral("Картинка"), QFileInfo(file).completeBaseName(), place);
}

// The add cell: the folder picture and "Добавить / свой логотип", in the
// window-text colour, or in the highlight-text colour while it is selected.
QIcon AddCellIcon()
{
    const QImage folder(ProgramDir + QStringLiteral("/Data/Dialogs/WatermarkAddClip.png"));
    const QPalette pal = QApplication::palette();
    // Paints one state of the cell. Both states go through it, so they differ in their two colours
    // and nothing else.
    auto draw = [&](const QColor& back, const QColor& text) {
        QPixmap canvas(kThumb, kThumb);
        canvas.fill(back);
        QPainter p(&canvas);
        // Without the folder file the cell still shows its caption. The left offset is (88 - 30) /
        // 2 = 29, which centres a picture 30 pixels wide.
        if (!folder.isNull())
            p.drawImage((kThumb - 30) / 2, 16, folder);
        p.setPen(text);
        p.drawText(QRect(0, 48, kThumb, kThumb - 48), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("Добавить\nсвой логотип"));
        return canvas;
    };
    QIcon icon(draw(Qt::white, pal.color(QPalette::WindowText)));
    // The second pixmap is filed under the Selected mode, so whoever paints the icon in that mode
    // gets the highlight colours without drawing the cell again.
    icon.addPixmap(draw(pal.color(QPalette::Highlight), pal.color(QPalette::HighlightedText)), QIcon::Selected);
    return icon;
}

// Drops the success flag of LoadSrcImg, so callers have to test the result with Empty() before
// they use its sizes or pixels.
TBitmap32 LoadPicture(const QString& file)
{
    TBitmap32 b;
    LoadSrcImg(file, b);
    return b;
}

// The drag carries this format of its own, so files, text or images dragged in from elsewhere are
// refused by ReadClipDragPayload.
const QString kClipMime = QStringLiteral("application/x-qv-watermark-clip");

// The dragged clip: the list it comes from and where its thumbnail was held.
QByteArray ClipDragPayload(const QListWidget* list, const QPoint& grab)
{
    // The result looks like "ClipartList", a line feed, then "12,40". The object name is read when
    // the drag starts, so it must be set by then and must not contain a line feed.
    return list->objectName().toUtf8() + '\n' + QByteArray::number(grab.x()) + ',' + QByteArray::number(grab.y());
}

// Undoes ClipDragPayload and returns true only if the whole text has the expected shape. The grab
// point may already be overwritten when the numbers turn out to be bad, so it is meaningful only
// after true.
bool ReadClipDragPayload(const QMimeData* mime, const QListWidget* list, QPoint& grab)
{
    if (!mime || !mime->hasFormat(kClipMime))
        return false;
    const QList<QByteArray> parts = mime->data(kClipMime).split('\n');
    // The name test keeps a clip of one page's list from being accepted by the view that belongs
    // to the other list.
    if (parts.size() != 2 || QString::fromUtf8(parts[0]) != list->objectName())
        return false;
    const QList<QByteArray> xy = parts[1].split(',');
    bool okX = false, okY = false;
    if (xy.size() != 2)
        return false;
    // toInt yields 0 for text that is not a number, so the two flags are needed to tell a real 0
    // from a failure.
    grab = QPoint(xy[0].toInt(&okX), xy[1].toInt(&okY));
    return okX && okY;
}

// Drags a thumbnail out of a list once the mouse has moved more than 3
// pixels with the left button held; the thumbnail is the drag's picture.
class ClipDragFilter : public QObject {
public:
    // The filter is a child of the list and goes away with it, so the raw list pointer lasts as
    // long as the filter does.
    explicit ClipDragFilter(QListWidget* list) : QObject(list), m_list(list) {}

protected:
    // Works as a small state machine: a press remembers the item and arms the drag, a move past
    // the threshold starts it, and a release disarms it. Positions are those of the list's
    // viewport, where MakeClipList installs the filter.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            m_old = me->position().toPoint();
            m_item = m_list->itemAt(m_old);
            // Row 0 is the add cell, which has no file behind it and therefore cannot be dragged.
            m_armed = m_item && m_list->row(m_item) > 0;
            if (!m_item) {
                // A press on empty space drops both the selection and the current row, since the
                // buttons, menu and drop code all go by the current row. The event ends here and
                // the list does not handle it again.
                m_list->clearSelection();
                m_list->setCurrentItem(nullptr);
                return true;
            }
            m_list->scrollToItem(m_item);
            // The grab point inside the thumbnail, which is centred in its cell.
            const QRect cell = m_list->visualItemRect(m_item);
            // With a cell of 108 by 102 at 0, 0 the thumbnail starts at 10, 7. A press at 50, 40
            // then gives the grab point 40, 33.
            const QPoint thumbAt(cell.left() + (cell.width() - kThumb) / 2, cell.top() + (cell.height() - kThumb) / 2);
            // A press in the margin around the thumbnail counts as one on its nearest edge pixel,
            // which keeps the hot spot inside the dragged picture.
            m_grab = QPoint(std::clamp(m_old.x() - thumbAt.x(), 0, kThumb - 1),
                            std::clamp(m_old.y() - thumbAt.y(), 0, kThumb - 1));
        } else if (e->type() == QEvent::MouseMove && m_armed) {
            auto* me = static_cast<QMouseEvent*>(e);
            // The button may have been let go where this viewport did not see the release; a later
            // move without it must not start a drag.
            if (!(me->buttons() & Qt::LeftButton)) {
                m_armed = false;
                return false;
            }
            const QPoint d = me->position().toPoint() - m_old;
            // Each axis is tested on its own: a move by 3, 3 does nothing yet, while 4, 0 starts
            // the drag.
            if (std::abs(d.x()) > 3 || std::abs(d.y()) > 3) {
                // Disarmed before the drag runs, because exec processes events in a loop of its
                // own and a further move must not start a second drag.
                m_armed = false;
                // The payload does not name the file. ClipDropped takes it from the list's current
                // row, so the dragged item has to be made current before the drop can arrive.
                m_list->setCurrentItem(m_item);
                auto* drag = new QDrag(m_list);
                auto* mime = new QMimeData;
                mime->setData(kClipMime, ClipDragPayload(m_list, m_grab));
                // The drag takes ownership of the mime data; neither object is deleted here, as Qt
                // disposes of the drag after it has run.
                drag->setMimeData(mime);
                drag->setPixmap(m_item->icon().pixmap(kThumb, kThumb));
                drag->setHotSpot(m_grab);
                // The page's view takes the drop (and reports it) itself.
                if (const auto& hook = TFormWatermark::ClipDragHook())
                    hook(*drag);
                else
                    drag->exec(Qt::CopyAction);
                // The move that started the drag is kept from the list, which would otherwise go
                // on treating it as a selection gesture.
                return true;
            }
        } else if (e->type() == QEvent::MouseButtonRelease) {
            m_armed = false;
        }
        return false;
    }

private:
    // The list and its items are borrowed. The item pointer is set by each press and used by moves
    // only while the drag is armed.
    QListWidget* m_list;
    QListWidgetItem* m_item = nullptr;
    bool m_armed = false;
    // The first is the press position in the viewport, from which the threshold is measured; the
    // second is the offset inside the thumbnail, which travels with the drag.
    QPoint m_old, m_grab;
};

// The page's view accepts a clip of its own list and places it where it is
// let go; a drop anywhere else is no drop at all.
class ClipDropFilter : public QObject {
public:
    // The callback gets the drop position in viewport coordinates and the grab point inside the
    // thumbnail, in that order.
    ClipDropFilter(QObject* parent, QListWidget* list, std::function<void(const QPoint&, const QPoint&)> drop)
        : QObject(parent), m_list(list), m_drop(std::move(drop))
    {
    }

protected:
    // Handles drag enter, move and drop completely, including refusals, so the view's own drop
    // handling sees none of the three. Other events pass through.
    bool eventFilter(QObject*, QEvent* e) override
    {
        QPoint grab;
        switch (e->type()) {
        case QEvent::DragEnter:
        // One branch serves both kinds because the enter event derives from the move event in Qt.
        // The payload is checked on every one of them and no answer is kept between events.
        case QEvent::DragMove: {
            auto* de = static_cast<QDragMoveEvent*>(e);
            if (ReadClipDragPayload(de->mimeData(), m_list, grab)) {
                // Copy is the action the drag is started with, so the one accepted here has to be
                // the same.
                de->setDropAction(Qt::CopyAction);
                de->accept();
            } else {
                de->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(e);
            // The payload is read afresh at the drop, both to check it and to get the grab point,
            // which the earlier events did not store.
            if (!ReadClipDragPayload(de->mimeData(), m_list, grab)) {
                de->ignore();
                return true;
            }
            de->setDropAction(Qt::CopyAction);
            de->accept();
            m_drop(de->position().toPoint(), grab);
            return true;
        }
        default: return false;
        }
    }

private:
    QListWidget* m_list;
    std::function<void(const QPoint&, const QPoint&)> m_drop;
};

}  // namespace

// ---- Clip lists ------------------------------------------------------------------------------

std::function<void(QDrag&)>& TFormWatermark::ClipDragHook()
{
    // One hook for the whole program, handed out by reference so that it can be assigned. While it
    // is empty, a drag runs through exec; once set, the prepared drag is passed to it instead.
    static std::function<void(QDrag&)> hook;
    return hook;
}

// Builds a clip list and ties it to its view: the list's viewport gets the filter that starts
// drags, the view's viewport the one that takes them. The caller must give the list an object name
// afterwards, since the drag payload is matched by it.
QListWidget* TFormWatermark::MakeClipList(QWidget* parent, TImgView32* view)
{
    auto* list = new QListWidget(parent);
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(kThumb, kThumb));
    // The cells are 108 by 102 pixels, which leaves 10 pixels beside and 7 above and below each
    // thumbnail.
    list->setGridSize(QSize(kThumb + 2 * 10, kThumb + 2 * 7));
    list->setResizeMode(QListView::Adjust);
    // Items stay where the list puts them. Their order matters, since row 0 stands for the add
    // cell everywhere.
    list->setMovement(QListView::Static);
    list->setDragEnabled(false);  // the page's own drag, with its threshold
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setStyleSheet(QStringLiteral("QListWidget{background:white;color:black;}"));
    TFramedSelectionDelegate::Install(list);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QListWidget::itemDoubleClicked, this, [this, list] { ClipartListDblClick(list); });
    list->viewport()->installEventFilter(new ClipDragFilter(list));
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    // The filter belongs to the view, while its callback also uses the list and the window.
    view->viewport()->installEventFilter(new ClipDropFilter(view, list, [this, list](const QPoint& at, const QPoint& grab) {
        // Nothing crosses the event frame: a failure is reported.
        DeliverReportingErrors([&] {
            ClipDropped(list, at, grab);
            return true;
        });
    }));
    return list;
}

// Creates the list's menu and connects it and the button under the list. The popup and the two
// actions are references to the window's own fields, which ClipListPopupPopup later reads to
// enable the right actions.
void TFormWatermark::WireClipList(QListWidget* list, QMenu*& popup, QAction*& add, QAction*& del, QPushButton* addButton)
{
    popup = new QMenu(this);
    add = popup->addAction(QStringLiteral("Добавить"));
    del = popup->addAction(QStringLiteral("Удалить из списка"));
    QMenu* menu = popup;
    connect(list, &QWidget::customContextMenuRequested, this, [this, list, menu](const QPoint& at) {
        // The actions are refreshed for the current row before the menu shows, so they never
        // display the state of an earlier row.
        ClipListPopupPopup(list);
        menu->popup(list->viewport()->mapToGlobal(at));
    });
    connect(add, &QAction::triggered, this, [this, list] {
        // Row 0 is left out here because the handler would open the file dialog for it; this menu
        // entry is meant for placing an existing clip.
        if (list->currentRow() > 0)
            ClipartListDblClick(list);
    });
    connect(del, &QAction::triggered, this, [this, list] { DelClipFromList(list); });
    // The button acts like a double click on the current row: the add cell opens the file dialog,
    // a clip is applied, and without a current row nothing happens.
    connect(addButton, &QPushButton::clicked, this, [this, list] { ClipartListDblClick(list); });
}

// Rebuilds the list from the two clip folders. The add cell must go in first, because the other
// methods take row 0 for it and rows from 1 on for files.
void TFormWatermark::FillClipArts(QListWidget* list)
{
    list->clear();
    auto* add = new QListWidgetItem(AddCellIcon(), QString());
    // The cells show no captions: the add cell says what its picture says.
    add->setData(Qt::AccessibleTextRole, QStringLiteral("Добавить свой логотип"));
    list->addItem(add);
    for (const QString& f : ClipListFiles(UserClipsDir, DefaultClipsDir)) {
        auto* item = new QListWidgetItem(ThumbIcon(f), QString());
        item->setData(kFileRole, f);
        // The count is taken before the item is added and already includes the add cell, so the
        // first picture is spoken as number 1.
        item->setData(Qt::AccessibleTextRole, ClipSpokenName(f, list->count()));
        item->setToolTip(QFileInfo(f).fileName());
        list->addItem(item);
    }
}

// Returns an empty string for the add cell, for -1 when no row is current and for a row past the
// end. Callers use that one test for "no clip here".
QString TFormWatermark::ClipFileAt(QListWidget* list, int index) const
{
    if (index <= 0 || index >= list->count())
        return QString();
    return list->item(index)->data(kFileRole).toString();
}

// Splits by the current row: none does nothing, 0 asks for a new file, and a higher one applies
// the clip of that row.
void TFormWatermark::ClipartListDblClick(QListWidget* list)
{
    const int i = list->currentRow();
    if (i < 0)
        return;
    if (i == 0)
        AddClipToList(list);
    else
        AddClipFromList(list);
}

void TFormWatermark::AddClipFromList(QListWidget* list)
{
    const QString file = ClipFileAt(list, list->currentRow());
    if (file.isEmpty())
        return;
    // The list decides the effect: a clip of ClipartList becomes one more layer on the photo,
    // while a clip of the other list replaces the tiled picture.
    if (list == ClipartList)
        AddClipartFromClick(file, -1);
    else
        LoadImageFromDialog(file);
}

void TFormWatermark::AddClipToList(QListWidget* list)
{
    const QString file = GetOpenFileName(this, QString(), LastDialogueFN, ODFilter);
    if (file.isEmpty())
        return;
    // The file and its folder are remembered before the file is checked, so the next dialog starts
    // there even if this file is refused.
    ODFileName = file;
    LastDialogueFN = QFileInfo(file).absolutePath();
    AddClipToListByFileName(list, file, false);
}

// Puts a file to use and, unless told otherwise, first copies it into the user's clips and lists
// it. It returns false for a wrong extension, a failed copy or a picture that could not be
// applied.
bool TFormWatermark::AddClipToListByFileName(QListWidget* list, const QString& fileName, bool dontAdd)
{
    if (!IsWatermarkImageExt(fileName)) {
        MessageBox(this, kNotPicture, kAttention, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // Both sides are made absolute, so a relative and a full spelling of the default logo's path
    // compare as equal.
    const bool isDefault =
        QFileInfo(fileName).absoluteFilePath() == QFileInfo(DefaultLogoPath(DefaultClipsDir)).absoluteFilePath();
    // The chosen file itself (the default logo is never copied).
    auto useDirectly = [&]() -> bool {
        if (list == ClipartList)
            return AddClipartFromClick(fileName, -1) != nullptr;
        return LoadImageFromDialog(fileName);
    };
    // A replay must not copy files or change the list, so it takes this shortcut along with the
    // default logo and callers that pass dontAdd.
    if (isDefault || dontAdd || Replaying)
        return useDirectly();
    // An empty name is the sign of a failed copy. The list is changed only after this test, so it
    // gets no row without a file.
    const QString copy = AddClipToAppData(fileName, UserClipsDir);
    if (copy.isEmpty()) {
        MessageBox(this, QStringLiteral("Не удалось скопировать файл в папку картинок."), kAttention,
                   MB_OK | MB_ICONWARNING);
        return false;
    }
    auto* item = new QListWidgetItem(ThumbIcon(copy), QString());
    item->setData(kFileRole, copy);
    item->setData(Qt::AccessibleTextRole, ClipSpokenName(copy, 1));
    item->setToolTip(QFileInfo(copy).fileName());
    // The new clip goes right behind the add cell, which keeps row 0 in place. The list owns the
    // item from here on.
    list->insertItem(1, item);
    list->setCurrentRow(1);
    // The copy is applied, not the file that was picked, so the clip's record goes on working if
    // the original is moved or deleted.
    if (list == ClipartList)
        return AddClipartFromClick(copy, -1) != nullptr;
    return LoadImageFromDialog(copy);
}

void TFormWatermark::DelClipFromList(QListWidget* list)
{
    const int i = list->currentRow();
    const QString file = ClipFileAt(list, i);
    // Clips that the user did not add cannot be deleted. The menu disables the action for them
    // too, but the test here holds whichever way the method is called.
    if (file.isEmpty() || !IsUserAddedFile(file, UserClipsDir))
        return;
    if (MessageBox(this, QStringLiteral("Удалить выделенную картинку из списка доступных изображений?"), kAttention,
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The row is checked again because events run while the question is open and the list may have
    // changed. takeItem hands the item over to the caller, hence the delete. If the file cannot be
    // deleted, its row stays.
    if (DelClipFile(file, UserClipsDir) && ClipFileAt(list, i) == file)
        delete list->takeItem(i);
}

// Sets the menu actions of the given list for its current row. Adding needs a clip in that row;
// deleting also needs it to be one of the user's own.
void TFormWatermark::ClipListPopupPopup(QListWidget* list)
{
    const QString file = ClipFileAt(list, list->currentRow());
    QAction* add = list == ClipartList ? AddClipMI : AddClipImgSqMI;
    QAction* del = list == ClipartList ? DelClipMI : DelClipImgSqMI;
    add->setEnabled(!file.isEmpty());
    del->setEnabled(!file.isEmpty() && IsUserAddedFile(file, UserClipsDir));
}

// Handles a clip let go over a page's view. The file comes from the list's current row, which the
// drag filter set when the drag began.
void TFormWatermark::ClipDropped(QListWidget* list, const QPoint& viewPos, const QPoint& grab)
{
    const QString file = ClipFileAt(list, list->currentRow());
    // A clip that has vanished from the disk since the list was filled is passed over without a
    // message.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // The tiled picture covers the photo as a pattern, so the drop position and grab point have no
    // use on that page.
    if (list == ClipartListImgSq) {
        LoadImageFromDialog(file);
        return;
    }
    const TBitmap32& b = ImgViewOne->Bitmap();
    const TBitmap32 pic = LoadPicture(file);
    if (pic.Empty() || b.Empty())
        return;
    // The drop arrives in viewport pixels, while layer boxes are in pixels of the shown photo,
    // whatever the zoom and scrolling are.
    const QPointF at = ImgViewOne->ViewportToBitmap(viewPos);
    // The grab point is measured on the 88 pixel thumbnail and the box on the photo, so DropBox
    // gets the thumbnail's size along with the grab point.
    AddClipartAt(file, DropBox(b.Width(), b.Height(), pic.Width(), pic.Height(), at.x(), at.y(), grab.x(), grab.y(),
                               kThumb, kThumb));
}

// ---- Tiled picture ---------------------------------------------------------------------------

namespace {

QString ImgSqReg(const QString& name) { return QLatin1String(kFormWatermarkName) + QStringLiteral("ImgSq") + name; }

}  // namespace

// Stores the settings of the placed pictures as far as the registry allows. The first write that
// fails ends the rest and the failure is dropped.
void SaveImgOnceSettings(int opacity, int angle, const QString& lastDialogueFN)
{
    TRegistry reg;
    if (!OpenProgramRegistryKey(&reg))
        return;
    const QString group = QLatin1String(kFormWatermarkName) + QStringLiteral("ImgOnce");
    try {
        reg.WriteInteger(group + QStringLiteral("Opacity"), opacity);
        reg.WriteInteger(group + QStringLiteral("Angle"), angle);
        reg.WriteString(group + QStringLiteral("LastDialogueFN"), lastDialogueFN);
    } catch (...) {
    }
}

// The values passed in act as defaults: whatever is not stored keeps them. If the key cannot be
// opened, both arguments stay untouched and false is returned. The picture's file name is not read
// here but by GetLastImgSqSelectedImg.
bool LoadImgSqSettings(TTiledImageParams& p, QString& lastDialogueFN)
{
    TRegistry reg;
    reg.SetRootKey(TRootKey::HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(ProgramRegistryKey))
        return false;
    // Reads one number by itself, so a missing or unreadable value leaves its default and does not
    // stop the ones after it.
    auto readInt = [&](const QString& name, int& out) {
        if (!reg.ValueExists(ImgSqReg(name)))
            return;
        try {
            out = reg.ReadInteger(ImgSqReg(name));
        } catch (...) {
        }
    };
    readInt(QStringLiteral("Size"), p.Size);
    readInt(QStringLiteral("Density"), p.Density);
    readInt(QStringLiteral("Opacity"), p.Opacity);
    readInt(QStringLiteral("Angle"), p.Angle);
    if (reg.ValueExists(ImgSqReg(QStringLiteral("LastDialogueFN"))))
        lastDialogueFN = reg.ReadString(ImgSqReg(QStringLiteral("LastDialogueFN")));
    // Stored numbers can lie outside the sliders' ranges, so they are clamped before anyone uses
    // them.
    p = ClampTiledImageParams(p);
    return true;
}

// Writes the values LoadImgSqSettings reads, plus the picture's path, which
// GetLastImgSqSelectedImg looks up on the next visit. A failed write drops the remaining ones
// silently.
void SaveImgSqSettings(const TTiledImageParams& p, const QString& lastDialogueFN)
{
    TRegistry reg;
    if (!OpenProgramRegistryKey(&reg))
        return;
    try {
        reg.WriteInteger(ImgSqReg(QStringLiteral("Size")), p.Size);
        reg.WriteInteger(ImgSqReg(QStringLiteral("Density")), p.Density);
        reg.WriteInteger(ImgSqReg(QStringLiteral("Opacity")), p.Opacity);
        reg.WriteInteger(ImgSqReg(QStringLiteral("Angle")), p.Angle);
        reg.WriteString(ImgSqReg(QStringLiteral("LastDialogueFN")), lastDialogueFN);
        reg.WriteString(ImgSqReg(QStringLiteral("LastImgSqSelectedImg")), p.FileName);
    } catch (...) {
    }
}

namespace {

// Returns the stored picture if it still exists, otherwise the default logo, and an empty string
// when that is missing as well. A non-empty result was therefore a file on disk at that moment.
QString GetLastImgSqSelectedImg(const QString& defaultFolder)
{
    TRegistry reg;
    reg.SetRootKey(TRootKey::HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(ProgramRegistryKey))
        return QString();
    QString file;
    if (reg.ValueExists(ImgSqReg(QStringLiteral("LastImgSqSelectedImg"))))
        file = reg.ReadString(ImgSqReg(QStringLiteral("LastImgSqSelectedImg")));
    if (file.isEmpty() || !QFileInfo(file).isFile())
        file = DefaultLogoPath(defaultFolder);
    return QFileInfo(file).isFile() ? file : QString();
}

}  // namespace

// Collects the settings from the sliders themselves. Size and density are in tenths here, so 4
// stands for the 40% shown in the box.
TTiledImageParams TFormWatermark::ImgSqParams() const
{
    TTiledImageParams p;
    p.FileName = FileNameImg;
    p.Size = TrackBarSizeImg->Position();
    p.Density = TrackBarDensityImg->Position();
    p.Opacity = LayerOpacityImgSq->Position();
    p.Angle = TrackBarAngleImgSq->Position();
    return p;
}

// Sets all controls at once without the change handlers running. What those handlers would have
// done for size, density and the box texts is therefore repeated below.
void TFormWatermark::SetImgSqControls(const TTiledImageParams& in)
{
    const TTiledImageParams p = ClampTiledImageParams(in);
    // Unblocked, each slider would start its timer and rebuild the preview, possibly before a
    // picture is loaded. The signals come back at the end of the method.
    const QSignalBlocker b1(TrackBarSizeImg), b2(TrackBarDensityImg), b3(LayerOpacityImgSq), b4(TrackBarAngleImgSq);
    TrackBarSizeImg->SetPosition(p.Size);
    TrackBarDensityImg->SetPosition(p.Density);
    LayerOpacityImgSq->SetPosition(p.Opacity);
    TrackBarAngleImgSq->SetPosition(p.Angle);
    // The grid follows the sliders from the first build on.
    WaterMarkBtmSize = p.Size;
    DensityImg = p.Density;
    // Size and density are shown as percentages: position 4 reads "40%". Opacity and angle are
    // shown as they are.
    EditSizeImg->setText(QString::number(p.Size * 10) + QStringLiteral("%"));
    EditDensityImg->setText(QString::number(p.Density * 10) + QStringLiteral("%"));
    EditOpacityImgSq->setText(QString::number(p.Opacity) + QStringLiteral("%"));
    EditAngleImgSq->setText(QString::number(p.Angle) + QStringLiteral("°"));
}

// Rearranges the page into the view on the left and a fixed column of controls on the right, then
// connects everything. The controls start disabled, because no picture is loaded yet.
void TFormWatermark::BuildImgSqPage()
{
    auto* layout = qobject_cast<QVBoxLayout*>(TabSheetImgSquare->layout());
    // A widget can have only one layout, so the old one must be gone before the new one is
    // created. Deleting a layout leaves its widgets alive, and the view is added to the new one.
    layout->removeWidget(ImgViewImg);
    delete layout;
    auto* h = new QHBoxLayout(TabSheetImgSquare);
    h->addWidget(ImgViewImg, 1);
    auto* side = new QWidget(TabSheetImgSquare);
    side->setFixedWidth(300);
    auto* g = new QGridLayout(side);
    int row = 0;
    ClipartListImgSq = MakeClipList(side, ImgViewImg);
    // The drag payload carries this name, so it has to be unlike that of the other page's list.
    ClipartListImgSq->setObjectName(QStringLiteral("ClipartListImgSq"));
    g->addWidget(ClipartListImgSq, row++, 0, 1, 3);
    AddClipArtButtonImgSq = new QPushButton(QStringLiteral("Наложить на фотографию"), side);
    AddClipArtButtonImgSq->setObjectName(QStringLiteral("AddClipArtButtonImgSq"));
    g->addWidget(AddClipArtButtonImgSq, row++, 0, 1, 3);
    OpenPhotoSB = new QPushButton(QStringLiteral("Выбрать другое изображение..."), side);
    OpenPhotoSB->setObjectName(QStringLiteral("OpenPhotoSB"));
    OpenPhotoSB->hide();
    // The slider and its box get separate ranges here, because size and density run from 1 to 10
    // on the slider and from 10 to 100 in the box.
    auto slider = [&](const QString& caption, const QString& name, int lo, int hi, int pos, TsVqSpinEdit*& edit,
                      const QString& editName, const QString& suffix, int elo, int ehi, int shown) {
        return AddSliderRow(g, row, side, {caption, name, lo, hi, pos, editName, suffix, elo, ehi, shown}, edit);
    };
    TrackBarSizeImg = slider(QStringLiteral("Размер"), QStringLiteral("TrackBarSizeImg"), 1, 10, 4, EditSizeImg,
                             QStringLiteral("EditSizeImg"), QStringLiteral("%"), 10, 100, 40);
    // Size and density go in tenths: typing is refused, the arrows, the Up
    // and Down keys and the wheel step by one tenth.
    EditSizeImg->SetEditorEnabled(false);
    // Ten percent in the box equals one slider position, so no step of the box is lost when it is
    // divided by 10.
    EditSizeImg->SetIncrement(10);
    TrackBarDensityImg = slider(QStringLiteral("Плотность"), QStringLiteral("TrackBarDensityImg"), 1, 10, 4,
                                EditDensityImg, QStringLiteral("EditDensityImg"), QStringLiteral("%"), 10, 100, 40);
    EditDensityImg->SetEditorEnabled(false);
    EditDensityImg->SetIncrement(10);
    LayerOpacityImgSq = slider(QStringLiteral("Непрозрачность"), QStringLiteral("LayerOpacityImgSq"), 0, 100, 60,
                               EditOpacityImgSq, QStringLiteral("EditOpacityImgSq"), QStringLiteral("%"), 0, 100, 60);
    TrackBarAngleImgSq = slider(QStringLiteral("Угол поворота"), QStringLiteral("TrackBarAngleImgSq"), -180, 180, -28,
                                EditAngleImgSq, QStringLiteral("EditAngleImgSq"), QStringLiteral("°"), -180, 180, -28);
    BtnLeft90ImgSq = new QPushButton(QStringLiteral("90° влево  "), side);
    BtnLeft90ImgSq->setObjectName(QStringLiteral("BtnLeft90ImgSq"));
    BtnRight90ImgSq = new QPushButton(QStringLiteral("90° вправо"), side);
    BtnRight90ImgSq->setObjectName(QStringLiteral("BtnRight90ImgSq"));
    g->addWidget(BtnLeft90ImgSq, row, 0);
    g->addWidget(BtnRight90ImgSq, row++, 1, 1, 2);
    h->addWidget(side);

    WireClipList(ClipartListImgSq, ClipListPopupImgSq, AddClipImgSqMI, DelClipImgSqMI, AddClipArtButtonImgSq);
    connect(OpenPhotoSB, &QPushButton::clicked, this, [this] { OpenImageDialog(); });

    // Starting a running timer begins its 10 ms anew, so a fast series of slider changes leads to
    // one rebuild after the last of them and not one for each.
    TimerSizeImg.setSingleShot(true);
    TimerSizeImg.setInterval(10);
    TimerDensityImg.setSingleShot(true);
    TimerDensityImg.setInterval(10);
    // A size change starts again from the file, never from the resampled tile.
    connect(&TimerSizeImg, &QTimer::timeout, this, [this] {
        LoadSrcImg(FileNameImg, SrcBtm);
        RebuildImgSqPreview();
    });
    // Density, opacity and angle share this timer. Unlike a size change they do not load the file
    // again.
    connect(&TimerDensityImg, &QTimer::timeout, this, [this] { RebuildImgSqPreview(); });
    connect(TrackBarSizeImg, &TSlimTrackBar::OnChange, this, [this] {
        WaterMarkBtmSize = TrackBarSizeImg->Position();
        // Keeps the box from answering the new text with its own change signal, which would set
        // the slider again.
        const QSignalBlocker b(EditSizeImg);
        EditSizeImg->setText(QString::number(WaterMarkBtmSize * 10) + QStringLiteral("%"));
        TimerSizeImg.start();
    });
    connect(TrackBarDensityImg, &TSlimTrackBar::OnChange, this, [this] {
        DensityImg = TrackBarDensityImg->Position();
        const QSignalBlocker b(EditDensityImg);
        EditDensityImg->setText(QString::number(DensityImg * 10) + QStringLiteral("%"));
        TimerDensityImg.start();
    });
    // A step of the box moves its slider, which shows the value back.
    connect(EditSizeImg, &TsBaseSpinEdit::OnChange, this,
            [this] { TrackBarSizeImg->SetPosition(EditSizeImg->Value() / 10); });
    connect(EditDensityImg, &TsBaseSpinEdit::OnChange, this,
            [this] { TrackBarDensityImg->SetPosition(EditDensityImg->Value() / 10); });
    connect(LayerOpacityImgSq, &TSlimTrackBar::OnChange, this, [this] {
        const QSignalBlocker b(EditOpacityImgSq);
        EditOpacityImgSq->SetValue(LayerOpacityImgSq->Position());
        TimerDensityImg.start();
    });
    // textEdited comes from the user's typing and not from text set by the program, so showing the
    // slider's value does not lead back here. Typing 250 sets the slider to 100.
    connect(EditOpacityImgSq, &QLineEdit::textEdited, this,
            [this] { LayerOpacityImgSq->SetPosition(std::clamp(EditOpacityImgSq->Value(), 0, 100)); });
    connect(TrackBarAngleImgSq, &TSlimTrackBar::OnChange, this, [this] {
        const QSignalBlocker b(EditAngleImgSq);
        EditAngleImgSq->SetValue(TrackBarAngleImgSq->Position());
        // This angle field is shared with the page of placed pictures, which sets it from its own
        // slider.
        Layer_Angle = TrackBarAngleImgSq->Position();
        TimerDensityImg.start();
    });
    connect(EditAngleImgSq, &QLineEdit::textEdited, this, [this] {
        const int v = std::clamp(EditAngleImgSq->Value(), -180, 180);
        TrackBarAngleImgSq->SetPosition(v);
    });
    connect(BtnLeft90ImgSq, &QPushButton::clicked, this, [this] {
        // The quarter turn only moves the slider; its change handler then updates the box and the
        // preview. The flag selects the direction, false for left and true for right.
        TrackBarAngleImgSq->SetPosition(TOtherMainForm::GetTrueAngle(TrackBarAngleImgSq->Position(), false));
    });
    connect(BtnRight90ImgSq, &QPushButton::clicked, this, [this] {
        TrackBarAngleImgSq->SetPosition(TOtherMainForm::GetTrueAngle(TrackBarAngleImgSq->Position(), true));
    });
    SetVisibleImgSqComponents(false);
}

// The Next button is shared by the pages of the window, so it is touched only while page 2 is the
// current one.
void TFormWatermark::SetVisibleImgSqComponents(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{TrackBarSizeImg, EditSizeImg, TrackBarDensityImg, EditDensityImg,
                                                     LayerOpacityImgSq, EditOpacityImgSq, TrackBarAngleImgSq,
                                                     EditAngleImgSq, BtnLeft90ImgSq, BtnRight90ImgSq})
        w->setEnabled(on);
    if (CurrentPage() == 2)
        NextButton->setEnabled(on);
}

bool TFormWatermark::OpenImageDialog()
{
    // The dialog opens at the last chosen file, or at the last folder if no file has been chosen
    // yet.
    const QString file = GetOpenFileName(this, QString(), ODFileName.isEmpty() ? LastDialogueFN : ODFileName, ODFilter);
    if (file.isEmpty())
        return false;
    ODFileName = file;
    LastDialogueFN = QFileInfo(file).absolutePath();
    return LoadImageFromDialog(file);
}

// True means that the file's extension was accepted, not that the picture loaded. Callers that
// need to know the latter look at ImgSqBuilt afterwards.
bool TFormWatermark::LoadImageFromDialog(const QString& fileName)
{
    if (!IsWatermarkImageExt(fileName)) {
        // A replay runs without questions, so a wrong file is reported by the return value alone.
        if (!Replaying)
            MessageBox(this, kNotPicture, kAttention, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    FileNameImg = fileName;
    LoadWatermakrImgBitmap(fileName);
    return true;
}

// Loads into a local bitmap first, so a failed load does not leave a half-filled source. After a
// failure the controls are disabled and ImgSqBuilt is false, which also stops pending timers from
// rebuilding.
void TFormWatermark::LoadWatermakrImgBitmap(const QString& fileName)
{
    TBitmap32 src;
    if (!QFileInfo(fileName).isFile() || !LoadSrcImg(fileName, src)) {
        ImgSqBuilt = false;
        SetVisibleImgSqComponents(false);
        return;
    }
    SrcBtm = std::move(src);
    // Must be set before the rebuild, which returns at once while the flag is false.
    ImgSqBuilt = true;
    RebuildImgSqPreview();
    SetVisibleImgSqComponents(true);
    if (ClipartListImgSq)
        for (int i = 1; i < ClipartListImgSq->count(); ++i)
            if (ClipFileAt(ClipartListImgSq, i) == fileName) {
                ClipartListImgSq->setCurrentRow(i);
                break;
            }
}

void TFormWatermark::RebuildImgSqPreview()
{
    if (!ImgSqBuilt || SrcBtm.Empty())
        return;
    // Each rebuild starts from a fresh copy of the photo, otherwise every slider move would stamp
    // another pattern over the last. The final step and a replay work on the main window's photo,
    // the preview on the window's temporary one.
    TBitmap32 view = (FinalStep || Replaying) && m_main ? m_main->ImgView->Bitmap() : TmpMainImg;
    hip = Diagonal(view.Width(), view.Height());
    ApplyTiledImageWatermark(view, SrcBtm, ImgSqParams());
    ImgViewImg->Bitmap() = std::move(view);
    ImgViewImg->Changed();
    FitView(ImgViewImg);
}

// Enters the tiled picture page. NextStepPreparing decides whether the page is shown as it stands
// or built anew. A new build picks a picture, prepares the photo, sets the controls and loads the
// picture; cancelling the file dialog returns before the page or its type changes.
void TFormWatermark::BtnImgSquareClick()
{
    const TWaterMarkCleaner step = NextStepPreparing(wtmSquareImage);
    const QString userDir = UserClipsDir, defDir = DefaultClipsDir;
    if (step == wtmcSkip) {
        // Back on the page already built: with no clip to choose from, the
        // user picks the picture again (cancel stays where the window is).
        QString chosen;
        if (!Replaying && !ExistsAppDataCliparts(userDir, defDir)) {
            chosen = GetOpenFileName(this, QString(), ODFileName.isEmpty() ? LastDialogueFN : ODFileName, ODFilter);
            if (chosen.isEmpty())
                return;
            ODFileName = chosen;
            LastDialogueFN = QFileInfo(chosen).absolutePath();
        }
        // With dontAdd set the file is just loaded, not copied into the user's clips.
        if (!chosen.isEmpty())
            AddClipToListByFileName(ClipartListImgSq, chosen, true);
        WaterMarkType = wtmSquareImage;
        ShowPage(TabSheetImgSquare);
        SetVisibleImgSqComponents(ImgSqBuilt);
        return;
    }
    // Kept so that a refused picture at the end can put the former type back.
    const TWaterMarkStyle previous = WaterMarkType;
    QString picture;
    // The final step and a replay take the picture already named in ODFileName and the sliders as
    // they stand, so no stored setting can change the result.
    if (FinalStep || Replaying) {
        picture = ODFileName;
        SetTempMainImg();
    } else {
        picture = GetLastImgSqSelectedImg(defDir);
        ODFileName = picture;
        // The user is asked only when there is neither a clip to choose from nor a remembered
        // picture or default logo.
        if (!ExistsAppDataCliparts(userDir, defDir) && !QFileInfo(picture).isFile()) {
            const QString chosen = GetOpenFileName(this, QString(), LastDialogueFN, ODFilter);
            if (chosen.isEmpty())
                return;
            picture = ODFileName = chosen;
        }
        // The clearing comes after the dialog, so a cancel there leaves the existing layers alone.
        if (step == wtmcClean)
            ClearLayersAndBitmaps();
        SetTempMainImg();
    }
    WaterMarkType = wtmSquareImage;
    TimerAngelImg.setInterval(10);
    if (!Replaying && !FinalStep) {
        // The current positions go in as defaults for whatever the registry does not hold. The
        // controls must be set before the picture loads further down, since the preview reads
        // them.
        TTiledImageParams p = ImgSqParams();
        LoadImgSqSettings(p, LastDialogueFN);
        SetImgSqControls(p);
        FillClipArts(ClipartListImgSq);
    } else {
        WaterMarkBtmSize = TrackBarSizeImg->Position();
        DensityImg = TrackBarDensityImg->Position();
    }
    // Forgets the earlier picture, so that the controls come on only if the load below succeeds.
    ImgSqBuilt = false;
    // With no picture at all the page still opens, its controls disabled until a clip is chosen
    // from the list.
    if (picture.isEmpty() || AddClipToListByFileName(ClipartListImgSq, picture, true)) {
        ShowPage(TabSheetImgSquare);
        SetVisibleImgSqComponents(ImgSqBuilt);
    } else {
        WaterMarkType = previous;
    }
}

// ---- Pictures on the photo -------------------------------------------------------------------

namespace {

// The layer rectangle stores four edges, hence the rectangle is built from two corners. Edges 10,
// 20, 110, 70 give a box 100 wide and 50 high, and back.
QRectF ToRectF(const TLayerRect& r) { return QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)); }
TLayerRect ToLayerRect(const QRectF& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }

}  // namespace

// Lays out the page like the tiled one, with the view left and the controls right, and adds the
// layer menu, selection by mouse and the delayed redraw after a resize.
void TFormWatermark::BuildImgOncePage()
{
    auto* layout = qobject_cast<QVBoxLayout*>(TabSheetImgOnce->layout());
    layout->removeWidget(ImgViewOne);
    delete layout;
    auto* h = new QHBoxLayout(TabSheetImgOnce);
    h->addWidget(ImgViewOne, 1);
    auto* side = new QWidget(TabSheetImgOnce);
    side->setFixedWidth(300);
    auto* g = new QGridLayout(side);
    int row = 0;
    ClipartList = MakeClipList(side, ImgViewOne);
    ClipartList->setObjectName(QStringLiteral("ClipartList"));
    g->addWidget(ClipartList, row++, 0, 1, 3);
    AddClipArtButton = new QPushButton(QStringLiteral("Наложить на фотографию"), side);
    AddClipArtButton->setObjectName(QStringLiteral("AddClipArtButton"));
    g->addWidget(AddClipArtButton, row++, 0, 1, 3);
    // Here each box shows its slider's own value, so one range and one start value serve both.
    auto slider = [&](const QString& caption, const QString& name, int lo, int hi, int pos, TsVqSpinEdit*& edit,
                      const QString& editName, const QString& suffix) {
        return AddSliderRow(g, row, side, {caption, name, lo, hi, pos, editName, suffix, lo, hi, pos}, edit);
    };
    LayerOpacityImgOnce = slider(QStringLiteral("Непрозрачность"), QStringLiteral("LayerOpacityImgOnce"), 0, 100, 100,
                                 EditOpacityImgOnce, QStringLiteral("EditOpacityImgOnce"), QStringLiteral("%"));
    TrackBarOnce = slider(QStringLiteral("Угол поворота"), QStringLiteral("TrackBarOnce"), -180, 180, 0, EditOnce,
                          QStringLiteral("EditOnce"), QStringLiteral("°"));
    BtnLeft90ImgOnce = new QPushButton(QStringLiteral("90° влево  "), side);
    BtnLeft90ImgOnce->setObjectName(QStringLiteral("BtnLeft90ImgOnce"));
    BtnRight90ImgOnce = new QPushButton(QStringLiteral("90° вправо"), side);
    BtnRight90ImgOnce->setObjectName(QStringLiteral("BtnRight90ImgOnce"));
    g->addWidget(BtnLeft90ImgOnce, row, 0);
    g->addWidget(BtnRight90ImgOnce, row++, 1, 1, 2);
    h->addWidget(side);

    WireClipList(ClipartList, ClipListPopup, AddClipMI, DelClipMI, AddClipArtButton);

    LayerPopup = new QMenu(this);
    N46 = LayerPopup->addAction(QStringLiteral("Поверх всех слоёв"));
    N47 = LayerPopup->addAction(QStringLiteral("Под всеми слоями"));
    LayerPopup->addSeparator();
    N49 = LayerPopup->addAction(QStringLiteral("Вверх на один уровень"));
    N50 = LayerPopup->addAction(QStringLiteral("Вниз на один уровень"));
    LayerPopup->addSeparator();
    DudlicateClipMI = LayerPopup->addAction(QStringLiteral("Дублировать"));
    LayerPopup->addSeparator();
    N53 = LayerPopup->addAction(QStringLiteral("Удалить"));
    N53->setShortcut(QKeySequence(Qt::Key_Delete));
    // Together with adding the action to the page, this makes the Delete key work while the focus
    // is on the page or a widget inside it, and not elsewhere in the window.
    N53->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    TabSheetImgOnce->addAction(N53);
    // The numbers are the tags mnReorder passes on: 1 top, 2 bottom, 3 one up, 4 one down.
    // LayerPopupPopup must use the same ones.
    connect(N46, &QAction::triggered, this, [this] { mnReorder(1); });
    connect(N47, &QAction::triggered, this, [this] { mnReorder(2); });
    connect(N49, &QAction::triggered, this, [this] { mnReorder(3); });
    connect(N50, &QAction::triggered, this, [this] { mnReorder(4); });
    connect(DudlicateClipMI, &QAction::triggered, this, [this] {
        if (FSelection)
            DublicateClipLayer(FSelection);
    });
    connect(N53, &QAction::triggered, this, [this] { N53Click(); });
    ImgViewOne->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ImgViewOne, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!FSelection)
            return;
        LayerPopupPopup();
        LayerPopup->popup(ImgViewOne->mapToGlobal(at));
    });
    connect(ImgViewOne, &TImgView32::MouseDown, this, [this](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&) {
        TCustomLayer* hit = ImgViewOne->PressedLayer();
        // A press on the selection frame keeps the selection, so that the frame can be dragged.
        // The second test matters when no frame exists: a press on bare photo then gives null for
        // both and must still go on to deselect.
        if (hit == RBLayer && RBLayer)
            return;
        // The cast gives null for empty space or a layer of another kind, and that clears the
        // selection.
        SetSelection(dynamic_cast<TImageLayer*>(hit));
        // The view takes the keys (Delete) of the picture it selected.
        if (FSelection)
            ImgViewOne->setFocus();
    });

    connect(LayerOpacityImgOnce, &TSlimTrackBar::OnChange, this, [this] { LayerOpacityImgOnceChange(); });
    connect(EditOpacityImgOnce, &QLineEdit::textEdited, this,
            [this] { LayerOpacityImgOnce->SetPosition(std::clamp(EditOpacityImgOnce->Value(), 0, 100)); });
    connect(TrackBarOnce, &TSlimTrackBar::OnChange, this, [this] { TrackBarOnceChange(); });
    connect(EditOnce, &QLineEdit::textEdited, this,
            [this] { TrackBarOnce->SetPosition(std::clamp(EditOnce->Value(), -180, 180)); });
    connect(BtnLeft90ImgOnce, &QPushButton::clicked, this,
            [this] { TrackBarOnce->SetPosition(TOtherMainForm::GetTrueAngle(TrackBarOnce->Position(), false)); });
    connect(BtnRight90ImgOnce, &QPushButton::clicked, this,
            [this] { TrackBarOnce->SetPosition(TOtherMainForm::GetTrueAngle(TrackBarOnce->Position(), true)); });
    // Restarted by every resize step of the frame, so the picture is resampled once the resizing
    // has paused for 50 ms.
    TimerRotateCardAfterResize.setSingleShot(true);
    TimerRotateCardAfterResize.setInterval(50);
    connect(&TimerRotateCardAfterResize, &QTimer::timeout, this, [this] { RotateImageLayerClip(); });
    SetVisibleImgOnceComponents(false);
}

// Lists the pictures in the collection's index order, passing over layers of other types. The
// pointers are borrowed from the collection.
std::vector<TImageLayer*> TFormWatermark::PictureLayers() const
{
    std::vector<TImageLayer*> out;
    TLayerCollection& layers = ImgViewOne->Layers();
    for (int i = 0; i < layers.Count(); ++i)
        if (auto* l = dynamic_cast<TImageLayer*>(layers.Items(i)))
            out.push_back(l);
    return out;
}

// Finds the record that belongs to a layer's PorNo. Numbers start at 1, so 0 can mean "no
// picture". The pointer leads into MassClipArt and must not be kept across an insertion, which may
// move the records.
DlgWatermark::TRecClipArt* TFormWatermark::ImgOnceRecord(int id)
{
    if (id <= 0)
        return nullptr;
    for (DlgWatermark::TRecClipArt& r : MassClipArt)
        if (r.ID == id)
            return &r;
    return nullptr;
}

// The sliders need a selected picture, while Next needs just one picture on the photo. With two
// pictures and none selected the sliders are off and Next is on.
void TFormWatermark::SetVisibleImgOnceComponents(bool on)
{
    const bool any = !PictureLayers().empty();
    for (QWidget* w : std::initializer_list<QWidget*>{LayerOpacityImgOnce, EditOpacityImgOnce, TrackBarOnce, EditOnce,
                                                     BtnLeft90ImgOnce, BtnRight90ImgOnce})
        w->setEnabled(on && any);
    if (CurrentPage() == 3)
        NextButton->setEnabled(any);
}

void TFormWatermark::BtnImgOneClick()
{
    const TWaterMarkCleaner step = NextStepPreparing(wtmOneImage);
    if (step == wtmcSkip) {
        WaterMarkType = wtmOneImage;
        ShowPage(TabSheetImgOnce);
        SetVisibleImgOnceComponents(FSelection != nullptr);
        return;
    }
    if (step == wtmcClean) {
        ClearLayersAndBitmaps();
        // Both pointers lead to layers of the cleared collection and must not outlive it.
        FSelection = nullptr;
        RBLayer = nullptr;
    }
    SetTempMainImg();
    LastPorNo = 0;
    // Numbering restarts along with the emptied records. Resetting one without the other could
    // give two pictures the same number.
    ID_Clip = 0;
    MassClipArt.clear();
    WaterMarkType = wtmOneImage;
    ImgViewOne->Bitmap() = TmpMainImg;
    ImgViewOne->Changed();
    ShowPage(TabSheetImgOnce);
    FitView(ImgViewOne);
    hip = Diagonal(TmpMainImg.Width(), TmpMainImg.Height());
    if (!Replaying)
        FillClipArts(ClipartList);
    SetVisibleImgOnceComponents(FSelection != nullptr);
}

// Places a picture at the default spot in the middle of the photo. Null means there is no photo,
// no such file or no readable picture.
TImageLayer* TFormWatermark::AddClipartFromClick(const QString& fileName, int)
{
    const TBitmap32& b = ImgViewOne->Bitmap();
    if (b.Empty() || !QFileInfo(fileName).isFile())
        return nullptr;
    QSize size;
    {
        // Loaded just for its size; the block ends before AddClipartAt loads the file again, so
        // this copy is freed by then.
        const TBitmap32 pic = LoadPicture(fileName);
        if (pic.Empty())
            return nullptr;
        size = QSize(pic.Width(), pic.Height());
    }
    return AddClipartAt(fileName, CentredThirdBox(b.Width(), b.Height(), size.width(), size.height()));
}

// Creates the layer and its record together, linked by PorNo, and selects the new picture. The box
// is in pixels of the shown photo.
TImageLayer* TFormWatermark::AddClipartAt(const QString& fileName, const QRectF& box)
{
    TBitmap32 pic = LoadPicture(fileName);
    if (pic.Empty())
        return nullptr;
    auto* layer = new TImageLayer(&ImgViewOne->Layers());
    layer->AutoCrop = false;
    layer->IsClipart = true;
    layer->Scaled = true;
    layer->Cropped = true;
    // The picture is kept unrotated and at its full size. Each later turn or resize is rendered
    // from it, so the quality does not drop step by step.
    layer->ReSourceLittleBitmap = std::make_unique<TBitmap32>(pic);
    // Rounded to whole pixels but never below 1, so a very thin picture still gets a bitmap.
    const int w = std::max(1, int(std::nearbyint(box.width()))), h = std::max(1, int(std::nearbyint(box.height())));
    layer->Bitmap() = RenderClipPicture(pic, w, h, 0);
    layer->SetLocation(ToLayerRect(box));
    // The new layer joins above the selection frame, so the frame is raised again to stay
    // reachable.
    if (RBLayer)
        RBLayer->BringToFront();
    layer->PorNo = ++ID_Clip;
    DlgWatermark::TRecClipArt rec;
    rec.ID = layer->PorNo;
    rec.FileName = fileName;
    rec.RAngle = 0;
    rec.RTransparency = 100;
    rec.SetBox(box);
    // At angle 0 the box on the photo and the unrotated picture have the same size. They part as
    // soon as the picture is turned.
    rec.OldLocationW = rec.OldBitmapW = w;
    rec.OldLocationH = rec.OldBitmapH = h;
    MassClipArt.push_back(rec);
    // The new picture's sizes are the shared ones from now on.
    SetSelection(nullptr);
    // With 0 here the selection below finds no previous record to save into. Otherwise it would
    // write the new picture's sizes into the record of the one selected before.
    LastPorNo = 0;
    OldLocationW = OldBitmapW = w;
    OldLocationH = OldBitmapH = h;
    SetSelection(layer);
    {
        const QSignalBlocker b1(TrackBarOnce), b2(LayerOpacityImgOnce);
        TrackBarOnce->SetPosition(0);
        LayerOpacityImgOnce->SetPosition(100);
        EditOpacityImgOnce->setText(QStringLiteral("100%"));
        EditOnce->setText(QStringLiteral("0°"));
    }
    LastPorNo = layer->PorNo;
    ImgViewOne->Changed();
    SetVisibleImgOnceComponents(true);
    if (isVisible())
        ImgViewOne->setFocus();
    return layer;
}

// Moves the selection frame and the controls to another picture, or hides the frame for null. The
// four shared size fields describe the selected picture, so they are swapped here: saved to the
// last picture's record, then loaded from the new one's.
void TFormWatermark::SetSelection(TImageLayer* layer)
{
    if (layer == FSelection)
        return;
    if (RBLayer) {
        // The frame is detached first, so that moving it to the new picture does not drag the old
        // one along.
        RBLayer->SetChildLayer(nullptr);
        RBLayer->SetVisible(false);
        ImgViewOne->Changed();
    }
    FSelection = layer;
    if (layer) {
        if (!RBLayer) {
            // The frame is made at the first selection and then reused, until a method deletes it
            // and sets the pointer back to null.
            RBLayer = new TVqRubberbandLayer(&ImgViewOne->Layers());
            RBLayer->OnResizing = [this](TRubberbandLayer*, const TLayerRect&, TLayerRect& next, TDragState state,
                                         Qt::KeyboardModifiers) {
                const TBitmap32& b = ImgViewOne->Bitmap();
                // The frame may not grow wider or higher than the photo. On a photo 800 wide a
                // frame from 50 to 1100 is cut to end at 850.
                next.Right = std::min(next.Right, next.Left + b.Width());
                next.Bottom = std::min(next.Bottom, next.Top + b.Height());
                // Just moving the picture leaves its pixels valid, so only a resize starts the
                // timer.
                if (state != TDragState::Move && state != TDragState::None)
                    TimerRotateCardAfterResize.start();
            };
        } else {
            RBLayer->BringToFront();
        }
        RBLayer->MinWidth = RBLayer->MinHeight = 10;
        RBLayer->Options = roProportional;
        RBLayer->SetChildLayer(layer);
        RBLayer->SetVisible(true);
        RBLayer->SetLocation(layer->Location());
        if (DlgWatermark::TRecClipArt* rec = ImgOnceRecord(layer->PorNo)) {
            {
                // FSelection is already the new picture while the shared sizes are still the old
                // one's. An unblocked slider would turn the new picture with the wrong sizes.
                const QSignalBlocker b1(TrackBarOnce), b2(LayerOpacityImgOnce);
                TrackBarOnce->SetPosition(rec->RAngle);
                LayerOpacityImgOnce->SetPosition(rec->RTransparency);
                EditOpacityImgOnce->setText(QString::number(rec->RTransparency) + QStringLiteral("%"));
            }
            // The old sizes have to be saved before the lines below overwrite them.
            if (DlgWatermark::TRecClipArt* last = ImgOnceRecord(LastPorNo)) {
                last->OldLocationW = OldLocationW;
                last->OldLocationH = OldLocationH;
                last->OldBitmapW = OldBitmapW;
                last->OldBitmapH = OldBitmapH;
            }
            rec = ImgOnceRecord(layer->PorNo);  // the vector did not move; the pointer stays valid
            OldLocationW = rec->OldLocationW;
            OldLocationH = rec->OldLocationH;
            OldBitmapW = rec->OldBitmapW;
            OldBitmapH = rec->OldBitmapH;
            LastPorNo = layer->PorNo;
            EditOnce->setText(QString::number(rec->RAngle) + QStringLiteral("°"));
        }
    }
    SetVisibleImgOnceComponents(layer != nullptr);
}

// Stores the new angle in the record, renders the picture again and then corrects its place on the
// photo. Without a selection only the box follows the slider.
void TFormWatermark::TrackBarOnceChange()
{
    {
        const QSignalBlocker b(EditOnce);
        EditOnce->SetValue(TrackBarOnce->Position());
    }
    if (!FSelection)
        return;
    Layer_Angle = TrackBarOnce->Position();
    if (DlgWatermark::TRecClipArt* rec = ImgOnceRecord(FSelection->PorNo))
        rec->RAngle = Layer_Angle;
    RotateImageLayerClip();
    CardAfterRotate();
}

// Renders the selected picture for its present size and angle. The slider calls it directly and
// the resize timer after a pause; both paths end with the layer, the frame, the shared sizes and
// the record in agreement.
void TFormWatermark::RotateImageLayerClip()
{
    // A waiting resize is dealt with by this very call and need not run again.
    TimerRotateCardAfterResize.stop();
    if (!FSelection || !FSelection->ReSourceLittleBitmap || RotateProcessed)
        return;
    RotateProcessed = true;
    // Clears the flag on every way out, including the early return below and an exception. A flag
    // left set would block all later turns.
    auto done = qScopeGuard([this] { RotateProcessed = false; });
    const QRectF old = ToRectF(FSelection->Location());
    // The layer's box encloses the turned picture, so its sides are not the picture's own: 100 by
    // 50 turned by 90 degrees has a box of 50 by 100. The unrotated sides are therefore carried
    // separately and updated from the box's old and new side.
    OldBitmapW = ScaledBitmapSide(old.width(), OldLocationW, OldBitmapW);
    OldBitmapH = ScaledBitmapSide(old.height(), OldLocationH, OldBitmapH);
    TBitmap32 turned = RenderClipPicture(*FSelection->ReSourceLittleBitmap, OldBitmapW, OldBitmapH, TrackBarOnce->Position());
    if (turned.Empty())
        return;
    const QRectF box = RecentredClipBox(old, turned.Width(), turned.Height());
    FSelection->Bitmap() = std::move(turned);
    FSelection->SetLocation(ToLayerRect(box));
    if (RBLayer)
        RBLayer->SetLocation(ToLayerRect(box));
    // The new box becomes the base against which the next resize is measured. Fractions are cut
    // off.
    OldLocationW = int(box.width());
    OldLocationH = int(box.height());
    if (DlgWatermark::TRecClipArt* rec = ImgOnceRecord(FSelection->PorNo)) {
        rec->OldLocationW = OldLocationW;
        rec->OldLocationH = OldLocationH;
        rec->OldBitmapW = OldBitmapW;
        rec->OldBitmapH = OldBitmapH;
    }
    // The bitmap was replaced by a fresh one, so the opacity has to be applied to it again.
    LayerOpacityImgOnceChange();
    ImgViewOne->Changed();
}

void TFormWatermark::CardAfterRotate()
{
    if (!FSelection)
        return;
    const TBitmap32& b = ImgViewOne->Bitmap();
    const QRectF box = ToRectF(FSelection->Location());
    // The leading colons select the free function of the same name, which computes the corrected
    // box; the method only applies it, to picture and frame alike.
    const QRectF fixed = ::CardAfterRotate(box, box.width(), b.Width(), b.Height());
    if (fixed != box) {
        FSelection->SetLocation(ToLayerRect(fixed));
        if (RBLayer)
            RBLayer->SetLocation(ToLayerRect(fixed));
    }
}

// Shows the slider's value, stores it in the record and sets it as the bitmap's master alpha. The
// pixels stay as they are, so the opacity can be raised again without loss.
void TFormWatermark::LayerOpacityImgOnceChange()
{
    {
        const QSignalBlocker b(EditOpacityImgOnce);
        EditOpacityImgOnce->SetValue(LayerOpacityImgOnce->Position());
    }
    if (!FSelection)
        return;
    if (DlgWatermark::TRecClipArt* rec = ImgOnceRecord(FSelection->PorNo)) {
        rec->RTransparency = LayerOpacityImgOnce->Position();
        FSelection->Bitmap().SetMasterAlpha(OpacityToMasterAlpha(rec->RTransparency));
        FSelection->Changed();
        ImgViewOne->Changed();
    }
}

TImageLayer* TFormWatermark::DublicateClipLayer(TImageLayer* src)
{
    if (!src)
        return nullptr;
    const DlgWatermark::TRecClipArt* rec = ImgOnceRecord(src->PorNo);
    // Taken as a copy, since adding the new record below may move the vector and leave the pointer
    // behind.
    const DlgWatermark::TRecClipArt from = rec ? *rec : DlgWatermark::TRecClipArt();
    const TBitmap32& b = ImgViewOne->Bitmap();
    const QRectF box = DuplicateBox(ToRectF(src->Location()), b.Width(), b.Height());
    auto* layer = new TImageLayer(&ImgViewOne->Layers());
    layer->AutoCrop = src->AutoCrop;
    layer->IsClipart = src->IsClipart;
    layer->Scaled = src->Scaled;
    layer->Cropped = src->Cropped;
    if (src->ReSourceLittleBitmap)
        layer->ReSourceLittleBitmap = std::make_unique<TBitmap32>(*src->ReSourceLittleBitmap);
    // The copy takes over the pixels as already turned, and the unrotated original above, so it
    // can be turned further on its own.
    layer->Bitmap() = src->Bitmap();
    layer->SetLocation(ToLayerRect(box));
    layer->PorNo = ++ID_Clip;
    DlgWatermark::TRecClipArt r;
    r.ID = layer->PorNo;
    r.FileName = from.FileName;
    r.RAngle = from.RAngle;
    r.RTransparency = from.RTransparency;
    r.SetBox(box);
    r.OldLocationW = r.OldBitmapW = int(std::nearbyint(box.width()));
    r.OldLocationH = r.OldBitmapH = int(std::nearbyint(box.height()));
    // Unrotated sizes of a turned picture: its own record's, when it has one.
    if (rec) {
        // A zero in the source's record means no size was stored, and the side of the new box is
        // used. Otherwise the window's shared sizes are taken, which describe the selected
        // picture; the menu passes exactly that one as the source.
        r.OldLocationW = from.OldLocationW == 0 ? r.OldLocationW : OldLocationW;
        r.OldLocationH = from.OldLocationH == 0 ? r.OldLocationH : OldLocationH;
        r.OldBitmapW = from.OldBitmapW == 0 ? r.OldBitmapW : OldBitmapW;
        r.OldBitmapH = from.OldBitmapH == 0 ? r.OldBitmapH : OldBitmapH;
    }
    MassClipArt.push_back(r);
    // The shared sizes pass to the copy here, and the frame is raised above the new layer.
    SetSelection(layer);
    ImgViewOne->Changed();
    return layer;
}

void TFormWatermark::mnReorder(int tag)
{
    if (!FSelection)
        return;
    TLayerCollection& layers = ImgViewOne->Layers();
    const int index = layers.IndexOf(FSelection);
    // The same test that enables the menu entries, so an impossible move is refused here too.
    if (!ReorderEnabled(index, layers.Count(), tag))
        return;
    FSelection->SetIndex(ReorderIndex(index, layers.Count(), tag));
    // The picture may have been moved above the frame, which has to stay on top.
    if (RBLayer)
        RBLayer->BringToFront();
    ImgViewOne->Changed();
}

void TFormWatermark::LayerPopupPopup()
{
    TLayerCollection& layers = ImgViewOne->Layers();
    // Without a selection the index is -1, which is what the reorder tests then receive.
    const int index = FSelection ? layers.IndexOf(FSelection) : -1;
    N46->setEnabled(ReorderEnabled(index, layers.Count(), 1));
    N49->setEnabled(ReorderEnabled(index, layers.Count(), 3));
    N47->setEnabled(ReorderEnabled(index, layers.Count(), 2));
    N50->setEnabled(ReorderEnabled(index, layers.Count(), 4));
    N53->setEnabled(FSelection != nullptr);
    DudlicateClipMI->setEnabled(FSelection != nullptr);
}

void TFormWatermark::N53Click()
{
    if (!FSelection)
        return;
    if (MessageBox(this, QStringLiteral("Удалить выделенный слой?"), kAttention, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    TImageLayer* gone = FSelection;
    // Deselecting first detaches the frame from the picture, so neither it nor FSelection points
    // to a deleted layer.
    SetSelection(nullptr);
    // The shared sizes no longer belong to anyone and must not be saved into the deleted picture's
    // record. That record stays in MassClipArt, but ButtonClipArtOKClick goes by the layers and
    // ignores it.
    LastPorNo = 0;
    ImgViewOne->Layers().Delete(gone);
    if (RBLayer) {
        ImgViewOne->Layers().Delete(RBLayer);
        RBLayer = nullptr;
    }
    ImgViewOne->Changed();
    // Called again although SetSelection did so, because the picture was still in the collection
    // then. Next now goes off if it was the last one.
    SetVisibleImgOnceComponents(false);
}

// Draws the placed pictures into the photo for good. It turns the layers into records in full-size
// coordinates, applies them to a copy of the main photo, shows the result and keeps the records in
// place of the layers.
void TFormWatermark::ButtonClipArtOKClick()
{
    // The shared rotation sizes belong to the selected picture.
    if (DlgWatermark::TRecClipArt* last = ImgOnceRecord(LastPorNo)) {
        last->OldLocationW = OldLocationW;
        last->OldLocationH = OldLocationH;
        last->OldBitmapW = OldBitmapW;
        last->OldBitmapH = OldBitmapH;
    }
    TimerRotateCardAfterResize.stop();
    SetSelection(nullptr);
    TBitmap32 photo = m_main ? m_main->ImgView->Bitmap() : ImgViewOne->Bitmap();
    // The width ratio serves both axes. With a photo 4000 wide shown at 1000 the factor is 4, so a
    // box at 100, 50 of 200 by 100 becomes one at 400, 200 of 800 by 400.
    const double f = ImgViewOne->Bitmap().Width() > 0 ? double(photo.Width()) / ImgViewOne->Bitmap().Width() : 1.0;
    // Each picture as the recorder stores it: its shown box scaled to the
    // full-size photo, in the stored numbers' precision. The photo is made
    // from exactly these records, as a replay of the step makes it.
    std::vector<DlgWatermark::TRecClipArt> recorded;
    std::vector<TBitmap32> pictures;
    for (TImageLayer* l : PictureLayers()) {
        // A layer without a number or without its original picture cannot be recorded and is left
        // out.
        if (l->PorNo == -1 || !l->ReSourceLittleBitmap)
            continue;
        const DlgWatermark::TRecClipArt* rec = ImgOnceRecord(l->PorNo);
        DlgWatermark::TRecClipArt out;
        out.ID = l->PorNo;
        out.FileName = rec ? rec->FileName : QString();
        out.RAngle = rec ? rec->RAngle : 0;
        out.RTransparency = rec ? rec->RTransparency : 100;
        const QRectF shown = ToRectF(l->Location());
        out.SetBox(QRectF(shown.topLeft() * f, shown.size() * f));
        // Both vectors grow together, so record and picture share an index, which the drawing
        // depends on.
        recorded.push_back(StoredClipRecord(out));
        pictures.push_back(*l->ReSourceLittleBitmap);
    }
    ApplyClipRecords(photo, recorded, pictures);
    ImgViewOne->Layers().Clear();
    // The cleared collection held both layers, so the pointers are dropped with it.
    FSelection = nullptr;
    RBLayer = nullptr;
    ImgViewOne->Bitmap() = std::move(photo);
    ImgViewOne->Changed();
    // From here on the records hold boxes on the full-size photo, no longer on the shown one.
    MassClipArt = std::move(recorded);
}

// Draws recorded pictures straight onto the view's photo without creating layers. Returns false,
// with photo, layers and records unchanged, if none of the files could be loaded.
bool TFormWatermark::ReplayClipArts(const std::vector<DlgWatermark::TRecClipArt>& records)
{
    std::vector<DlgWatermark::TRecClipArt> used;
    std::vector<TBitmap32> pictures;
    for (const DlgWatermark::TRecClipArt& r : records) {
        TBitmap32 pic = LoadPicture(r.FileName);
        // A record whose picture is missing is skipped as a whole, which keeps the records and
        // pictures in step.
        if (pic.Empty())
            continue;
        used.push_back(r);
        pictures.push_back(std::move(pic));
    }
    if (used.empty())
        return false;
    TBitmap32 photo = ImgViewOne->Bitmap();
    ApplyClipRecords(photo, used, pictures);
    ImgViewOne->Layers().Clear();
    FSelection = nullptr;
    RBLayer = nullptr;
    ImgViewOne->Bitmap() = std::move(photo);
    ImgViewOne->Changed();
    // Only the records actually drawn are kept, so the list matches what is on the photo.
    MassClipArt = std::move(used);
    return true;
}
