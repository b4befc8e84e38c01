// The function search as the user types: 1,000 queries (every prefix of two
// letters or more of a set of typed words) against the shipped function list
// with 200 macros added, through TSearchFunctionManager::StartSearch, the
// call the search box makes when its 100 ms debounce ends. No picture work
// here, so no reference library: the row sets the time of one query against
// that 100 ms, which a query must stay within.
#include "automation/SearchFunctionManager.h"

#include <benchmark/benchmark.h>

#include "bench/support/BenchTiming.h"
#include "bench/support/Compare.h"

#include <QFileInfo>
#include <QStringList>

#include <string>

namespace {

TSearchFunctionManager g_manager;
QStringList g_queries;

QString FindFunctionList(const char* argv0)
{
    const QString exeDir = QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
    for (const QString& dir : {exeDir, exeDir + QStringLiteral("/../bin"), exeDir + QStringLiteral("/bin")}) {
        const QString path = dir + QStringLiteral("/FunctionsList/ListFunction1.txt");
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

void Prepare(const char* argv0)
{
    const QString list = FindFunctionList(argv0);
    if (list.isEmpty() || !g_manager.LoadFunctionList(list)) {
        // Without the program folder: a list of the same size and shape.
        for (int i = 0; i < 126; ++i) {
            TSearchFunction* f = g_manager.AddFunction(3000 + i, QStringLiteral("Функция обработки %1").arg(i));
            f->AddValue(f->Name);
            f->AddValue(QStringLiteral("яркость контраст рамка эффект %1").arg(i));
        }
    }
    const int first = g_manager.GetMaxID() + 1;
    for (int i = 0; i < 200; ++i) {
        TSearchFunction* f = g_manager.AddFunction(first + i, QStringLiteral("Сценарий: Мой сценарий номер %1").arg(i));
        f->AddValue(f->Name);
        f->IsMacros = true;
    }
    const QStringList words = {QStringLiteral("яркость"), QStringLiteral("рамка"), QStringLiteral("кадрирование"),
                               QStringLiteral("эффект миниатюры"), QStringLiteral("ёлка"), QStringLiteral("тонирование"),
                               QStringLiteral("сценарий 17"), QStringLiteral("соединить фото"), QStringLiteral("резкость"),
                               QStringLiteral("водяной знак")};
    while (g_queries.size() < 1000)
        for (const QString& w : words)
            for (int n = 2; n <= w.size() && g_queries.size() < 1000; ++n)
                g_queries << w.left(n);
}

void RunQueries()
{
    for (const QString& q : g_queries) {
        g_manager.StartSearch(q, false);
        benchmark::DoNotOptimize(g_manager.MassResSearch.data());
    }
}

void BM_FunctionSearch1000Queries(benchmark::State& state)
{
    for (auto _ : state)
        RunQueries();
    state.SetItemsProcessed(state.iterations() * g_queries.size());
}
BENCHMARK(BM_FunctionSearch1000Queries)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv)
{
    Prepare(argv[0]);
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Each run is the 1,000 queries; the row is one query's share of the best.
    benchsupport::PinOneThread();
    const double perQuery = benchsupport::MedianSeconds(RunQueries, 10) / double(g_queries.size());
    benchsupport::PrintResult("function search, one query among " + std::to_string(g_manager.GetFunctionsCount()) +
                                  " functions (StartSearch)",
                              1, perQuery, "the search box's 100 ms debounce", 0.1, 1.0);
    return 0;
}
