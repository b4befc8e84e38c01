#pragma once

// What the reduced-size decode benchmarks share (thumbnails, print copies,
// slides, the join's cells): one 24 MP photo-like JPEG and copies of it, and
// libvips's thumbnail of the same files in this process as the reference.
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"
#include "platform/imagesuite/ImageIO.h"

namespace benchsupport {

struct TJpegFixture {
    QTemporaryDir dir;
    std::string jpeg;
    TJpegFixture()
    {
        jpeg = dir.filePath(QStringLiteral("photo.jpg")).toStdString();
        TImageIOParams params;
        params.JPEG_Quality = 90;
        SaveImageFile(QString::fromStdString(jpeg), PhotoLikePicture(), params, nullptr);
    }
    std::string Out(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
};

inline TJpegFixture& SharedJpeg()
{
    static TJpegFixture f;
    return f;
}

// n copies of the shared photo under names prefix0.jpg, prefix1.jpg...
// (made once per prefix), for the benchmarks that open several photos.
inline QStringList SharedPhotoCopies(const std::string& prefix, int n)
{
    static std::map<std::string, QStringList> made;
    QStringList& files = made[prefix];
    if (files.isEmpty()) {
        const TJpegFixture& f = SharedJpeg();
        for (int i = 0; i < n; ++i) {
            const QString copy = QString::fromStdString(f.Out((prefix + std::to_string(i) + ".jpg").c_str()));
            QFile::copy(QString::fromStdString(f.jpeg), copy);
            files << copy;
        }
    }
    return files;
}

// Times `decode` once per iteration (only the call); `check` false marks the
// run failed.
template <class Decode, class Check>
void TimeOurs(benchmark::State& state, Decode decode, Check check)
{
    for (auto _ : state) {
        auto result = decode();
        if (!check(result))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(result);
    }
}

// libvips in this process making the same reduced copies of the files
// (vips_thumbnail: the file opened, decoded at a reduced size where the
// format allows, scaled into a width x height box; height 0 for a square).
inline Work VipsThumbnails(const QStringList& files, int width, int height = 0)
{
    std::vector<QByteArray> names;
    for (const QString& f : files)
        names.push_back(QFile::encodeName(f));
    StartVips();
    return [names, width, height] {
        for (const QByteArray& name : names) {
            VipsRef thumb;
            VipsCheck(vips_thumbnail(name.constData(), thumb.out(), width, "height", height > 0 ? height : width,
                                     nullptr),
                      "thumbnail");
            VipsEvaluate(thumb);
        }
    };
}

}  // namespace benchsupport
