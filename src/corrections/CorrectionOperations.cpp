#include "corrections/CorrectionOperations.h"

#include <QLocale>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "automation/MacroOperationTable.h"
#include "corrections/ops/GeometryOps.h"
#include "corrections/ops/ToneOps.h"
#include "platform/gr32/TBitmap32.h"

void TOperationValues::Set(const char* name, TMacroValue value)
{
    for (auto& [n, v] : m_values)
        if (qstrcmp(n, name) == 0) {
            v = std::move(value);
            return;
        }
    m_values.emplace_back(name, std::move(value));
}

const TMacroValue* TOperationValues::Find(const char* name) const
{
    for (const auto& [n, v] : m_values)
        if (qstrcmp(n, name) == 0)
            return &v;
    return nullptr;
}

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
        double r = QLocale(QLocale::Russian).toDouble(*s, &ok);
        if (!ok)
            r = s->trimmed().toDouble(&ok);
        return ok ? r : std::numeric_limits<double>::quiet_NaN();
    }
    return Int(name);
}

namespace {

using Id = TMacroOperationId;

bool Balance(TBitmap32& p, const TOperationValues& v, bool, QString*)
{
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
    ApplyHueSatLight(p, p, THueSatLightParams{v.Int("EHue"), v.Int("ESat"), v.Int("ELum")});
    return true;
}

bool RotateFix(TBitmap32& p, const TOperationValues& v, bool, QString*)
{
    RotateFixed(p, v.Int("FixAngle"));
    return true;
}

// Free rotation, then the automatic crop when it was on.
bool Rotate(TBitmap32& p, const TOperationValues& v, bool smooth, QString*)
{
    const int angle = v.Int("ALV");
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
    if (!std::isfinite(angle) || std::fabs(angle) > kMaxStraighteningAngle) {
        if (error)
            *error = QStringLiteral("Недопустимый угол выравнивания горизонта");
        return false;
    }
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

const std::vector<TCorrectionOperation>& CorrectionOperations()
{
    static const std::vector<TCorrectionOperation> ops = {
        {Id::Balance, Balance},
        {Id::Contrast, Contrast},
        {Id::Hue, Hue},
        {Id::RotateFix, RotateFix},
        {Id::Rotate, Rotate},
        {Id::RotateHoriz, RotateHoriz},
        {Id::Flip, Flip},
    };
    return ops;
}

const TCorrectionOperation* FindCorrectionOperation(TMacroOperationId id)
{
    for (const TCorrectionOperation& op : CorrectionOperations())
        if (op.id == id)
            return &op;
    return nullptr;
}

const TMacroParamDef& CorrectionParam(TMacroOperationId id, const char* name)
{
    if (const TMacroOperationDef* op = FindMacroOperation(id))
        for (const TMacroParamDef& d : op->params)
            if (qstrcmp(d.name, name) == 0)
                return d;
    throw std::logic_error(std::string("no parameter ") + name);
}

QString WriteOperationValues(TMacroOperationId id, const TOperationValues& values)
{
    return WriteMacroParams(int(id), values.All());
}

TOperationValues ReadOperationValues(TMacroOperationId id, const QStringList& pieces)
{
    TOperationValues values;
    const TMacroOperationDef* op = FindMacroOperation(id);
    if (!op)
        return values;
    const TMacroParamReader r(int(id), pieces);
    for (const TMacroParamDef& d : op->params) {
        switch (d.type) {
        case TMacroParamType::Integer:
        case TMacroParamType::Colour: values.Set(d.name, r.Int(d.name)); break;
        case TMacroParamType::Boolean: values.Set(d.name, r.Bool(d.name)); break;
        case TMacroParamType::Real:
            // Kept as stored; the function reads it and refuses what is no number.
            values.Set(d.name, d.defaultValue ? TMacroValue(r.Real(d.name)) : TMacroValue(r.Raw(d.name)));
            break;
        case TMacroParamType::Text: values.Set(d.name, r.Text(d.name)); break;
        }
    }
    return values;
}
