/*
 * Gives typed access to a few INI entries: the getters read from m_ini, the setters change m_ini,
 * and Save writes it out to the file, so a caller must call Save after its last setter.
 */
#include "shell/settings/ConfygIni.h"

#include "shell/userdata/UserDataPath.h"

namespace {
const QString kBase = QStringLiteral("Base");
const QString kForm = QStringLiteral("Form");
}  // namespace

QString TConfygIni::DefaultFileName()
{
    return GetUserDataPath(QStringLiteral("Confyg.ini"));
}

TConfygIni::TConfygIni()
    : TConfygIni(DefaultFileName())
{
}

TConfygIni::TConfygIni(const QString& fileName)
    : m_ini(fileName)
{
}

int TConfygIni::SaveMode() const
{
    return m_ini.ReadInteger(kBase, QStringLiteral("SaveMode"), 1);
}

bool TConfygIni::Interpolate() const
{
    // Only a stored 1 turns this on; 2 or -1 reads as off.
    return m_ini.ReadInteger(kForm, QStringLiteral("Interpolate"), 0) == 1;
}

void TConfygIni::SetSaveModeText(const QString& text)
{
    bool ok = false;
    const int mode = text.trimmed().toInt(&ok);
    // " 2 " stores 2 and "abc" stores 1, matching SaveMode()'s default; the range is not checked,
    // so "7" stores 7.
    m_ini.WriteInteger(kBase, QStringLiteral("SaveMode"), ok ? mode : 1);
}

void TConfygIni::SetInterpolate(bool on)
{
    m_ini.WriteInteger(kForm, QStringLiteral("Interpolate"), on ? 1 : 0);
}

void TConfygIni::SetCool(int place)
{
    m_ini.WriteInteger(kForm, QStringLiteral("Cool"), place);
}

bool TConfygIni::Save(QString* error) const
{
    return m_ini.UpdateFile(error);
}
