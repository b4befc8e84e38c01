/*
 * Turns a chain of applied effects into macro text and back, and runs it again on a picture.
 * Writer and reader must agree piece by piece, and AddParametrsById and ParseParametrs must keep
 * the same order of values for each category. Parameters pass through the caller's
 * TEffectControls: reading clamps them there and collects them again, and replay loads an entry's
 * values there before its operation runs. Each entry draws from its own random generator, derived
 * from the chain's seed and the entry's position, and replay stops at the first failure.
 */
#include "effects/catalogue/EffectChain.h"

#include <algorithm>

#include "automation/MacroParams.h"
#include "effects/catalogue/EffectArea.h"

namespace {

// Reads the texts of one entry in order, as the window's controls take them.
class TParamTexts {
public:
    // Only a reference is kept, so the list must outlive this reader.
    explicit TParamTexts(const QStringList& texts) : m_texts(texts) {}

    // An integer control: 0 for a text that is no number, then the control's range.
    int Int(int lo, int hi)
    {
        bool ok = false;
        const int v = Next().toInt(&ok);
        // The clamp comes after the replacement by 0, so a bad or missing text under Int(40, 100)
        // gives 40, and under Int(-80, 80) gives 0.
        return std::clamp(ok ? v : 0, lo, hi);
    }
    bool Bool(bool fallback = false)
    {
        bool v = fallback;
        if (!ParseMacroBool(Next(), v))
            v = fallback;
        return v;
    }
    QString Text() { return Next(); }

private:
    // Past the end this yields empty texts instead of failing, so a short list gives the remaining
    // controls their defaults.
    QString Next() { return m_index < m_texts.size() ? m_texts[m_index++] : (m_index++, QString()); }

    const QStringList& m_texts;
    qsizetype m_index = 0;
};

constexpr int kColourMax = 0xFFFFFF;

// Radio buttons of one group: setting one on clears the others of the group.
void SetRadio(std::initializer_list<bool*> group, bool* which, bool on)
{
    // Switching a button off leaves the others alone, so a group can end with none on. The loop
    // also clears the chosen button, which is why it is set last.
    if (on)
        for (bool* b : group)
            *b = false;
    *which = on;
}

}  // namespace

int EffectParamCount(int category)
{
    // These must match the lengths of the lists in AddParametrsById, which hold 7, 2, 10, 19 and 3
    // values. A new parameter changes this table, that list and ParseParametrs together.
    static constexpr int kCounts[kEffectCategoryCount] = {0, 7, 0, 2, 10, 19, 3};
    return category >= 0 && category < kEffectCategoryCount ? kCounts[category] : 0;
}

TEffectParams AddParametrsById(int category, const TEffectControls& c)
{
    const TFilterSetup& s = c.Setup;
    const TMosaicPanelValues& m = c.Mosaic;
    const TStylizePanelValues& p = c.Stylize;
    switch (category) {
    case ecLight:
        return {s.DarkBrid, s.DarkAllBrid, s.SvetMode, s.SvetBrid, s.ColorBrid, s.SpotDark, s.SpotBrid};
    case ecBasic:
        return {c.Blur.BlurVal, c.Noise.NoiseLev};
    case ecComposite:
        // CubPos is written twice, as the fifth and the ninth value; ParseParametrs reads both
        // places, so neither can be dropped alone.
        return {c.CompModa, m.MosCont, m.MosEl, m.MosAA, m.CubPos, m.MosSe, m.MosQ, m.MosR, m.CubPos, m.PodSvet};
    case ecStylize:
        return {p.PenDBrid, p.PenCola,  p.PenDColor, p.ZalCola,  p.PenDText,  p.TextureIndex, p.PenDSt,
                p.WoodBrid, p.WoodFileName, p.NaDav, p.ComxHue,  p.ComxBrid,  p.ComxCont,     p.ComxMono,
                p.ComxObvod, p.SGlowCont, p.SGlowSoft, s.DarkBrid, s.DarkAllBrid};
    case ecNature:
        return {s.StarsDark, s.StarsBrid, s.AtmDark};
    default:
        return {};
    }
}

// The order of the reads is the stored format: moving one line shifts every value after it. Only
// the fields of the given category change; the other controls keep what they had.
void ParseParametrs(int category, const QStringList& texts, TEffectControls& c)
{
    TParamTexts t(texts);
    TFilterSetup& s = c.Setup;
    TMosaicPanelValues& m = c.Mosaic;
    TStylizePanelValues& p = c.Stylize;
    switch (category) {
    case ecLight:
        s.DarkBrid = t.Int(40, 100);
        s.DarkAllBrid = t.Int(25, 100);
        s.SvetMode = t.Int(0, 4);
        s.SvetBrid = t.Int(1, 100);
        s.ColorBrid = t.Int(-80, 80);
        s.SpotDark = t.Int(40, 150);
        s.SpotBrid = t.Int(25, 100);
        break;
    case ecBasic:
        c.Blur.BlurVal = t.Int(2, 25);
        c.Noise.NoiseLev = t.Int(2, 225);
        break;
    case ecComposite: {
        c.CompModa = t.Int(0, EffectModeCount(ecComposite) - 1);
        m.MosCont = t.Int(0, 10);
        m.MosEl = t.Int(1, 50);
        m.MosAA = t.Bool(true);
        m.CubPos = t.Int(5, 400);
        SetMosaicShape(m, &m.MosSe, t.Bool(true));
        SetMosaicShape(m, &m.MosQ, t.Bool());
        SetMosaicShape(m, &m.MosR, t.Bool());
        // The second reading of the same field wins over the first.
        m.CubPos = t.Int(5, 400);
        m.PodSvet = t.Bool();
        break;
    }
    case ecStylize: {
        p.PenDBrid = t.Int(2, 95);
        p.PenCola = t.Int(0, kColourMax);
        // The three flags of this group are not adjacent in the text, so each is applied when its
        // turn comes and the last one set to true wins. True, False, True first turns PenDColor
        // on, then PenDSt clears it and stays on alone.
        const std::initializer_list<bool*> fill = {&p.PenDColor, &p.PenDText, &p.PenDSt};
        SetRadio(fill, &p.PenDColor, t.Bool());
        p.ZalCola = t.Int(0, kColourMax);
        SetRadio(fill, &p.PenDText, t.Bool());
        p.TextureIndex = t.Int(-1, 1 << 20);
        SetRadio(fill, &p.PenDSt, t.Bool());
        p.WoodBrid = t.Int(2, 95);
        p.WoodFileName = t.Text();
        p.NaDav = t.Bool();
        p.ComxHue = t.Int(-100, 100);
        p.ComxBrid = t.Int(-100, 100);
        p.ComxCont = t.Int(-100, 100);
        p.ComxMono = t.Bool();
        p.ComxObvod = t.Bool();
        p.SGlowCont = t.Int(-200, 200);
        p.SGlowSoft = t.Bool();
        // These are the same two setup fields that the light category uses, with the same limits.
        s.DarkBrid = t.Int(40, 100);
        s.DarkAllBrid = t.Int(25, 100);
        break;
    }
    case ecNature:
        s.StarsDark = t.Int(40, 150);
        s.StarsBrid = t.Int(25, 100);
        s.AtmDark = t.Int(0, 150);
        break;
    default:
        break;
    }
}

QString GetParamAsString(const TEffectParam& value)
{
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    if (const int* i = std::get_if<int>(&value))
        return QString::number(*i);
    // std::get throws for any type other than a string, so a new alternative in TEffectParam needs
    // its own branch above.
    return std::get<QString>(value);
}

QString WriteEffectChainParams(const TEffectChain& chain)
{
    QString out;
    auto put = [&out](const QString& piece) {
        // A line break would split the line: it becomes a space.
        QString safe = piece;
        safe.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        AppendMacroPiece(out, safe);
    };
    auto num = [](int v) { return QString::number(v); };
    // The reader takes this number as one more than the count of entries: 3 announces two entries,
    // 1 an empty chain.
    put(num(chain.efnum()));
    for (const TEffectChainEntry& e : chain.Entries) {
        const TArtos& r = e.Record;
        for (const QString& piece :
             {num(r.cat), num(r.subcat), num(r.kind), num(r.process),
              r.opas ? QStringLiteral("True") : QStringLiteral("False"), num(r.opas_level), num(r.level),
              num(r.forma), num(r.size)})
            put(piece);
        // The count lets the reader find the next entry, which starts 10 + count pieces after this
        // one, even when it does not keep the parameters.
        put(num(int(e.Params.size())));
        for (const TEffectParam& v : e.Params)
            put(GetParamAsString(v));
    }
    if (!chain.Entries.empty())
        put(QString::number(chain.Seed));
    return out;
}

TNoiseRandom EffectEntryRandom(uint32_t seed, int index)
{
    // A 32-bit finalizer over seed and index: neighbouring entries start far apart.
    uint32_t x = seed ^ (uint32_t(index) * 0x9E3779B9u);
    // Each xor-shift and each multiplication by an odd number can be reversed, so different
    // indices under one seed never end in the same value.
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return TNoiseRandom(x);
}

// Entries are appended as they are read and the controls change along the way, so after a false
// return the chain may be partly filled and must not be used.
bool ReadEffectChainParams(const QStringList& pieces, TEffectControls& controls, TEffectChain& chain,
                           QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = QStringLiteral("Применение эффекта: ") + why;
        return false;
    };
    // A missing or unreadable number takes the fallback without an error; only the range checks
    // below can refuse the text.
    auto integer = [&pieces](qsizetype i, int fallback) {
        bool ok = false;
        const int v = i < pieces.size() ? pieces[i].toInt(&ok) : 0;
        return ok ? v : fallback;
    };
    chain.Entries.clear();
    // An empty list reads as 1, which gives a valid chain without entries.
    const int efnum = integer(0, 1);
    if (efnum < 1 || efnum - 1 > kMaxEffectChain)
        return fail(QStringLiteral("число эффектов %1 вне пределов 0..%2").arg(efnum - 1).arg(kMaxEffectChain));
    // p is the first piece of the current entry. With 2 and 0 parameters, the entries start at 1
    // and 13 and the seed is at 23.
    qsizetype p = 1;
    for (int i = 1; i < efnum; ++i) {
        // This check must come before the direct access to pieces[p + 4].
        if (p + 10 > pieces.size())
            return fail(QStringLiteral("эффект %1 записан не полностью").arg(i));
        TEffectChainEntry e;
        TArtos& r = e.Record;
        r.cat = integer(p, 0);
        r.subcat = integer(p + 1, 0);
        r.kind = integer(p + 2, 0);
        r.process = integer(p + 3, 0);
        bool opas = false;
        r.opas = ParseMacroBool(pieces[p + 4], opas) && opas;
        r.opas_level = std::clamp(integer(p + 5, 0), 0, 255);
        r.level = integer(p + 6, 0);
        r.forma = integer(p + 7, 0);
        r.size = integer(p + 8, 0);
        const int count = integer(p + 9, 0);
        // An entry of no known category applies no operation and keeps no
        // parameters; its area or transparency step still runs.
        const bool known = r.cat >= 0 && r.cat < kEffectCategoryCount;
        if (known && !IsEffectInTable(r.cat, r.subcat, r.kind))
            return fail(QStringLiteral("эффекта %1/%2/%3 нет в каталоге").arg(r.cat).arg(r.subcat).arg(r.kind));
        if (r.process < 0 || r.process >= kEffectAreaCount)
            return fail(QStringLiteral("область %1 неизвестна").arg(r.process));
        // Without this, mid() would quietly return a shorter list and p would move past the end.
        if (count < 0 || count > pieces.size() - (p + 10))
            return fail(QStringLiteral("параметры эффекта %1 записаны не полностью").arg(i));
        if (known) {
            // The trip through the controls makes the stored values complete and in range: a light
            // entry whose first text is 200 stores 100, missing texts become defaults and surplus
            // ones are dropped.
            ParseParametrs(r.cat, pieces.mid(p + 10, count), controls);
            e.Params = AddParametrsById(r.cat, controls);
        }
        chain.Entries.push_back(std::move(e));
        p += 10 + count;
    }
    // The seed follows the entries; older steps have none and replay with 0.
    bool seeded = false;
    const uint seed = p < pieces.size() ? pieces[p].trimmed().toUInt(&seeded) : 0;
    chain.Seed = seeded ? uint32_t(seed) : 0;
    return true;
}

TEffectResult ApplyChainEntry(TBitmap32& picture, const TArtos& entry, const TEffectControls& controls,
                              const TEffectContext& context, TNoiseRandom& rng)
{
    // The picture before the operation, kept only when the area or the
    // transparency needs it: holding it makes the operation copy the picture.
    // A failed operation leaves the picture as it was by itself.
    TBitmap32 base;
    if (entry.process != eaWhole || entry.opas)
        base = picture;
    TEffectRun run{controls, context, rng};
    const bool known = entry.cat >= 0 && entry.cat < kEffectCategoryCount;
    const TEffectResult r =
        known ? ApplyEffectOperation(picture, entry.cat, entry.subcat, entry.kind, run) : TEffectResult{};
    // An empty base means that neither step was asked for, so the operation's own result is final.
    if (!r || base.Empty())
        return r;
    const TEffectResult area =
        ApplyAreaOrTransparency(picture, base, entry.process, entry.opas, entry.opas_level, context.ProgramDir);
    // The operation has already changed the picture when the mask turns out to be unreadable;
    // putting the base back makes the entry fail as a whole.
    if (!area)
        picture = base;
    return area;
}

TEffectResult ReplayEffectChain(TBitmap32& picture, const TEffectChain& chain, TEffectControls& controls,
                                const TEffectContext& context, const std::function<void()>& betweenEntries)
{
    for (size_t index = 0; index < chain.Entries.size(); ++index) {
        const TEffectChainEntry& e = chain.Entries[index];
        // An entry without parameters runs with whatever the controls hold at that moment.
        if (!e.Params.empty()) {
            QStringList texts;
            for (const TEffectParam& v : e.Params)
                texts << GetParamAsString(v);
            // Going through the texts again applies the same limits as reading a macro does.
            ParseParametrs(e.Record.cat, texts, controls);
        }
        // Called before every entry, the first included, once its parameters are in the controls.
        if (betweenEntries)
            betweenEntries();
        // A fresh generator for each index keeps an entry's noise independent of how many numbers
        // the earlier entries drew.
        TNoiseRandom rng = EffectEntryRandom(chain.Seed, int(index));
        const TEffectResult r = ApplyChainEntry(picture, e.Record, controls, context, rng);
        // Entries that ran before the failing one stay applied, so a caller that wants all or
        // nothing must pass a copy.
        if (!r)
            return r;
    }
    return {};
}
