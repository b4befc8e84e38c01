#pragma once

// The calendar photo on the main window: placing it on the main view with
// the photo page's choices, the frame and mask dialogs, the crop window, and
// the two layer operations the frame and button-effect dialogs use.

#include <functional>

#include "calendar/photo/TCalendarPhotoPage.h"

class TBitmap32;
class TMainForm;
struct TLayerRect;

// Places the photo into area on the main view (AddAutoPhoto of the main
// window): the page's file, fitting, mask and frame; a message box for
// whatever went wrong; the selection cleared afterwards.
void MainFormAddAutoPhoto(TMainForm* form, TCalendarPhotoPage* page, const TCalRect& area);
// Frames the selected layer, or the whole picture, with the frame dialog's tile.
void MainFormAutoFraming(TMainForm* form);

// The page's link to the main window. area gives the photo area of the
// calendar just generated; regenerate re-runs the calendar generation (the
// crop window's OK places the cropped photo through it).
TCalendarPhotoPage::THost MainFormPhotoHost(TMainForm* form, TCalendarPhotoPage** page,
                                            std::function<TCalRect()> area, std::function<void()> regenerate);

// Moves every layer of the main view; the layer at index takes the bitmap and rectangle.
void MainFormDinLayers(TMainForm* form, double dx, double dy);
void MainFormReBord(TMainForm* form, const TBitmap32& bitmap, int index, const TLayerRect& rect);
