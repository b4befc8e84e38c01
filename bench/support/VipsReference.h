#pragma once

// libvips called in this process as the reference of the image benchmarks:
// the picture handed over without a copy (four 8-bit bands, the same bytes
// the program works on), the operation cache off so every run does the
// work, the thread count set through vips_concurrency_set.
// glib names a field `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")

#include <functional>
#include <string>
#include <vector>

#include "bench/support/Compare.h"

class TBitmap32;
class TIEBitmap;

namespace benchsupport {

// Starts libvips once (operation cache off); ends the program with a
// message when it cannot start.
void StartVips();

// libvips's thread count (its ThreadSetter).
void SetVipsThreads(int threads);
inline const ThreadSetter kVipsThreads = SetVipsThreads;

// An owned VipsImage reference (unreferenced when it goes).
class VipsRef {
public:
    VipsRef() = default;
    explicit VipsRef(VipsImage* image) : m_image(image) {}
    VipsRef(VipsRef&& o) noexcept : m_image(o.m_image) { o.m_image = nullptr; }
    VipsRef& operator=(VipsRef&& o) noexcept;
    VipsRef(const VipsRef&) = delete;
    VipsRef& operator=(const VipsRef&) = delete;
    ~VipsRef();
    VipsImage* get() const { return m_image; }
    operator VipsImage*() const { return m_image; }
    VipsImage** out() { reset(); return &m_image; }
    void reset();

private:
    VipsImage* m_image = nullptr;
};

// The bitmap's pixels as a four-band image, no copy (the bitmap must live
// on and stay unchanged while the image is used).
VipsRef VipsWrap(const TBitmap32& bmp);
// The 24-bit picture's pixels as a three-band image, no copy.
VipsRef VipsWrap(const TIEBitmap& bmp);
// (Both are marked sRGB, the fourth band being alpha, as vips_composite
// expects.)

// The bitmap's colour as a three-band image in memory (copied once, not
// timed): what a user's libvips call works on when it opens a JPEG photo,
// which has no alpha. The references of work on a photo take this one.
VipsRef VipsPhoto(const TBitmap32& bmp);

// The image evaluated into memory once, for an input the reference should
// not make again in every run.
VipsRef VipsMaterialize(VipsImage* image);

// Evaluates an image (a pipeline) into memory kept from run to run, the way
// a caller takes the result; ends the program when libvips fails.
void VipsEvaluate(VipsImage* image);

// A reference run: `build` makes the pipeline from the inputs each run (as a
// caller would), the result is evaluated into memory.
using VipsBuild = std::function<int(VipsImage** out)>;
Work VipsWork(VipsBuild build);
// Several such runs one after the other, each evaluated on its own.
Work VipsSteps(std::vector<VipsBuild> steps);
// A blur of `in` at `sigma`, as a step (the mask as long as libvips's
// default cut makes it).
VipsBuild VipsGaussBlur(VipsImage* in, double sigma);

// A two-band float image of every pixel's own position shifted by (dx, dy),
// evaluated into memory: the index image of vips_mapim (a fractional shift
// makes every sample a true interpolated one).
VipsRef VipsCoordinates(int width, int height, double dx, double dy);
// vips_mapim of `in` through `index`, bilinear, as a step.
VipsBuild VipsMapimBilinear(VipsImage* in, VipsImage* index);

// Ends the program with libvips's message when `status` is not 0.
void VipsCheck(int status, const char* what);

}  // namespace benchsupport
