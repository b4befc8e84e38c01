// The template import of one 24 MP PNG with alpha, exactly what the import
// window calls per file (PNG decoded, painted on white, template JPEG at
// quality 80, grey mask JPEG at 70, both put in place), against libvips in
// this process: the same PNG read and flattened on white into memory, then
// written twice with jpegsave. One thread against one thread, then all cores
// against all cores.
#include "bench/support/BenchPicture.h"
#include "bench/support/Compare.h"
#include "bench/support/VipsReference.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <cstdio>
#include <string>

#include "compositions/postcards/import/TemplateImportOps.h"
#include "platform/imagesuite/ImageIO.h"

namespace {

using namespace benchsupport;

// The photo-like picture with a transparent oval in the middle and a soft
// edge around it, as a user's frame.
struct TPngFixture {
    QTemporaryDir dir;
    QString png;
    QString out;
    TPngFixture()
    {
        TIEBitmap picture = PhotoLikePicture();
        const int w = picture.Width(), h = picture.Height();
        uint8_t* alpha = picture.AlphaChannel();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double dx = (x - w / 2.0) / (w / 3.0), dy = (y - h / 2.0) / (h / 3.0);
                const double d = dx * dx + dy * dy;
                alpha[size_t(y) * w + x] = uint8_t(std::clamp((d - 1.0) * 2000.0, 0.0, 255.0));
            }
        png = dir.filePath(QStringLiteral("frame.png"));
        out = dir.filePath(QStringLiteral("Cards/Group"));
        QDir().mkpath(out);
        TImageIOParams params;
        if (!SaveImageFile(png, picture, params, nullptr))
            std::fprintf(stderr, "could not write the PNG\n");
    }
    std::string Out(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
};

TPngFixture& Fixture()
{
    static TPngFixture f;
    return f;
}

void BM_TemplateImportPng24MP(benchmark::State& state)
{
    const TPngFixture& f = Fixture();
    for (auto _ : state) {
        QString error;
        if (ImportTemplateFile(f.png, f.out, 80, &error) != TTemplateImportOutcome::Imported) {
            state.SkipWithError(error.toLocal8Bit().constData());
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_TemplateImportPng24MP)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchsupport::PinOneThread();  // the references run on one thread
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!StartBenchmarks(argc, argv))
        return 1;
    const TPngFixture& f = Fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const std::string png = f.png.toStdString(), templ = f.Out("t.jpg"), mask = f.Out("m.jpg");
    StartVips();
    Compare("template import of a 24 MP PNG with alpha (ImportTemplateFile)", [&] {
        QString error;
        if (ImportTemplateFile(f.png, f.out, 80, &error) != TTemplateImportOutcome::Imported) {
            std::fprintf(stderr, "the import failed: %s\n", qPrintable(error));
            std::exit(2);
        }
    }, "vips read + flatten on white + jpegsave Q 80 and Q 70", [&] {
        VipsRef in(vips_image_new_from_file(png.c_str(), nullptr)), flat;
        VipsCheck(in.get() ? 0 : -1, "read");
        const double white[] = {255};
        VipsArrayDouble* background = vips_array_double_new(white, 1);
        const int rc = vips_flatten(in, flat.out(), "background", background, nullptr);
        vips_area_unref(VIPS_AREA(background));
        VipsCheck(rc, "flatten");
        const VipsRef flattened = VipsMaterialize(flat);
        VipsCheck(vips_jpegsave(flattened, templ.c_str(), "Q", 80, nullptr), "jpegsave");
        VipsCheck(vips_jpegsave(flattened, mask.c_str(), "Q", 70, nullptr), "jpegsave");
    }, 1.5, kVipsThreads, 5);
    return 0;
}
