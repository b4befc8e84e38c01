#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QPainter>

#include "platform/gr32/PixelMemory.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

TEST(Bitmap32, SetSizeClearsAndCopiesAreDeep)
{
    TBitmap32 a(3, 2);
    EXPECT_EQ(a.Pixel(2, 1), 0u);
    a.Clear(0xFF112233);
    TBitmap32 b = a;
    b.SetPixel(0, 0, clWhite32);
    EXPECT_EQ(a.Pixel(0, 0), 0xFF112233u);
    EXPECT_NE(a, b);
    b.Assign(a);
    EXPECT_EQ(a, b);

    TBitmap32 empty(-5, 10);
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.Height(), 0);
}

TEST(Bitmap32, FillRectClipsAndSafeAccessIgnoresOutside)
{
    TBitmap32 bmp(4, 4);
    bmp.FillRect(-2, 2, 10, 10, clWhite32);
    EXPECT_EQ(bmp.Pixel(0, 1), 0u);
    EXPECT_EQ(bmp.Pixel(0, 2), clWhite32);
    EXPECT_EQ(bmp.Pixel(3, 3), clWhite32);
    bmp.SetPixelS(4, 0, clWhite32);
    bmp.SetPixelS(-1, 0, clWhite32);
    EXPECT_EQ(bmp.PixelS(4, 0), 0u);
    EXPECT_EQ(bmp.PixelS(0, -1), 0u);
}

TEST(Bitmap32, DrawToOpaqueAndBlendWithMasterAlpha)
{
    TBitmap32 dst(4, 4);
    dst.Clear(Color32(0, 0, 0));
    TBitmap32 src(2, 2);
    src.Clear(Color32(200, 100, 0, 255));

    src.DrawTo(dst, 3, 3);  // clipped to one pixel
    EXPECT_EQ(dst.Pixel(3, 3), Color32(200, 100, 0));
    EXPECT_EQ(dst.Pixel(2, 2), Color32(0, 0, 0));

    src.SetDrawMode(TDrawMode::dmBlend);
    src.SetMasterAlpha(128);
    src.DrawTo(dst, -1, -1);
    const TColor32 p = dst.Pixel(0, 0);
    EXPECT_EQ(AlphaComponent(p), 255);
    EXPECT_NEAR(RedComponent(p), 100, 1);
    EXPECT_NEAR(GreenComponent(p), 50, 1);

    // A fully transparent source leaves the background alone.
    TBitmap32 clear(4, 4);
    clear.SetDrawMode(TDrawMode::dmBlend);
    TBitmap32 before = dst;
    clear.DrawTo(dst, 0, 0);
    EXPECT_EQ(before, dst);
}

TEST(Bitmap32, ImageViewPaintsIntoThePixels)
{
    TBitmap32 bmp(8, 8);
    bmp.Clear(clBlack32);
    {
        QImage view = bmp.ImageView();
        QPainter p(&view);
        p.fillRect(0, 0, 4, 8, QColor(255, 0, 0));
    }
    EXPECT_EQ(bmp.Pixel(1, 1), Color32(255, 0, 0));
    EXPECT_EQ(bmp.Pixel(5, 1), clBlack32);

    TBitmap32 round;
    round.FromQImage(bmp.ToQImage());
    EXPECT_EQ(round, bmp);

    QImage rgb(2, 1, QImage::Format_RGB888);
    rgb.setPixel(0, 0, qRgb(1, 2, 3));
    rgb.setPixel(1, 0, qRgb(4, 5, 6));
    round.FromQImage(rgb);
    EXPECT_EQ(round.Pixel(0, 0), Color32(1, 2, 3));
    EXPECT_EQ(round.Pixel(1, 0), Color32(4, 5, 6));
}

// A large picture freed is kept, mapped, for the next picture of its size
// (a history point dropped while a command makes its result): that one takes
// the same memory, written and cleared as any other. Only a few are kept,
// whatever is freed at once.
TEST(Bitmap32, FreedLargePictureIsTakenAgainByTheNextOfItsSize)
{
    ReleaseSparePixelMemory();
    const size_t bytes = size_t(1024) * 1024 * 4;  // the smallest size the pool keeps
    const TColor32* first = nullptr;
    {
        TBitmap32 a(1024, 1024);
        a.Clear(0xFF102030);
        first = a.ConstBits();
    }
    EXPECT_EQ(SparePixelMemoryBytes(), bytes);
    TBitmap32 b(1024, 1024);
    EXPECT_EQ(b.ConstBits(), first);
    EXPECT_EQ(b.Pixel(1023, 1023), 0u);  // SetSize clears what the last picture left
    EXPECT_EQ(SparePixelMemoryBytes(), 0u);

    {
        std::vector<std::unique_ptr<TBitmap32>> many;
        for (int i = 0; i < 12; ++i)
            many.push_back(std::make_unique<TBitmap32>(1024, 1024 + 256 * i));
    }
    EXPECT_GT(SparePixelMemoryBytes(), 0u);
    EXPECT_LE(SparePixelMemoryBytes(), 4 * size_t(1024) * (1024 + 256 * 11) * 4);
    ReleaseSparePixelMemory();
    EXPECT_EQ(SparePixelMemoryBytes(), 0u);
}

// A spare larger than a new picture serves it when the picture is at least
// a quarter of it (a photo halved): the picture's memory is the spare's,
// mapped already, and the rest of the spare goes back to the system. A
// smaller picture leaves the spare alone.
TEST(Bitmap32, LargerSpareServesAPictureOfAtLeastAQuarterOfIt)
{
    ReleaseSparePixelMemory();
    const long page = sysconf(_SC_PAGESIZE);
    const auto resident = [page](const void* at) {
        unsigned char in = 0;
        const auto start = reinterpret_cast<uintptr_t>(at) / uintptr_t(page) * uintptr_t(page);
        EXPECT_EQ(mincore(reinterpret_cast<void*>(start), size_t(page), &in), 0);
        return (in & 1) != 0;
    };
    const TColor32* spare = nullptr;
    {
        TBitmap32 photo(4096, 2048);  // 32 MB
        photo.Clear(0xFF405060);
        spare = photo.ConstBits();
    }
    const size_t spareBytes = SparePixelMemoryBytes();
    ASSERT_EQ(spareBytes, size_t(4096) * 2048 * 4);
    {
        TBitmap32 small(1024, 1536);  // 6 MB: less than a quarter
        EXPECT_NE(small.ConstBits(), spare);
        EXPECT_EQ(SparePixelMemoryBytes(), spareBytes);
    }
    ReleaseSparePixelMemory();
    {
        TBitmap32 photo(4096, 2048);
        photo.Clear(0xFF405060);
        spare = photo.ConstBits();
    }
    TBitmap32 half(2048, 1024);  // the photo halved: a quarter of its pixels
    EXPECT_EQ(half.ConstBits(), spare);
    EXPECT_EQ(SparePixelMemoryBytes(), 0u);
    EXPECT_EQ(half.Pixel(2047, 1023), 0u);
    half.Clear(0xFF112233);
    EXPECT_TRUE(resident(half.ConstBits() + half.PixelCount() - 1));
    // The spare's last 24 MB went back to the system.
    EXPECT_FALSE(resident(spare + size_t(4096) * 2048 - 1));
    ReleaseSparePixelMemory();
}

// Each open makes the photo and the view's shrunk copy of it (a quarter of
// its size or less) while the last photo and its copy are still there: both
// freed, in either order, are kept, and the next open's pair takes them.
// Two pictures of a photo's size are not both kept.
TEST(Bitmap32, TheViewsShrunkCopyIsKeptBesideThePhoto)
{
    for (const bool photoFirst : {true, false}) {
        ReleaseSparePixelMemory();
        const TColor32* photoBits = nullptr;
        const TColor32* copyBits = nullptr;
        {
            auto photo = std::make_unique<TBitmap32>(4096, 2048);  // 32 MB
            auto copy = std::make_unique<TBitmap32>(2048, 1024);   // 8 MB
            photoBits = photo->ConstBits();
            copyBits = copy->ConstBits();
            if (photoFirst)
                photo.reset();
            copy.reset();
            photo.reset();
        }
        EXPECT_EQ(SparePixelMemoryBytes(), size_t(40) << 20) << photoFirst;
        TBitmap32 nextPhoto(4096, 2048);
        TBitmap32 nextCopy(2048, 1024);
        EXPECT_EQ(nextPhoto.ConstBits(), photoBits) << photoFirst;
        EXPECT_EQ(nextCopy.ConstBits(), copyBits) << photoFirst;
        EXPECT_EQ(SparePixelMemoryBytes(), 0u);
    }
    ReleaseSparePixelMemory();
    {
        TBitmap32 a(4096, 2048), b(4096, 1536), small(1024, 1024);
    }
    // Freed last made first: of the two photo-sized ones the one freed last
    // stays, and the small one beside it.
    EXPECT_EQ(SparePixelMemoryBytes(), size_t(4096) * 2048 * 4 + size_t(1024) * 1024 * 4);
    ReleaseSparePixelMemory();
}

// A picture with transparency laid over white (a PNG or TIFF opened, a
// paste) is opaque and known to be, so the history does not read it again;
// over a translucent background it is not known opaque.
TEST(Bitmap32, FlattenedOverAnOpaqueBackgroundIsKnownOpaque)
{
    TBitmap32 layered(64, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            layered.SetPixel(x, y, Color32(uint8_t(x * 4), uint8_t(y * 6), 90, uint8_t((x * 37 + y * 11) % 256)));
    TBitmap32 onWhite = layered;
    FlattenOnto(onWhite, clWhite32);
    EXPECT_TRUE(KnownOpaque(onWhite));
    size_t translucent = 0;
    for (size_t i = 0; i < onWhite.PixelCount(); ++i)
        translucent += (onWhite.ConstBits()[i] >> 24) != 0xFF;
    EXPECT_EQ(translucent, 0u);

    TBitmap32 onGlass = layered;
    FlattenOnto(onGlass, Color32(255, 255, 255, 128));
    EXPECT_FALSE(KnownOpaque(onGlass));
    EXPECT_FALSE(IsOpaque(onGlass));
}

// The first edit after an open may halve the photo: memory being laid out
// for the photo's size serves the half-size picture made meanwhile (a
// quarter of it or more), which then needs no fresh memory; the block is
// the picture's alone, never also kept as a spare.
TEST(Bitmap32, MemoryLaidOutForAPhotoServesItsHalfMadeMeanwhile)
{
    constexpr int kW = 4096, kH = 8192;  // 128 MB laid out, a 32 MB half
    for (int round = 0; round < 3; ++round) {
        ReleaseSparePixelMemory();
        std::thread ahead([] { PreparePixelMemory(size_t(kW) * kH * 4); });
        while (PreparingPixelMemoryBytes() == 0 && SparePixelMemoryBytes() == 0)
            std::this_thread::yield();
        TBitmap32 half(kW / 2, kH / 2);
        half.Clear(0xFF102030u);
        ahead.join();
        // Once the half is made the block is no spare: it took the block
        // being laid out, or the spare the finished block had become.
        EXPECT_EQ(SparePixelMemoryBytes(), 0u) << "round " << round;
        EXPECT_EQ(PreparingPixelMemoryBytes(), 0u) << "round " << round;
        size_t wrong = 0;
        for (size_t i = 0; i < half.PixelCount(); ++i)
            wrong += half.ConstBits()[i] != 0xFF102030u;
        EXPECT_EQ(wrong, 0u) << "round " << round;
    }
    ReleaseSparePixelMemory();
}

// Memory laid out ahead of an edit: kept as the spare of its size once done
// (or once a picture of another size stopped it), and taken by the next
// picture of that size. A picture made while the laying out still runs
// takes the block as it is; the block is then that picture's alone (never
// also kept as a spare for another), and what the picture writes stays as
// written.
TEST(Bitmap32, MemoryLaidOutAheadServesThePictureOfItsSize)
{
    ReleaseSparePixelMemory();
    const size_t bytes = size_t(1024) * 1024 * 4;
    PreparePixelMemory(bytes);
    EXPECT_EQ(SparePixelMemoryBytes(), bytes);
    PreparePixelMemory(bytes);  // a spare of the size is there: nothing more
    EXPECT_EQ(SparePixelMemoryBytes(), bytes);
    {
        TBitmap32 a(1024, 1024);
        EXPECT_EQ(SparePixelMemoryBytes(), 0u);
        EXPECT_EQ(a.Pixel(1023, 1023), 0u);
    }
    ReleaseSparePixelMemory();
    PreparePixelMemory(size_t(1000) * 4);  // below the pool's blocks: nothing
    EXPECT_EQ(SparePixelMemoryBytes(), 0u);

    // 64 MB, laid out in 32 steps; the picture is made from at once to
    // well after the laying out began, so it meets it before, during and
    // after.
    constexpr int kW = 4096, kH = 4096;
    for (int round = 0; round < 12; ++round) {
        ReleaseSparePixelMemory();
        std::thread ahead([] { PreparePixelMemory(size_t(kW) * kH * 4); });
        std::this_thread::sleep_for(std::chrono::microseconds(500 * round));
        // Every other round a picture of another size first, which stops
        // the laying out where it is: the block is kept half mapped.
        TBitmap32 other(round % 2 ? 2048 : 0, round % 2 ? 1024 : 0);
        TBitmap32 picture(kW, kH);
        picture.Clear(0xFF000000u | uint32_t(round * 0x010203));
        ahead.join();
        TBitmap32 next(kW, kH);
        EXPECT_NE(next.ConstBits(), picture.ConstBits()) << "round " << round;
        next.Clear(0xFFFFFFFFu);
        const TColor32* p = picture.ConstBits();
        size_t wrong = 0;
        for (size_t i = 0; i < picture.PixelCount(); ++i)
            wrong += p[i] != (0xFF000000u | uint32_t(round * 0x010203));
        EXPECT_EQ(wrong, 0u) << "round " << round;
    }
    ReleaseSparePixelMemory();
}

// A decoder's picture is mapped on a thread of its own, ahead of the rows
// the decoder writes: the writer, waiting for each row to be mapped, takes
// (almost) no page fault of its own, and every pixel it writes while the
// mapper works beside it stays as written. Stopped at once, the mapping
// lets the writer through, which then maps the pages by writing them.
TEST(Bitmap32, MemoryMappedAheadOfItsWriterKeepsTheWriterFromFaulting)
{
    const int threadsBefore = qv::ParallelThreadCount();
    struct Restore {
        int threads;
        ~Restore() { qv::SetParallelThreadCount(threads); }
    } restore{threadsBefore};
    qv::SetParallelThreadCount(4);
    constexpr int kW = 2048, kH = 4096;  // 32 MB
    const auto faults = [] {
        rusage r{};
        getrusage(RUSAGE_THREAD, &r);
        return long(r.ru_minflt);
    };
    for (const bool stopAtOnce : {false, true}) {
        SCOPED_TRACE(stopAtOnce ? "stopped at once" : "mapping ahead");
        ReleaseSparePixelMemory();  // fresh memory from the system
        TBitmap32 picture;
        picture.SetSizeUninitialized(kW, kH, false);
        TPixelMapAhead ahead(picture.Bits(), picture.ByteSize());
        if (stopAtOnce)
            ahead.Stop();
        long writerFaults = 0;
        for (int y = 0; y < kH; ++y) {
            ahead.WaitUntilMapped(size_t(y + 1) * kW * 4);
            const long before = faults();
            TColor32* row = picture.ScanLine(y);
            for (int x = 0; x < kW; ++x)
                row[x] = uint32_t(y) * 2654435761u + uint32_t(x);
            writerFaults += faults() - before;
        }
        ahead.Stop();
        if (!stopAtOnce) {
            EXPECT_LT(writerFaults, 4) << "of 16 huge pages";
        }
        size_t wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                wrong += picture.Pixel(x, y) != uint32_t(y) * 2654435761u + uint32_t(x);
        EXPECT_EQ(wrong, 0u);
    }
    ReleaseSparePixelMemory();
}
