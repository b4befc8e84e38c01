// Feeds arbitrary bytes to the function list reader and arbitrary queries to
// the search and the match mask: nothing may read out of range, the mask is
// as long as its phrase, and every listed row points at a real phrase.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "automation/SearchFunctionManager.h"
#include "platform/text/Encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first line is the query, the rest the list file.
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const qsizetype nl = bytes.indexOf('\n');
    const QString query = QString::fromUtf8(nl < 0 ? bytes : bytes.left(nl));
    TSearchFunctionManager m;
    m.LoadFunctionListText(DecodeCp1251(nl < 0 ? QByteArray() : bytes.mid(nl + 1)));
    m.LoadFunctionListText(QString::fromUtf8(bytes));

    for (bool empty : {false, true}) {
        m.StartSearch(query.toLower(), empty);
        for (const TSearchResult& r : m.MassResSearch) {
            const TSearchFunction* f = m.GetFunctionByID(r.FunctionID);
            if (!f)
                std::abort();
            const QString phrase = f->GetValueByNumber(r.ValueIndex);
            (void)phrase;
        }
    }
    for (const auto& f : m.MassFunctions) {
        for (const QString& v : f->MassValues) {
            if (GetMatchMask(v, query).size() != size_t(v.size()))
                std::abort();
            (void)IsValueMatch(v, query);
        }
        (void)m.GetIconIndexByFunctionID(f->id);
    }
    (void)m.GetMaxID();
    return 0;
}
