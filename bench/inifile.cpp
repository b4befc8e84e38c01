// Loading a 1 MB INI file (a language file's shape: 35,000 keys in 14
// sections) the way the program does, through TIniFile::LoadFromFile,
// next to the floor under any such reader: reading the same file, decoding
// its text and splitting it into lines (printed only).
// The load must stay linear in the number of keys: well under a second, the
// row with the target.
#include "platform/fs/SafeFile.h"
#include "platform/text/Encoding.h"
#include "platform/win/TIniFile.h"

#include <benchmark/benchmark.h>

#include "bench/support/BenchTiming.h"
#include "bench/support/Compare.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>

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

void LoadOnce()
{
    TIniFile ini;
    benchmark::DoNotOptimize(ini.LoadFromFile(g_path));
}

void BM_IniLoadFromFile1MB(benchmark::State& state)
{
    for (auto _ : state)
        LoadOnce();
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

    using namespace benchsupport;
    PinOneThread();
    const auto [ours, floor] = TimeAlternately(LoadOnce, ReadDecodeSplit, 20);
    PrintResult("1 MB INI, 35,000 keys (TIniFile::LoadFromFile)", 1, ours, "read + decode + split into lines", floor,
                kNoTarget);
    PrintResult("1 MB INI, 35,000 keys (TIniFile::LoadFromFile)", 1, ours, "one second", 1.0, 1.0);
    return 0;
}
