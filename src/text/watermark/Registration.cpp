// The watermark window: the command of the "Водяной знак" menu item and the
// tiled text step of macros.
#include "shell/mainform/Subsystems.h"
#include "text/watermark/MainFormWatermark.h"

void QvRegister_text_watermark(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("text: watermark"), 816, AttachWatermark);
}
