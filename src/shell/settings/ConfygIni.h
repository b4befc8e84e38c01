#pragma once

#include <QString>

#include "platform/win/TIniFile.h"

// The program's Confyg.ini in the per-user data folder: the save mode and
// the display interpolation (read at start-up, written at close) and the
// tool panel's place (written only). Other keys and sections the file holds
// are kept as they are. A missing or damaged file gives the defaults.
class TConfygIni {
public:
    // GetUserDataPath("Confyg.ini"): the factory copy is taken on first use.
    static QString DefaultFileName();

    TConfygIni();  // reads DefaultFileName()
    explicit TConfygIni(const QString& fileName);

    // [Base] SaveMode: 0 ask for a name, 1 overwrite, 2 ask; 1 when absent
    // or not a number. Other numbers are returned as they are.
    int SaveMode() const;
    // [Form] Interpolate: smooth display of the picture; off when absent.
    bool Interpolate() const;

    // Takes the save mode as the running program keeps it (decimal text);
    // 1 when the text is not a number.
    void SetSaveModeText(const QString& text);
    void SetInterpolate(bool on);
    // [Form] Cool: 1 tool panel on the left, 2 at the bottom, 3 hidden.
    void SetCool(int place);

    // Writes the file atomically; false (with a reason) when it cannot.
    bool Save(QString* error = nullptr) const;

    const TIniFile& Ini() const { return m_ini; }

private:
    TIniFile m_ini;
};
