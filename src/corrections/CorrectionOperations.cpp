/*
 * Keeps named values for one run of a picture operation, maps operation ids to the functions that
 * apply them, and converts the values to and from the macro line. A replay reads stored pieces
 * with ReadOperationValues, finds the function with FindCorrectionOperation and passes it the
 * values; recording goes the other way through WriteOperationValues. Both directions walk the
 * parameters of the operation's table row in order, so the names used in the apply functions must
 * match that row. The list of operations is one shared static, filled by registrations before it
 * is looked up.
 */
#include "corrections/CorrectionOperations.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "automation/MacroOperationTable.h"
#include "corrections/ops/GeometryOps.h"
#include "corrections/ops/ToneOps.h"
#include "platform/gr32/TBitmap32.h"
#include "shell/mainform/Subsystems.h"

// Replaces the value of a name already present, so each name occurs once and keeps its first
// position.
void TOperationValues::Set(const char* name, TMacroValue value)
{
    for (auto& [n, v] : m_values)
        if (qstrcmp(n, name) == 0) {
            v = std::move(value);
            return;
        }
    // Only the pointer to the name is stored. It must outlive this object, as string literals and
    // the names in the operation table do.
    m_values.emplace_back(name, std::move(value));
}

// The pointer leads into m_values, so a later Set that adds a name can leave it dangling. Lists
// given through SetList are not found here.
const TMacroValue* TOperationValues::Find(const char* name) const
{
    for (const auto& [n, v] : m_values)
        if (qstrcmp(n, name) == 0)
            return &v;
    return nullptr;
}

// Converts whatever type was stored: a missing name gives 0, true gives 1, a real is rounded with
// halves away from zero (2.5 gives 3, -2.5 gives -3), and text that is no integer gives 0.
int TOperationValues::Int(const char* name) const
{
    const TMacroValue* v = Find(name);
    if (!v)
        return 0;
    if (const int* i = std::get_if<int>(v))
        return *i;
    if (const bool* b = std::get_if<bool>(v))
        return *b ? 1 : 0;
    if (const double* d = std::get_if<double>(v))
        return int(std::lround(*d));
    return std::get<QString>(*v).toInt();
}

bool TOperationValues::Bool(const char* name) const
{
    const TMacroValue* v = Find(name);
    if (!v)
        return false;
    if (const bool* b = std::get_if<bool>(v))
        return *b;
    // Other types go through Int and its rounding, so a real 0.4 counts as false and 0.5 as true;
    // the text "true" is no integer and gives false.
    return Int(name) != 0;
}

double TOperationValues::Real(const char* name) const
{
    const TMacroValue* v = Find(name);
    if (!v)
        return 0;
    if (const double* d = std::get_if<double>(v))
        return *d;
    if (const QString* s = std::get_if<QString>(v)) {
        // As the straightening dialog writes it: the decimal comma, or a point.
        bool ok = false;
        // "1,5" is read here as 1.5; "1.5" fails in this locale and is read by the second attempt,
        // which expects a point.
        double r = QLocale(QLocale::Russian).toDouble(*s, &ok);
        if (!ok)
            r = s->trimmed().toDouble(&ok);
        // NaN keeps unreadable text apart from a missing value, which gives 0. RotateHoriz relies
        // on this to refuse the step instead of turning by 0.
        return ok ? r : std::numeric_limits<double>::quiet_NaN();
    }
    return Int(name);
}

// Lists live apart from the single values, so Int, Has and All do not see them.
void TOperationValues::SetList(const char* name, std::vector<int> values)
{
    for (auto& [n, v] : m_lists)
        if (qstrcmp(n, name) == 0) {
            v = std::move(values);
            return;
        }
    m_lists.emplace_back(name, std::move(values));
}

const std::vector<int>& TOperationValues::IntList(const char* name) const
{
    // One shared empty list lets a reference be returned for an unknown name too. An empty result
    // therefore also covers a list that was set but has no elements.
    static const std::vector<int> none;
    for (const auto& [n, v] : m_lists)
        if (qstrcmp(n, name) == 0)
            return v;
    return none;
}

namespace {

using Id = TMacroOperationId;

bool Balance(TBitmap32& p, const TOperationValues& v, bool, QString*)
{
    // Values are passed on without a range check here, and a name missing from the set counts as
    // 0.
    ApplyColorBalance(p, TColorBalanceParams{v.Int("ERed"), v.Int("EGreen"), v.Int("EBlue")});
    return true;
}

bool Contrast(TBitmap32& p, const TOperationValues& v, bool, QString*)
{
    ApplyBrightnessContrast(p, TBrightnessContrastParams{v.Int("EBrid"), v.Int("EContrast")});
    return true;
}

bool Hue(TBitmap32& p, const TOperationValues& v, bool, QString*)
{
    // The same bitmap is passed as both picture arguments, so the change happens in place.
    ApplyHueSatLight(p, p, THueSatLightParams{v.Int("EHue"), v.Int("ESat"), v.Int("ELum")});
    return true;
}

// 180 and 270 turn by that much; any other angle a quarter turn.
bool RotateFix(TBitmap32& p, const TOperationValues& v, bool, QString*)
{
    // A missing FixAngle reads as 0 and so also becomes a turn by 90.
    const int angle = v.Int("FixAngle");
    RotateFixed(p, angle == 180 || angle == 270 ? angle : 90);
    return true;
}

// Free rotation, then the automatic crop when it was on.
bool Rotate(TBitmap32& p, const TOperationValues& v, bool smooth, QString*)
{
    const int angle = v.Int("ALV");
    // The size must be taken before the turn, because RotateByAngle works on this same bitmap and
    // AutoCrop needs the earlier dimensions.
    const QSize original(p.Width(), p.Height());
    RotateByAngle(p, angle, smooth);
    if (v.Bool("CheckBoxAuroCropRotate"))
        AutoCrop(p, original, -angle);
    return true;
}

// The dialog measures angles within a quarter turn; anything beyond a full
// turn, or no number at all, can only come from a damaged macro and would
// shrink the picture to nothing.
constexpr double kMaxStraighteningAngle = 360;

bool RotateHoriz(TBitmap32& p, const TOperationValues& v, bool, QString* error)
{
    const double angle = v.Real("Ugl");
    // NaN compares false with any limit, so the finite test is needed beside the range test. Both
    // run before the picture is touched, which keeps it unchanged on refusal.
    if (!std::isfinite(angle) || std::fabs(angle) > kMaxStraighteningAngle) {
        if (error)
            *error = QStringLiteral("Недопустимый угол выравнивания горизонта");
        return false;
    }
    // The sign is reversed for the turn: a stored angle of 2.5 turns by -2.5.
    RotateAndCrop(p, -angle);
    return true;
}

bool Flip(TBitmap32& p, const TOperationValues& v, bool, QString*)
{
    if (v.Bool("VerticalFlipping"))
        FlipVertical(p);
    else
        FlipHorizontal(p);
    return true;
}

}  // namespace

// Resizing and cropping, in their own folders.
bool PlayResizeStep(TBitmap32& picture, const TOperationValues& values, bool smooth, QString* error);
bool PlayCropStep(TBitmap32& picture, const TOperationValues& values, bool smooth, QString* error);

namespace {

std::vector<TCorrectionOperation>& AllOperations()
{
    // Built on the first call, so a registration can arrive before anything else has used the
    // list. Sorting happens only when a registration appends, so entries written here belong in id
    // order.
    static std::vector<TCorrectionOperation> ops = {
        {Id::Balance, Balance},
        {Id::Contrast, Contrast},
        {Id::Hue, Hue},
        {Id::Size, PlayResizeStep},
        {Id::Crop, PlayCropStep},
        {Id::RotateFix, RotateFix},
        {Id::Rotate, Rotate},
        {Id::RotateHoriz, RotateHoriz},
        {Id::Flip, Flip},
    };
    return ops;
}

}  // namespace

void RegisterCorrectionOperation(const TCorrectionOperation& operation)
{
    // Uses AllOperations directly: CorrectionOperations would call Subsystems while the
    // registrations are still running.
    std::vector<TCorrectionOperation>& ops = AllOperations();
    for (TCorrectionOperation& op : ops)
        if (op.id == operation.id) {
            // The id is the sort key and stays the same, so the replaced entry keeps its place.
            op = operation;
            return;
        }
    // Appending may move the whole vector, so pointers from an earlier FindCorrectionOperation
    // must not be kept across a registration.
    ops.push_back(operation);
    std::sort(ops.begin(), ops.end(),
              [](const TCorrectionOperation& a, const TCorrectionOperation& b) { return int(a.id) < int(b.id); });
}

const std::vector<TCorrectionOperation>& CorrectionOperations()
{
    Subsystems();  // every folder's registration has run
    return AllOperations();
}

const TCorrectionOperation* FindCorrectionOperation(TMacroOperationId id)
{
    for (const TCorrectionOperation& op : CorrectionOperations())
        if (op.id == id)
            return &op;
    return nullptr;
}

// Throws for an unknown operation as well as an unknown name. When a name is repeated in the row,
// the first entry is returned.
const TMacroParamDef& CorrectionParam(TMacroOperationId id, const char* name)
{
    if (const TMacroOperationDef* op = FindMacroOperation(id))
        for (const TMacroParamDef& d : op->params)
            if (qstrcmp(d.name, name) == 0)
                return d;
    throw std::logic_error(std::string("no parameter ") + name);
}

namespace {

// How many times a name occurs in the row, counting the pieces of each occurrence.
int PiecesNamed(const TMacroOperationDef& op, const char* name)
{
    // A name in three entries with count 1 gives 3, as does one entry with count 3; IsListParam
    // treats both as a list.
    int n = 0;
    for (const TMacroParamDef& d : op.params)
        if (qstrcmp(d.name, name) == 0)
            n += d.count;
    return n;
}

bool IsListParam(const TMacroOperationDef& op, const TMacroParamDef& d)
{
    return (d.type == TMacroParamType::Integer || d.type == TMacroParamType::Colour) && PiecesNamed(op, d.name) > 1;
}

}  // namespace

QString WriteOperationValues(TMacroOperationId id, const TOperationValues& values)
{
    const TMacroOperationDef* op = FindMacroOperation(id);
    if (!op)
        return QString();
    bool anyList = false;
    for (const TMacroParamDef& d : op->params)
        anyList = anyList || !values.IntList(d.name).empty();
    // Without lists the general writer does the whole line; the loop below is needed only when a
    // name has several values.
    if (!anyList)
        return WriteMacroParams(int(id), values.All());
    QString text;
    // A name can return in a later entry of the row, so its position must survive between entries.
    std::vector<std::pair<const char*, size_t>> used;  // pieces of each list written so far
    for (const TMacroParamDef& d : op->params) {
        const std::vector<int>& list = values.IntList(d.name);
        if (list.empty()) {
            QString piece = d.defaultValue ? QString::fromUtf8(d.defaultValue) : QString();
            for (const auto& [name, value] : values.All())
                if (qstrcmp(name, d.name) == 0)
                    piece = FormatMacroValue(value);
            // A single value is repeated for every piece its entry takes, which keeps the
            // following parameters at their places in the line.
            for (int i = 0; i < d.count; ++i)
                text += piece + kMacroParamTerminator;
            continue;
        }
        auto at = std::find_if(used.begin(), used.end(), [&](const auto& u) { return qstrcmp(u.first, d.name) == 0; });
        if (at == used.end())
            at = used.insert(used.end(), {d.name, 0});
        // With the list 10, 20 and a name in three entries of count 1, the entries write 10, 20
        // and then the default, or an empty piece when there is none.
        for (int i = 0; i < d.count; ++i, ++at->second) {
            const QString piece = at->second < list.size() ? QString::number(list[at->second])
                                  : d.defaultValue         ? QString::fromUtf8(d.defaultValue)
                                                           : QString();
            text += piece + kMacroParamTerminator;
        }
    }
    return text;
}

TOperationValues ReadOperationValues(TMacroOperationId id, const QStringList& pieces)
{
    TOperationValues values;
    const TMacroOperationDef* op = FindMacroOperation(id);
    if (!op)
        return values;
    const TMacroParamReader r(int(id), pieces);
    int piece = 1;  // where this parameter starts in the line
    std::vector<std::pair<const char*, std::vector<int>>> lists;
    for (const TMacroParamDef& d : op->params) {
        const int first = piece;
        // Advances before any branch, so skipped or list parameters still take up their pieces:
        // counts 1, 3, 1 start at 1, 2 and 5.
        piece += d.count;
        if (IsListParam(*op, d)) {
            auto at = std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return qstrcmp(l.first, d.name) == 0; });
            if (at == lists.end())
                at = lists.insert(lists.end(), {d.name, {}});
            // Read by position, since a repeated name would not tell its entries apart.
            for (int i = 0; i < d.count; ++i)
                at->second.push_back(r.Int(first + i));
            continue;
        }
        switch (d.type) {
        case TMacroParamType::Integer:
        case TMacroParamType::Colour: {
            // A value whose default depends on the picture is left out when
            // the piece is no number; the function then takes the picture's.
            bool number = false;
            r.Raw(d.name).trimmed().toInt(&number);
            if (d.defaultValue || number)
                values.Set(d.name, r.Int(d.name));
            break;
        }
        case TMacroParamType::Boolean: values.Set(d.name, r.Bool(d.name)); break;
        case TMacroParamType::Real:
            // Kept as stored; the function reads it and refuses what is no number.
            values.Set(d.name, d.defaultValue ? TMacroValue(r.Real(d.name)) : TMacroValue(r.Raw(d.name)));
            break;
        case TMacroParamType::Text: values.Set(d.name, r.Text(d.name)); break;
        }
    }
    // Stored only after the loop, because a repeated name completes its list over several entries.
    for (auto& [name, list] : lists)
        values.SetList(name, std::move(list));
    return values;
}
