#include "compositions/backgrounds/BackgroundOps.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/filters/TileImage.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/lang/QovLocalization.h"
#include "text/render/Gradient.h"

namespace {

int RoundEven(double v) { return int(std::nearbyint(v)); }

// dst row = src row blended at master alpha m, exactly as BlendOver does it,
// without a branch per pixel.
void BlendRow(const TColor32* __restrict s, TColor32* __restrict d, int n, uint32_t m)
{
    for (int i = 0; i < n; ++i) {
        const uint32_t f = s[i], b = d[i];
        const uint32_t fa = ((f >> 24) * m + 127) / 255;
        const uint32_t ia = 255 - fa;
        const uint32_t r = (((f >> 16) & 0xFF) * fa + ((b >> 16) & 0xFF) * ia + 127) / 255;
        const uint32_t g = (((f >> 8) & 0xFF) * fa + ((b >> 8) & 0xFF) * ia + 127) / 255;
        const uint32_t bl = ((f & 0xFF) * fa + (b & 0xFF) * ia + 127) / 255;
        const uint32_t a = fa + ((b >> 24) * ia + 127) / 255;
        d[i] = (a << 24) | (r << 16) | (g << 8) | bl;
    }
}

// Draws the page-sized part of src starting at (sx, sy) over the page:
// copied, or blended at alpha.
void DrawPart(const TBitmap32& src, int sx, int sy, TBitmap32& page, uint8_t alpha)
{
    const int W = page.Width();
    const int w = std::min(W, src.Width() - sx);
    const int h = std::min(page.Height(), src.Height() - sy);
    if (w <= 0 || h <= 0)
        return;
    TColor32* const out = page.Bits();
    const TColor32* const in = src.ConstBits();
    const size_t sw = size_t(src.Width());
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* s = in + size_t(sy + y) * sw + size_t(sx);
            TColor32* d = out + size_t(y) * size_t(W);
            if (alpha == 255)
                std::memcpy(d, s, size_t(w) * sizeof(TColor32));
            else
                BlendRow(s, d, w, alpha);
        }
    });
}

// A cover more than four times the page, or wider or taller than any picture
// may be, is not made whole.
bool CoverTooLarge(const QSize& cover, int W, int H)
{
    return qint64(cover.width()) * cover.height() > 4 * qint64(W) * H || cover.width() > kMaxImageSide ||
           cover.height() > kMaxImageSide;
}

}  // namespace

// ---- Gradients ----------------------------------------------------------------

int GradientListStyle(TGradientKind kind, int index)
{
    if (index < 0 || index >= kGradientListCount)
        index = 0;
    // The 3D composition's and the collage's lists name their first entry
    // "Диагональный двусторонний"; only the calendar's is "Без градиента".
    if (index == 0)
        return kind == TGradientKind::Calendar ? -1 : int(gsDiagonalRB);
    return index - 1;
}

void GradFull(TBitmap32& page, TGradientKind kind, int index, TColor32 begin, TColor32 end)
{
    if (page.Empty())
        return;
    const int style = GradientListStyle(kind, index);
    if (style < 0) {
        // "Без градиента": the custom style has no pattern of its own, so the
        // page is a flat fill of the begin colour.
        page.Clear(begin | 0xFF000000u);
        return;
    }
    TGR32_Gradient gradient;
    gradient.SetStyle(TGR32_GradientStyle(style));
    gradient.SetColor1(begin);
    gradient.SetColor2(end);
    gradient.SetShift(0);
    gradient.SetRotation(0);
    gradient.Draw(page, page.BoundsRect());
}

// ---- Pictures over the page -------------------------------------------------------

bool BackgroundStretches(bool stretchAsked, int pageW, int pageH, int backW, int backH)
{
    if (stretchAsked || pageH <= 0 || backH <= 0)
        return true;
    return std::fabs(double(pageW) / pageH - double(backW) / backH) <= kStretchRatioSlack;
}

QSize CoverSize(int pageW, int pageH, int backW, int backH)
{
    if (pageH <= 0 || backH <= 0 || backW <= 0)
        return QSize(pageW, pageH);
    const double p = double(pageW) / pageH, b = double(backW) / backH;
    if (p <= b)
        return QSize(RoundEven(pageH * b), pageH);
    return QSize(pageW, RoundEven(pageW / b));
}

void FitBackground(const TBitmap32& back, TBitmap32& page, const TBackgroundPlacement& placement)
{
    if (back.Empty() || page.Empty())
        return;
    const int W = page.Width(), H = page.Height();
    TBitmap32 scaled;
    int c = 0, d = 0;
    if (BackgroundStretches(placement.Stretch, W, H, back.Width(), back.Height())) {
        ResizeBitmap32(back, scaled, W, H, TDraftResampler());
    } else {
        const QSize cover = CoverSize(W, H, back.Width(), back.Height());
        c = RoundEven(std::abs(cover.width() - W) / 2.0);
        d = RoundEven(std::abs(cover.height() - H) / 2.0);
        if (CoverTooLarge(cover, W, H)) {
            // A picture of extreme proportions would need a huge scaled copy:
            // only the part of it that lands on the page is scaled instead.
            const double fx = double(back.Width()) / cover.width(), fy = double(back.Height()) / cover.height();
            const int x0 = std::clamp(int(std::floor(c * fx)), 0, back.Width() - 1);
            const int y0 = std::clamp(int(std::floor(d * fy)), 0, back.Height() - 1);
            const int x1 = std::clamp(int(std::ceil((c + W) * fx)), x0 + 1, back.Width());
            const int y1 = std::clamp(int(std::ceil((d + H) * fy)), y0 + 1, back.Height());
            TBitmap32 part(x1 - x0, y1 - y0);
            back.DrawTo(part, 0, 0, QRect(x0, y0, x1 - x0, y1 - y0));
            ResizeBitmap32(part, scaled, W, H, TDraftResampler());
            c = d = 0;
        } else {
            ResizeBitmap32(back, scaled, cover.width(), cover.height(), TDraftResampler());
        }
    }
    // The cut is the page's size exactly, so it lands one to one on the whole
    // page (no last row or column left over from the old picture).
    DrawPart(scaled, c, d, page, placement.Alpha);
}

QString BackgroundFileError(const QString& fileName)
{
    QString text = LangText(QStringLiteral("MSG_FILE_NOT_OPEN"));
    if (text.isEmpty())
        text = QStringLiteral("Невозможно открыть файл.");
    return text + QLatin1Char('\n') + QDir::toNativeSeparators(fileName);
}

bool LoadBackgroundPicture(const QString& fileName, TBitmap32& out, QString* error)
{
    TBitmap32 picture;
    QString reason;
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile() ||
        !LoadImageFile32(fileName, picture, nullptr, &reason, TImageLoadOptions{}) || picture.Empty()) {
        if (error)
            *error = BackgroundFileError(fileName);
        return false;
    }
    out = std::move(picture);
    return true;
}

bool BackFromFile(TBitmap32& page, const QString& fileName, bool stretch, bool matte, QString* error)
{
    TBitmap32 back;
    if (!LoadBackgroundPicture(fileName, back, error))
        return false;
    if (matte)
        page.Clear(clWhite32);
    FitBackground(back, page, {stretch, matte ? kPaleAlpha : uint8_t(255)});
    return true;
}

bool PaintCatalogueBackground(TBitmap32& page, const TCatalogueBackground& background, QString* error)
{
    TBitmap32 back, paper;
    if (!LoadBackgroundPicture(background.FileName, back, error))
        return false;
    if (background.Texture && !LoadBackgroundPicture(background.TextureFile, paper, error))
        return false;
    uint8_t alpha = 255;
    if (background.Pale) {
        // Over opaque white, so the pale page stays opaque.
        page.Clear(clWhite32);
        alpha = kPaleAlpha;
    }
    if (background.Texture) {
        TileImageBT(paper, page);
        alpha = kTextureAlpha;
    }
    FitBackground(back, page, {!background.Crop, alpha});
    return true;
}

// ---- The page's background choice ---------------------------------------------------

bool SetBitBack(TBitmap32& page, const TBackgroundChoice& choice, QString* error)
{
    switch (choice.Kind) {
    case TBackgroundKind::None:
        return true;
    case TBackgroundKind::Solid:
        page.Clear(choice.Color | 0xFF000000u);
        return true;
    case TBackgroundKind::Gradient:
        GradFull(page, choice.GradientKind, choice.GradientIndex, choice.GradientBegin, choice.GradientEnd);
        return true;
    case TBackgroundKind::Catalogue:
        return PaintCatalogueBackground(page, choice.Catalogue, error);
    case TBackgroundKind::File:
        return BackFromFile(page, choice.FileName, choice.FileStretch, choice.FileMatte, error);
    }
    return true;
}

// ---- Picture lists --------------------------------------------------------------------

QStringList ListBackgroundPictures(const QString& folder)
{
    QStringList out;
    if (folder.isEmpty())
        return out;
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : entries) {
        if (!info.isFile())
            continue;
        const QString name = info.fileName();
        if (!IsOpenableImageName(name) || ImageFormatFromName(name) == TImageFileFormat::CameraRaw)
            continue;
        out << info.absoluteFilePath();
    }
    return out;
}
