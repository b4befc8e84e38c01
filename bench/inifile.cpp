// Loading a 1 MB INI file (a language file's shape: 100,000 keys in a few
// dozen sections) the way the program does, through TIniFile::LoadFromFile,
// next to the floor under any such reader: reading the same file, decoding
// its text and splitting it into lines.
// The load must stay linear in the number of keys: well under a second.
#include "platform/fs/SafeFile.h"
#include "platform/text/Encoding.h"
#include "platform/win/TIniFile.h"

#include <benchmark/benchmark.h>

#include "bench/support/BenchTiming.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

QString g_path;

QString MakeFile(const QString& folder)
{
    QByteArray text;
    text.reserve(1200 * 1024);
    int key = 0;
    for (int section = 0; text.size() < 1024 * 1024; ++section) {
        text += "[Form" + QByteArray::number(section) + "]\r\n";
        for (int i = 0; i < 2500; ++i, ++key)
            text += "Caption" + QByteArray::number(key) + "=Текст " + QByteArray::number(key) + "\r\n";
    }
    const QString path = folder + QStringLiteral("/Big.ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        std::abort();
    return path;
}

void BM_IniLoadFromFile1MB(benchmark::State& state)
{
    for (auto _ : state) {
        TIniFile ini;
        benchmark::DoNotOptimize(ini.LoadFromFile(g_path));
    }
}
BENCHMARK(BM_IniLoadFromFile1MB)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void ReadDecodeSplit()
{
    QByteArray bytes;
    ReadWholeFile(g_path, bytes);
    const QStringList lines = DecodeTextAuto(bytes).split(QLatin1Char('\n'));
    benchmark::DoNotOptimize(lines.size());
}

void BM_ReadDecodeSplitSameFile(benchmark::State& state)
{
    for (auto _ : state)
        ReadDecodeSplit();
}
BENCHMARK(BM_ReadDecodeSplitSameFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

double SecondsPerLoad(const std::function<void()>& load)
{
    QElapsedTimer t;
    t.start();
    int n = 0;
    do {
        load();
        ++n;
    } while (t.elapsed() < 1000);
    return t.nsecsElapsed() / 1e9 / n;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    g_path = MakeFile(folder.path());

    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double ours = SecondsPerLoad([] {
        TIniFile ini;
        ini.LoadFromFile(g_path);
    });
    const double floor = SecondsPerLoad(ReadDecodeSplit);
    std::printf("1 MB INI: TIniFile::LoadFromFile %.1f ms, read + decode + split %.1f ms, ratio %.2f\n",
                ours * 1e3, floor * 1e3, ours / floor);
    return 0;
}
