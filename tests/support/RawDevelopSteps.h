#pragma once

// Steps of the tests that call a camera file's development off, or end its
// helper, while it runs: a file whose full-size development takes a while,
// and the RAW window's full-size preview started as a user starts it.

#include <QCheckBox>
#include <QString>

#include "document/raw/TFormOpenRAW.h"
#include "platform/rawproc/RawProcess.h"
#include "raw/BayerDng.h"
#include "support/WindowDriver.h"

namespace qvtest {

// Writes a camera file of width x height at path, and ends the idle
// helpers: the one that develops the file is then the only helper the
// program runs. False when the file could not be written.
inline bool WriteSlowDng(const QString& path, int width, int height)
{
    rawtest::TDngSpec spec;
    spec.width = width;
    spec.height = height;
    if (!rawtest::WriteBayerDng(path, spec))
        return false;
    TRawDecoderProcess::EndIdleHelpers();
    return true;
}

// Starts the development of the RAW window's full-size preview, as a user
// does: the box of the half-size preview ticked if it is not, then cleared.
inline void StartFullSizePreview(TFormOpenRAW& dlg)
{
    if (!dlg.CheckBoxHalfSize->isChecked())
        Click(dlg.CheckBoxHalfSize);
    Click(dlg.CheckBoxHalfSize);
}

}  // namespace qvtest
