#pragma once

// The open road's camera RAW step: the RAW development dialog registers
// itself here, and the open road hands every RAW file to it.

#include <QString>

#include <functional>

class TBitmap32;
class TMainForm;
struct TImageIOParams;

enum class TRawOpenResult {
    Opened,     // out holds the developed picture
    Cancelled,  // the user cancelled: the current picture stays
    Failed,     // the failure was shown: the current picture stays
};

// showDialog: show the dialog (the user's own open); isPreview: only the
// embedded thumbnail. params gets what the file carries that the saves of
// the developed picture keep (its camera data).
using TRawOpener = std::function<TRawOpenResult(TMainForm* form, const QString& fileName, bool showDialog,
                                                bool isPreview, TBitmap32& out, TImageIOParams& params)>;
void SetRawOpener(TRawOpener opener);
const TRawOpener& RawOpener();
