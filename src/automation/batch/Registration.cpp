// Batch processing: the batch page of the photo browser.
#include "automation/batch/TBatchPage.h"
#include "output/browser/TForm1.h"
#include "shell/mainform/Subsystems.h"
#include "shell/mainform/TMainForm.h"

namespace {

void AttachBatch(TMainForm*)
{
    // Every browser window gets its page; the main window it belongs to
    // carries the macro replays.
    TForm1::BatchPageBuilder() = [](TForm1* browser) {
        new TBatchPage(browser, qobject_cast<TMainForm*>(browser->parentWidget()));
    };
}

}  // namespace

void QvRegister_automation_batch(TSubsystemRegistry& r)
{
    r.Attach(QStringLiteral("automation: batch processing"), 865, AttachBatch);
}
