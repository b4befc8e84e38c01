// The one-click effects' table and what each row asks of the routines
// (through a recording set of routines), and the displacement effects on
// the generated maps.
#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <string>
#include <vector>

#include "effects/filters/Emboss.h"
#include "effects/oneclick/OneClickEffects.h"
#include "platform/gr32/TBitmap32.h"
#include "shell/userdata/UserDataPath.h"
#include "support/TestEnv.h"

namespace {

// Records every routine call with its arguments, changing no pixel.
class TRecordingOps final : public TOneClickOps {
public:
    std::vector<std::string> calls;
    const TBitmap32* lastSource = nullptr;

    void Emboss(TBitmap32&, TEmbossFilter& f) override
    {
        calls.push_back(Text("Emboss %g %g %d %s %d", f.FAzimuth, f.FElevation, f.FDepth,
                             f.FEmbossP == TFunctionMode::fmBumpmap ? "bump" : "emboss", int(f.FChannel)));
    }
    TEffectResult Watercolour(TBitmap32&, int iterations) override
    {
        calls.push_back(Text("Watercolour %d", iterations));
        return {};
    }
    void HueSatLight(const TBitmap32&, TBitmap32&, int h, int s, int l) override
    {
        calls.push_back(Text("HueSatLight %d %d %d", h, s, l));
    }
    TEffectResult LoadMap(const QString& path, TBitmap32& map) override
    {
        calls.push_back("LoadMap " + path.toStdString());
        map.SetSize(2, 2);
        return {};
    }
    void Displace(TBitmap32& p, const TBitmap32& map, double a, double period) override
    {
        calls.push_back(Text("Displace %g %g %s", a, period,
                             map.Width() == p.Width() && map.Height() == p.Height() ? "tiled" : "wrong size"));
    }
    void Spread(TBitmap32&, int radius) override { calls.push_back(Text("Spread %d", radius)); }
    void Tunnel(TBitmap32&, int num, int blur, int spec) override
    {
        calls.push_back(Text("Tunnel %d %d %d", num, blur, spec));
    }
    void Bloat(TBitmap32&, float power) override { calls.push_back(Text("Bloat %g", double(power))); }
    void ShadowsHighlights(const TBitmap32& src, TBitmap32&, const TParams& t) override
    {
        lastSource = &src;
        calls.push_back(Text("HDR %d %d %d %d %d %d %d", t.Highlights, t.Shadows, t.Slevels, t.Hsaturation,
                             t.Ssaturation, t.Compression, t.Radius));
    }
    void AutoLevels(TBitmap32&) override { calls.push_back("AutoLevels"); }
    void AutoContrast(TBitmap32&) override { calls.push_back("AutoContrast"); }

private:
    template <typename... A>
    static std::string Text(const char* format, A... args)
    {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, format, args...);
        return buffer;
    }
};

struct TRowCase {
    int n;
    const char* group;
    const char* word;
    bool wait;
    std::vector<std::string> calls;
};

TBitmap32 Gradient(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 7 + y), uint8_t(y * 5 + x * 2), uint8_t((x * y) & 0xFF)));
    return b;
}

}  // namespace

TEST(OneClickEffects, EveryNumberMapsToItsGroupWordWaitAndRoutines)
{
    const char* art = "Эффекты художественные";
    const std::vector<TRowCase> cases = {
        {173, art, "Барельеф", false, {"Emboss 30 45 20 emboss 0", "AutoContrast"}},
        {178, art, "Цветной барельеф", false, {"Emboss 30 45 20 bump 0", "AutoContrast"}},
        {175, art, "Акварель", true, {"Watercolour 3", "HueSatLight 0 150 0"}},
        {174, art, "Мокрое стекло", true, {"LoadMap Data/Plasma/903.bmp", "Displace 0.03 10 tiled"}},
        {176, art, "Эффект ряби", true, {"LoadMap Data/Plasma/901.bmp", "Displace 0.03 10 tiled"}},
        {180, art, "Изморозь", true, {"LoadMap Data/Plasma/502.jpg", "Displace 0.03 10 tiled"}},
        {177, nullptr, nullptr, false, {"Spread 8"}},
        {184, "Эффекты тоннеля", "Тоннель обычный", true, {"Tunnel 10 0 0"}},
        {187, "Эффекты тоннеля", "Тоннель глубокий", true, {"Tunnel 15 3 0"}},
        {185, "Эффекты тоннеля", "Пирамида", true, {"Tunnel 9 1 0"}},
        {193, "Эффекты оптики", "Отдаление", false, {"Bloat -0.12"}},
        {194, "Эффекты оптики", "Приближение", false, {"Bloat 0.11"}},
        {195, "Эффекты оптики", "Линза", false, {"Bloat 10"}},
        {197, "Эффекты оптики", "Отдаление сильное", false, {"Bloat -0.21"}},
        {199, "Эффекты оптики", "Приближение сильное", false, {"Bloat 0.2"}},
        {216, "HDR", "Максимальная детализация HDR", true, {"HDR 190 190 95 50 80 30 100", "AutoLevels"}},
        {1002, "HDR", "Псевдо HDR", true, {"HDR 180 180 70 50 70 50 100"}},
        {1003, "HDR", "Контрастный HDR", true, {"HDR 180 180 70 50 70 50 100", "AutoContrast"}},
    };
    int count = 0;
    OneClickEffectTable(&count);
    EXPECT_EQ(count, int(cases.size()));
    for (const TRowCase& c : cases) {
        SCOPED_TRACE(c.n);
        const TOneClickEffect* e = FindOneClickEffect(c.n);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->group ? std::string(e->group) : std::string(), c.group ? std::string(c.group) : std::string());
        EXPECT_EQ(e->word ? std::string(e->word) : std::string(), c.word ? std::string(c.word) : std::string());
        EXPECT_EQ(e->wait, c.wait);
        EXPECT_EQ(e->wizardOrigin, e->kind != TOneClickKind::Hdr);

        TRecordingOps ops;
        TOneClickRun run;
        TBitmap32 p = Gradient(1600, 3);  // 1600 / 500 = 3.2: three watercolour passes; spray radius 8
        ASSERT_TRUE(ApplyOneClickEffect(c.n, p, ops, run));
        EXPECT_EQ(ops.calls, c.calls);
        EXPECT_EQ(run.artDet, c.n == 175 ? 3 : -1);
        EXPECT_EQ(run.embossSet, c.n == 173 || c.n == 178);
    }
}

TEST(OneClickEffects, UnknownNumberLeavesThePictureAndCallsNothing)
{
    for (int n : {-1, 0, 179, 1001}) {
        TRecordingOps ops;
        TOneClickRun run;
        TBitmap32 p = Gradient(20, 10);
        const TBitmap32 before = p;
        EXPECT_TRUE(ApplyOneClickEffect(n, p, ops, run));
        EXPECT_TRUE(ops.calls.empty());
        EXPECT_EQ(p, before);
        EXPECT_EQ(FindOneClickEffect(n), nullptr);
    }
}

TEST(OneClickEffects, HdrStartsFromTheGivenCommittedPictureOfTheSameSize)
{
    TRecordingOps ops;
    TBitmap32 p = Gradient(30, 20);
    const TBitmap32 committed = Gradient(30, 20);
    TOneClickRun run;
    run.hdrSource = &committed;
    ASSERT_TRUE(ApplyOneClickEffect(1002, p, ops, run));
    EXPECT_EQ(ops.lastSource, &committed);

    // A committed picture of another size cannot be the source: P's own copy is.
    const TBitmap32 other = Gradient(10, 10);
    run.hdrSource = &other;
    ASSERT_TRUE(ApplyOneClickEffect(1002, p, ops, run));
    EXPECT_NE(ops.lastSource, &other);
}

TEST(OneClickEffects, FrostMovesEveryPixelAtMostFiveEachWay)
{
    qvtest::PrepareProgramRun();
    // Every pixel names its place, so the result shows where each came from.
    const int w = 1000, h = 700;
    TBitmap32 p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.SetPixel(x, y, Color32(uint8_t(x & 0xFF), uint8_t(y & 0xFF), uint8_t((x >> 8) | ((y >> 8) << 4))));
    TOneClickRun run;
    ASSERT_TRUE(ApplyOneClickEffect(180, p, LibraryOneClickOps(), run));
    int moved = 0, maxDx = 0, maxDy = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TColor32 c = p.Pixel(x, y);
            const int sx = int(RedComponent(c)) | (int(BlueComponent(c) & 0x0F) << 8);
            const int sy = int(GreenComponent(c)) | (int(BlueComponent(c) >> 4) << 8);
            maxDx = std::max(maxDx, std::abs(sx - x));
            maxDy = std::max(maxDy, std::abs(sy - y));
            moved += sx != x || sy != y;
        }
    EXPECT_LE(maxDx, 5);
    EXPECT_LE(maxDy, 5);
    EXPECT_EQ(maxDy, 5);
    EXPECT_GT(moved, w * h / 2);
}

TEST(OneClickEffects, DisplacementMapsAreSeamlessAndTheDamagedOneIsNamed)
{
    qvtest::PrepareProgramRun();
    for (const char* name : {"Data/Plasma/903.bmp", "Data/Plasma/901.bmp", "Data/Plasma/502.jpg"}) {
        SCOPED_TRACE(name);
        TBitmap32 map;
        ASSERT_TRUE(LibraryOneClickOps().LoadMap(QString::fromLatin1(name), map));
        ASSERT_GE(map.Width(), 64);
        // Opposite edges continue each other: their step is like any inner step.
        const int w = map.Width(), h = map.Height();
        double edge = 0, inner = 0;
        for (int y = 0; y < h; ++y) {
            edge += std::abs(int(BlueComponent(map.Pixel(0, y))) - int(BlueComponent(map.Pixel(w - 1, y))));
            inner += std::abs(int(BlueComponent(map.Pixel(w / 2, y))) - int(BlueComponent(map.Pixel(w / 2 - 1, y))));
        }
        for (int x = 0; x < w; ++x)
            edge += std::abs(int(BlueComponent(map.Pixel(x, 0))) - int(BlueComponent(map.Pixel(x, h - 1))));
        EXPECT_LT(edge / (w + h), inner / h * 3 + 3);
    }

    const QString path = GetUserDataPath(QStringLiteral("Data/Plasma/901.bmp"));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("BM not a picture");
    damaged.close();
    TBitmap32 p = Gradient(40, 30);
    const TBitmap32 before = p;
    TOneClickRun run;
    const TEffectResult r = ApplyOneClickEffect(176, p, LibraryOneClickOps(), run);
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.Error.contains(path)) << r.Error.toStdString();
    EXPECT_EQ(p, before);
    QFile::remove(path);  // the next use copies the program's map again
}
