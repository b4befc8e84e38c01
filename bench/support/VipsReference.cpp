/*
 * Gives the benchmarks libvips operations as callable runs. Inputs are wrapped around the bitmaps'
 * own pixels, and a step builds a lazy pipeline whose pixels are computed when VipsEvaluate writes
 * it into one buffer shared by the runs. Every libvips failure that passes through VipsCheck ends
 * the program with exit code 2. The steps hold bare image pointers, so the VipsRef of each input
 * has to outlive the runs.
 */
#include "bench/support/VipsReference.h"

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/TIEBitmap.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace benchsupport {

void StartVips()
{
    // The static's initializer runs on the first call only, so later calls leave a thread count
    // set since then alone.
    static const bool started = [] {
        if (VIPS_INIT("quarvelink-bench") != 0) {
            std::fprintf(stderr, "libvips does not start: %s\n", vips_error_buffer());
            std::exit(2);
        }
        // A cached operation would answer the second run without working.
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
        vips_concurrency_set(1);
        return true;
    }();
    (void)started;
}

void SetVipsThreads(int threads)
{
    // Starting comes first: a first start sets the count to 1 and would undo the value set here.
    StartVips();
    vips_concurrency_set(threads);
}

VipsRef& VipsRef::operator=(VipsRef&& o) noexcept
{
    if (this != &o) {
        reset();
        m_image = o.m_image;
        o.m_image = nullptr;
    }
    return *this;
}

VipsRef::~VipsRef() { reset(); }

void VipsRef::reset()
{
    if (m_image)
        g_object_unref(m_image);
    m_image = nullptr;
}

void VipsCheck(int status, const char* what)
{
    if (status != 0) {
        std::fprintf(stderr, "libvips failed (%s): %s\n", what, vips_error_buffer());
        std::exit(2);
    }
}

VipsRef VipsWrap(const TBitmap32& bmp)
{
    StartVips();
    VipsImage* image = vips_image_new_from_memory(bmp.Bits(), bmp.ByteSize(), bmp.Width(), bmp.Height(), 4,
                                                  VIPS_FORMAT_UCHAR);
    // Checked before the next line writes through the pointer.
    VipsCheck(image ? 0 : -1, "wrap");
    image->Type = VIPS_INTERPRETATION_sRGB;
    return VipsRef(image);
}

VipsRef VipsWrap(const TIEBitmap& bmp)
{
    StartVips();
    // Widening the width first keeps the product out of int; the size assumes rows without
    // padding, so 6000 x 4000 gives 72,000,000 bytes.
    VipsImage* image = vips_image_new_from_memory(bmp.Bits(), size_t(bmp.Width()) * bmp.Height() * 3, bmp.Width(),
                                                  bmp.Height(), 3, VIPS_FORMAT_UCHAR);
    VipsCheck(image ? 0 : -1, "wrap");
    image->Type = VIPS_INTERPRETATION_sRGB;
    return VipsRef(image);
}

VipsRef VipsMaterialize(VipsImage* image)
{
    VipsImage* copy = vips_image_copy_memory(image);
    VipsCheck(copy ? 0 : -1, "copy to memory");
    return VipsRef(copy);
}

VipsRef VipsPhoto(const TBitmap32& bmp)
{
    const VipsRef four = VipsWrap(bmp);
    VipsRef three;
    VipsCheck(vips_extract_band(four, three.out(), 0, "n", 3, nullptr), "extract_band");
    // The band extraction is still lazy and reads the bitmap; the copy leaves a result that no
    // longer depends on it.
    return VipsMaterialize(three);
}

namespace {

// Memory the results are written into, kept from run to run (grown when a
// larger result comes), so no run pays for fresh pages.
struct Sink {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
    unsigned char* Take(size_t n)
    {
        if (n > size) {
            bytes.reset(new unsigned char[n]);
            // One write in each 4096-byte step makes the system supply the pages now, not during
            // the evaluation.
            for (size_t i = 0; i < n; i += 4096)
                bytes[i] = 0;
            size = n;
        }
        return bytes.get();
    }
};

Sink& TheSink()
{
    static Sink sink;
    return sink;
}

}  // namespace

void VipsEvaluate(VipsImage* image)
{
    const size_t n = VIPS_IMAGE_SIZEOF_IMAGE(image);
    // Wraps the shared buffer, so the next evaluation overwrites this result.
    VipsRef out(vips_image_new_from_memory(TheSink().Take(n), n, image->Xsize, image->Ysize, image->Bands,
                                           image->BandFmt));
    VipsCheck(out.get() ? 0 : -1, "output");
    VipsCheck(vips_image_write(image, out), "evaluate");
}

Work VipsWork(VipsBuild build)
{
    StartVips();
    return [build = std::move(build)] {
        VipsRef result;
        VipsCheck(build(result.out()), "build");
        VipsEvaluate(result);
    };
}

Work VipsSteps(std::vector<VipsBuild> steps)
{
    StartVips();
    return [steps = std::move(steps)] {
        for (const VipsBuild& build : steps) {
            VipsRef result;
            VipsCheck(build(result.out()), "build");
            VipsEvaluate(result);
        }
    };
}

VipsBuild VipsGaussBlur(VipsImage* in, double sigma)
{
    return [in, sigma](VipsImage** out) { return vips_gaussblur(in, out, sigma, nullptr); };
}

VipsRef VipsCoordinates(int width, int height, double dx, double dy)
{
    StartVips();
    VipsRef xy, shifted;
    VipsCheck(vips_xyz(xy.out(), width, height, nullptr), "xyz");
    // Band 0 is x and band 1 is y: with dx 0.5 and dy 0.25, pixel (3, 2) holds (3.5, 2.25).
    const double a[] = {1, 1}, b[] = {dx, dy};
    VipsCheck(vips_linear(xy, shifted.out(), a, b, 2, nullptr), "linear");
    return VipsMaterialize(shifted);
}

VipsBuild VipsMapimBilinear(VipsImage* in, VipsImage* index)
{
    return [in, index](VipsImage** out) {
        VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
        const int rc = vips_mapim(in, out, index, "interpolate", bilinear, nullptr);
        // The operation takes its own reference, so ours is dropped whether the call succeeded or
        // not.
        g_object_unref(bilinear);
        return rc;
    };
}

}  // namespace benchsupport
