#pragma once

// The colour module "Магия цвета" behind one narrow call, and the main
// window's bridge to it: the pixel order exchanged with the module, the
// message callback, and the command that commits its result.

#include <cstdint>

class QWidget;
class TBitmap32;
class TMainForm;

// How the module reports to the user: one zero-terminated UTF-16 text.
using TModuleMessageCallback = void (*)(const char16_t* text);

// The module's entry. pixels: width x height pixels of 4 bytes, red, green,
// blue, alpha in memory, rows without padding; worked on in place. language:
// the interface language ("ru"). Shows the module's window over parent and
// returns true when the buffer holds a result (OK), false when cancelled or
// the arguments are unusable (the buffer is then untouched). Alpha is kept.
bool showWindowModule(QWidget* parent, int width, int height, uint8_t* pixels, const char* language,
                      TModuleMessageCallback message);

// The module's work after OK: the settings applied to its buffer (red,
// green, blue, alpha in memory), row-parallel.
struct TColorMagicParams;
void ApplyColorMagicToBuffer(uint8_t* pixels, int width, int height, const TColorMagicParams& params);

// dest := source with bytes 0 and 2 of every pixel exchanged (blue and red),
// green and alpha kept; dest takes source's size (only source's pixels are
// read, whatever size dest had).
void ConvertBitsBGR(const TBitmap32& source, TBitmap32& dest);

// The module's message callback: the text in a plain message box.
void ShowDllMessage(const char16_t* text);

// "Магия цвета (цветокоррекция)": hands the picture to the module and
// commits its result as one "Магия цвета" step (no macro operation). A
// cancelled module, a refused holder question or an error leaves the
// picture and history as they were; an error is reported.
void ColorMagicMIClick(TMainForm* form);
void ColorMagicDLLMIClick(TMainForm* form);
