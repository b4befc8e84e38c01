/*
 * Runs the colour window on a copy of the main picture and puts the accepted result back as one
 * history step. The command swaps the picture into a red-first buffer; the module swaps that back
 * into its own bitmap for the window to work on. On OK the chosen settings are applied to the
 * buffer itself, which is swapped once more and moved into the main view. The main picture is not
 * written until that last move, so leaving earlier needs no undoing.
 */
#include "effects/colourmodule/ColourModule.h"

#include <QString>

#include <algorithm>
#include <limits>

#include "automation/MacroOperationTable.h"
#include "corrections/filters/PictureCommand.h"
#include "effects/colourmodule/TColorMagicWindow.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"

namespace {

const QString kPresetFile = QStringLiteral("preset.conf");

// Exchanges bytes 0 and 2 of `count` 32-bit pixels from src into dst (may be the same).
void SwapRedBlue(const uint32_t* src, uint32_t* dst, size_t count)
{
    // Bands of 65536 pixels are shared out among the threads; 100000 pixels make two, and the
    // std::min stops the second at 100000. Each index is read once and then written once, which is
    // why src and dst may be the same buffer.
    constexpr size_t kBand = 1 << 16;
    const int bands = int((count + kBand - 1) / kBand);
    qv::ParallelFor(bands, [&](int b0, int b1) {
        const size_t end = std::min(count, size_t(b1) * kBand);
        for (size_t i = size_t(b0) * kBand; i < end; ++i) {
            const uint32_t p = src[i];
            // 0xFF112233 becomes 0xFF332211. A second exchange restores the input, so one routine
            // serves both directions.
            dst[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        }
    }, 1);
}

}  // namespace

bool showWindowModule(QWidget* parent, int width, int height, uint8_t* pixels, const char* language,
                      TModuleMessageCallback message)
{
    // The product is taken in 64 bits so that it cannot wrap before the test. The bound also keeps
    // the byte size, four per pixel, within int.
    if (!pixels || width <= 0 || height <= 0 || qint64(width) * height > std::numeric_limits<int>::max() / 4)
        return false;
    (void)language;  // the module speaks Russian only; "ru" is what the host passes
    const size_t count = size_t(width) * size_t(height);
    auto* rgba = reinterpret_cast<uint32_t*>(pixels);
    // The module works in the program's own pixel order (blue in byte 0).
    TBitmap32 picture;
    picture.SetSizeUninitialized(width, height);
    SwapRedBlue(rgba, picture.Bits(), count);

    auto say = [message](const QString& text) {
        // utf16() points into text's own storage, so the pointer holds only for the duration of
        // the call; a receiver that keeps the message has to copy it.
        if (message)
            message(reinterpret_cast<const char16_t*>(text.utf16()));
    };
    TColorMagicWindow window(parent, picture, GetUserDataPath(kPresetFile), say);
    if (ExecDialog(window) != QDialog::Accepted)
        return false;
    // The settings are applied to the caller's pixels, which nothing has changed so far, and not
    // to the bitmap given to the window.
    ApplyColorMagicToBuffer(pixels, width, height, window.Params());
    return true;
}

void ApplyColorMagicToBuffer(uint8_t* pixels, int width, int height, const TColorMagicParams& params)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    const size_t count = size_t(width) * size_t(height);
    auto* rgba = reinterpret_cast<uint32_t*>(pixels);
    TBitmap32 picture;
    picture.SetSizeUninitialized(width, height);
    SwapRedBlue(rgba, picture.Bits(), count);
    ApplyColorMagic(picture, params);
    SwapRedBlue(picture.ConstBits(), rgba, count);
}

void ConvertBitsBGR(const TBitmap32& source, TBitmap32& dest)
{
    // Only source's pixels are read, however large dest is.
    if (&source == &dest) {
        SwapRedBlue(dest.ConstBits(), dest.Bits(), size_t(dest.Width()) * size_t(dest.Height()));
        return;
    }
    // Storage of the right size is reused. It can stay uninitialised because the exchange below
    // writes every pixel.
    if (dest.Width() != source.Width() || dest.Height() != source.Height())
        dest.SetSizeUninitialized(source.Width(), source.Height());
    SwapRedBlue(source.ConstBits(), dest.Bits(), size_t(source.Width()) * size_t(source.Height()));
}

void ShowDllMessage(const char16_t* text)
{
    if (!text)
        return;
    MessageBox(MainForm, QString::fromUtf16(text), ProgramDisplayName, MB_OK);
}

void ColorMagicMIClick(TMainForm* form) { ColorMagicDLLMIClick(form); }

void ColorMagicDLLMIClick(TMainForm* form)
{
    if (!form->HasPicture())
        return;
    // Declared outside the try block, so it stays in scope through the modal window, the commit
    // and the error report.
    TPictureHold hold(form, CAPTION_COLOR_MAGIC);
    if (!hold.ok)
        return;
    const TCommandOrigin origin = CurrentCommandOrigin();
    // Two origins are reported as they are; every other one is sent as Undefined.
    SendUsage(QStringLiteral("Магия цвета"), origin == TCommandOrigin::FunctionCatalogue || origin == TCommandOrigin::MainMenu
                                                 ? CommandOriginText(origin)
                                                 : CommandOriginText(TCommandOrigin::Undefined));
    GetUserDataPath(kPresetFile);  // the user's copy exists before the module looks for it
    QString failure;
    try {
        const TBitmap32& main = form->ImgView->Bitmap();
        TBitmap32 a;
        ConvertBitsBGR(main, a);
        if (!showWindowModule(form, main.Width(), main.Height(), reinterpret_cast<uint8_t*>(a.Bits()), "ru",
                              ShowDllMessage))
            return;
        // The result is completed in b first: if memory runs out here, the main picture has not
        // been touched yet.
        TBitmap32 b;
        ConvertBitsBGR(a, b);
        form->ImgView->Bitmap() = std::move(b);
        form->ImgView->Changed();
        form->SaveTemp(CAPTION_COLOR_MAGIC, TMacroOperationId::None);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler must come first or the general
        // text would replace this one.
        failure = QStringLiteral("Недостаточно памяти для операции «%1».").arg(CAPTION_COLOR_MAGIC);
    } catch (const std::exception& e) {
        failure = QStringLiteral("Не удалось выполнить операцию «%1»:\n%2").arg(CAPTION_COLOR_MAGIC, QString::fromUtf8(e.what()));
    }
    if (!failure.isEmpty())
        ReportCommandError(form, failure, nullptr);
}
