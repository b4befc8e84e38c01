#include "compositions/collage/CollageOps.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "corrections/filters/FilterOps.h"
#include "platform/gr32/AffineTransform.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// Halves go to the even neighbour (the default rounding mode).
int Round(double x) { return int(std::nearbyint(x)); }

struct TPresetRow {
    const char* caption;
    int canvas, photo;
    bool randPos;
    int posAmp;  // 0: unchanged
    bool randAngle;
    int angleAmp;  // 0: unchanged
};

constexpr TPresetRow kPresets[kCollagePresetCount] = {
    {"Стандартный коллаж", 20, 20, false, 0, false, 0},
    {"Широкие поля", 30, 80, false, 0, false, 0},
    {"Минимальные поля", 5, 5, false, 0, false, 0},
    {"Разбросанный коллаж", 20, 20, true, 25, false, 0},
    {"Случайный коллаж", 20, 20, true, 25, true, 25},
    {"Коллаж \"полный хаос\" ", 1, 20, true, 45, true, 50},
};

struct TSheetRow {
    const char* caption;
    int shortSide, longSide;
};

constexpr TSheetRow kSheets[kSheetFormatCount] = {
    {"Лист A4 (210 x 297 мм)", 2480, 3508}, {"Лист B5 (176 x 250 мм)", 2079, 2953},
    {"Фото 9 x 13 см", 1063, 1535},         {"Фото 10 x 15 см", 1181, 1772},
    {"Фото 15 x 21 см", 1772, 2480},        {"Фото 20 x 30 см", 2362, 3543},
    {"1920 x 1200 точек", 1200, 1920},      {"1680 x 1050 точек", 1050, 1680},
    {"1600 x 1200 точек", 1200, 1600},      {"1280 x 1024 точек", 1024, 1280},
    {"1280 x 800 точек", 800, 1280},        {"1024 x 768 точек", 768, 1024},
    {"800 x 600 точек", 600, 800},          {"640 x 480 точек", 480, 640},
};

}  // namespace

// ---- Settings ---------------------------------------------------------------------------

QString CollagePresetCaption(int index)
{
    if (index < 0 || index >= kCollagePresetCount)
        return QString();
    return QString::fromUtf8(kPresets[index].caption);
}

void ApplyCollagePreset(int index, TCollageSettings& s)
{
    if (index < 0 || index >= kCollagePresetCount)
        return;
    const TPresetRow& p = kPresets[index];
    s.CanvasPole = p.canvas;
    s.PhotoPole = p.photo;
    s.RandPos = p.randPos;
    if (p.posAmp > 0)
        s.PosAmp = p.posAmp;
    s.RandAngle = p.randAngle;
    if (p.angleAmp > 0)
        s.AngleAmp = p.angleAmp;
}

QString CollageShapeFile(int layForm)
{
    switch (layForm) {
    case 1: return QStringLiteral("Masks/MSM01.jpg");
    case 2: return QStringLiteral("Masks/MSM02.jpg");
    case 3: return QStringLiteral("Masks/Mask17.png");
    default: return QString();
    }
}

int ClampEditText(const QString& text, int min, int max)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v >= max)
        return max;
    if (v <= min)
        return min;
    return int(v);
}

// ---- Random source ------------------------------------------------------------------------

TTwisterRandom::TTwisterRandom() { Randomize(); }

TTwisterRandom::TTwisterRandom(unsigned seed) : m_gen(seed), m_fixed(true) {}

int TTwisterRandom::Random(int n)
{
    if (n <= 0)
        return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(m_gen);
}

void TTwisterRandom::Randomize()
{
    if (m_fixed)
        return;
    m_gen.seed(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
}

// ---- Layout ------------------------------------------------------------------------------

TCollageGrid CollageGrid(int W, int H, int N, const TCollageSettings& s)
{
    TCollageGrid g;
    g.N = N;
    double k = s.CanvasPole / 1000.0;
    if (s.RandPos)
        k += s.PosAmp / 1000.0;
    if (s.RandAngle)
        k += s.AngleAmp / 2000.0;
    g.m = Round(W * k);
    const double root = std::sqrt(double(std::max(N, 0)));
    g.n = int(root);
    if (root > g.n)
        ++g.n;
    if (g.n <= 0)
        return g;
    g.cw = Round((W - 2.0 * g.m) / g.n);
    g.ch = Round((H - 2.0 * g.m) / g.n);
    g.g = Round(s.PhotoPole / 1000.0 * g.cw);
    return g;
}

QSize CollageCropSize(int w, int h, int cw, int ch)
{
    if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0)
        return QSize(w, h);
    const double rp = double(w) / h, rc = double(cw) / ch;
    if (std::fabs(rp - rc) <= 0.2)
        return QSize(w, h);
    if (rp >= rc)
        return QSize(std::max(1, Round(h * rc)), h);
    return QSize(w, std::max(1, Round(w / rc)));
}

void CropToCell(TBitmap32& photo, int cw, int ch)
{
    const QSize size = CollageCropSize(photo.Width(), photo.Height(), cw, ch);
    if (size == QSize(photo.Width(), photo.Height()))
        return;
    const int left = Round(std::abs(size.width() - photo.Width()) / 2.0);
    const int top = Round(std::abs(size.height() - photo.Height()) / 2.0);
    TBitmap32 cut;
    cut.SetSizeUninitialized(size.width(), size.height());
    const TColor32* src = photo.ConstBits();
    TColor32* dst = cut.Bits();
    const int sw = photo.Width(), nw = size.width();
    qv::ParallelFor(size.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::copy_n(src + size_t(top + y) * size_t(sw) + size_t(left), size_t(nw), dst + size_t(y) * size_t(nw));
    });
    cut.SetDrawMode(TDrawMode::dmBlend);
    photo = std::move(cut);
}

int CollageShift(const TCollageSettings& s, int cw, TCollageRandom& random)
{
    if (!s.RandPos)
        return 0;
    const int a = Round(s.PosAmp / 100.0 * cw);
    return a - random.Random(2 * a);
}

int CollageTilt(int angleAmp, TCollageRandom& random) { return angleAmp - random.Random(2 * angleAmp); }

TCollageRect CollageCellLocation(const TCollageGrid& grid, int i, int s)
{
    TCollageRect r;
    if (grid.n <= 0)
        return r;
    const int row = i / grid.n, col = i - row * grid.n;
    r.Left = col * grid.cw + grid.m + grid.g + s;
    r.Top = row * grid.ch + grid.m + grid.g + s;
    r.Right = col * grid.cw + grid.m + grid.cw - grid.g + s;
    r.Bottom = row * grid.ch + grid.m + grid.ch - grid.g + s;
    return r;
}

bool AddSingleLayer(const QString& fileName, int sheetW, int sheetH, double centreX, double centreY,
                    TCollageLayer& layer, QString* error, int requestW, int requestH)
{
    (void)sheetW;
    layer = TCollageLayer();
    layer.FileName = fileName;
    // Only regular files are read (no devices or pipes behind a picture name).
    if (!QFileInfo(fileName).isFile()) {
        if (error)
            *error = QStringLiteral("File not found");
        return false;
    }
    QString why;
    LoadPictureToBitmap32(&layer.Bitmap, fileName, requestW, requestH, true, false, why);
    if (!why.isEmpty() || layer.Bitmap.Empty()) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("Empty picture") : why;
        layer.Bitmap = TBitmap32();
        return false;
    }
    layer.Bitmap.SetDrawMode(TDrawMode::dmBlend);
    double w = layer.Bitmap.Width(), h = layer.Bitmap.Height();
    if (sheetH > 0 && h > sheetH) {
        const double nh = Round(0.9 * sheetH);
        w = Round(w * nh / h);
        h = nh;
    }
    layer.Location.Left = centreX - w / 2;
    layer.Location.Top = centreY - h / 2;
    layer.Location.Right = layer.Location.Left + w;
    layer.Location.Bottom = layer.Location.Top + h;
    return true;
}

void FreeRotateLayer(TCollageLayer& layer, double alpha)
{
    TBitmap32& src = layer.Bitmap;
    const int w = src.Width(), h = src.Height();
    if (w <= 0 || h <= 0)
        return;
    const double rad = alpha * 3.14159265358979 / 180;
    const double c = std::cos(rad), s = std::sin(rad);
    const double turnedW = std::fabs(c * w) + std::fabs(s * h);
    const double turnedH = std::fabs(s * w) + std::fabs(c * h);

    // The alpha becomes the turned picture's mask: its outer two rows and
    // columns are cleared so the turned edge fades over two pixels. Colours
    // and alpha are then turned in one pass; with every channel sampled on
    // its own this gives the same pixels as turning the opaque picture and
    // its grey mask separately.
    TColor32* bits = src.Bits();
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* row = bits + size_t(y) * size_t(w);
            if (y < 2 || y >= h - 2) {
                for (int x = 0; x < w; ++x)
                    row[x] &= 0x00FFFFFFu;
                continue;
            }
            for (int x = 0; x < std::min(2, w); ++x)
                row[x] &= 0x00FFFFFFu;
            for (int x = std::max(2, w - 2); x < w; ++x)
                row[x] &= 0x00FFFFFFu;
        }
    });
    src.SetDrawMode(TDrawMode::dmOpaque);

    TAffineTransformation t;
    t.Translate(-w / 2.0, -h / 2.0);
    t.Rotate(alpha);
    t.Translate(turnedW / 2, turnedH / 2);
    TBitmap32 turned(std::max(1, Round(turnedW)), std::max(1, Round(turnedH)));  // transparent
    Transform(turned, src, t, TLinearResampler());
    turned.SetDrawMode(TDrawMode::dmBlend);
    layer.Bitmap = std::move(turned);

    // The centre stays where it was, whichever way the box grew.
    const double cx = (layer.Location.Left + layer.Location.Right) / 2;
    const double cy = (layer.Location.Top + layer.Location.Bottom) / 2;
    const double lw = layer.Location.Width(), lh = layer.Location.Height();
    // The location grows with the bitmap in its own scale.
    const double newW = w > 0 ? lw * turnedW / w : turnedW;
    const double newH = h > 0 ? lh * turnedH / h : turnedH;
    layer.Location.Left = cx - newW / 2;
    layer.Location.Top = cy - newH / 2;
    layer.Location.Right = layer.Location.Left + newW;
    layer.Location.Bottom = layer.Location.Top + newH;
}

void FitLayerToLocation(TCollageLayer& layer)
{
    TCollageRect& r = layer.Location;
    r.Left = Round(r.Left);
    r.Top = Round(r.Top);
    r.Right = Round(r.Right);
    r.Bottom = Round(r.Bottom);
    const int w = std::max(1, int(r.Width())), h = std::max(1, int(r.Height()));
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
    if (layer.Bitmap.Width() == w && layer.Bitmap.Height() == h)
        return;
    TBitmap32 resized;
    ResizeBitmap32Alpha(layer.Bitmap, resized, w, h, TKernelResampler());
    resized.SetDrawMode(TDrawMode::dmBlend);
    layer.Bitmap = std::move(resized);
}

namespace {

// One pass over the list on the given grid: every photo that can be read
// takes the next slot.
TCollageResult LayOutPhotos(int W, int H, const TCollageGrid& grid, const QStringList& photos,
                            const TCollageSettings& settings, const TBitmap32& shape, TCollageRandom& random,
                            const std::function<void(int)>& progress)
{
    TCollageResult result;
    random.Randomize();
    int slot = 0;
    for (int i = 0; i < photos.size(); ++i) {
        TCollageLayer layer;
        QString error;
        bool read = false;
        try {
            // A JPEG decodes reduced, never below its cell whichever way
            // its orientation turns it.
            const int request = std::max({1, grid.cw, grid.ch});
            read = AddSingleLayer(photos[i], W, H, W / 2.0, H / 2.0, layer, &error, request, request);
            if (read) {
                CropToCell(layer.Bitmap, grid.cw, grid.ch);
                if (!shape.Empty()) {
                    TBitmap32 mask = shape;
                    Masking(mask, layer.Bitmap);
                }
                layer.Location = CollageCellLocation(grid, slot, CollageShift(settings, grid.cw, random));
                FitLayerToLocation(layer);
            }
        } catch (const std::bad_alloc&) {
            read = false;
            error = QStringLiteral("Not enough memory");
        }
        if (read) {
            result.Layers.push_back(std::move(layer));
            ++slot;
        } else {
            result.Failed << photos[i];
            result.FailReasons << error;
        }
        if (progress)
            progress(i + 1);
    }
    return result;
}

}  // namespace

TCollageResult FullAutoCollage(int W, int H, const QStringList& photos, const TCollageSettings& settings,
                               const TBitmap32& shape, TCollageRandom& random, const std::function<void(int)>& progress)
{
    const TCollageGrid grid = CollageGrid(W, H, int(photos.size()), settings);
    if (grid.n <= 0 || W <= 0 || H <= 0)
        return {};
    TCollageResult result = LayOutPhotos(W, H, grid, photos, settings, shape, random, progress);
    // The grid is sized for the photos that were read: when some could not
    // be, the readable ones are laid out again on their own, smaller grid
    // (decoded anew for its larger cells) instead of leaving cells empty.
    const TCollageGrid readGrid = CollageGrid(W, H, int(result.Layers.size()), settings);
    if (!result.Failed.isEmpty() && readGrid.n > 0 && readGrid.n != grid.n) {
        QStringList readable;
        for (const QString& photo : photos)
            if (!result.Failed.contains(photo))
                readable << photo;
        TCollageResult again = LayOutPhotos(W, H, readGrid, readable, settings, shape, random, {});
        again.Failed = result.Failed + again.Failed;
        again.FailReasons = result.FailReasons + again.FailReasons;
        result = std::move(again);
    }
    if (settings.RandAngle && result.Layers.size() > 1) {
        random.Randomize();
        // The first photo, top left, stays upright.
        for (size_t i = 1; i < result.Layers.size(); ++i)
            FreeRotateLayer(result.Layers[i], CollageTilt(settings.AngleAmp, random));
    }
    return result;
}

void FlattenCollage(TBitmap32& sheet, const std::vector<TCollageLayer>& layers)
{
    if (sheet.Empty())
        return;
    TColor32* dst = sheet.Bits();
    const int sw = sheet.Width(), sh = sheet.Height();
    for (const TCollageLayer& layer : layers) {
        const TBitmap32& b = layer.Bitmap;
        if (b.Empty())
            continue;
        const int x = Round(layer.Location.Left), y = Round(layer.Location.Top);
        const int x0 = std::max(0, x), y0 = std::max(0, y);
        const int x1 = std::min(sw, x + b.Width()), y1 = std::min(sh, y + b.Height());
        if (x1 <= x0 || y1 <= y0)
            continue;
        const bool blend = b.DrawMode() == TDrawMode::dmBlend;
        const uint8_t master = b.MasterAlpha();
        qv::ParallelFor(y1 - y0, [&](int r0, int r1) {
            for (int yy = y0 + r0; yy < y0 + r1; ++yy) {
                const TColor32* s = b.ScanLine(yy - y) + (x0 - x);
                TColor32* d = dst + size_t(yy) * size_t(sw) + x0;
                if (!blend) {
                    std::copy_n(s, size_t(x1 - x0), d);
                    continue;
                }
                for (int i = 0; i < x1 - x0; ++i)
                    d[i] = BlendOver(s[i], d[i], master);
            }
        });
    }
}

// ---- The window's advice and sheets ---------------------------------------------------------

TCollageAdvice EstCollage(int n)
{
    TCollageAdvice advice;
    if (n < 4) {
        advice.Text = QStringLiteral("Слишком мало фотографий. Добавьте ещё несколько файлов.");
        return advice;
    }
    int a = int(std::sqrt(double(n)));
    while ((a + 1) * (a + 1) <= n)
        ++a;
    while (a * a > n)
        --a;
    if (a * a == n) {
        advice.Text = QStringLiteral("Вы добавили оптимальное число фотографий. Можно создавать коллаж.");
        advice.Bold = true;
        return advice;
    }
    const int b = n - a * a, c = (a + 1) * (a + 1) - n;
    if (c <= b)
        advice.Text = QStringLiteral("Для законченной композиции следует ДОБАВИТЬ %1 ФОТО (или удалить %2 фото)")
                          .arg(c)
                          .arg(b);
    else
        advice.Text = QStringLiteral("Для законченной композиции следует УДАЛИТЬ %1 ФОТО (или добавить %2 фото)")
                          .arg(b)
                          .arg(c);
    return advice;
}

QString SheetFormatCaption(int index)
{
    if (index < 0 || index >= kSheetFormatCount)
        return QString();
    return QString::fromUtf8(kSheets[index].caption);
}

QSize SheetFormatSize(int index, bool portrait)
{
    if (index < 0 || index >= kSheetFormatCount)
        return QSize(0, 0);
    const TSheetRow& r = kSheets[index];
    return portrait ? QSize(r.shortSide, r.longSide) : QSize(r.longSide, r.shortSide);
}

QString CollagePhotoCountText(int count)
{
    if (count <= 0)
        return QStringLiteral("Фото не выбраны");
    return QStringLiteral("Выбрано %1 фото").arg(count);
}
