#pragma once

// The Cancel of the panels that place layers over the picture (clip art,
// text, postcard caption), shared so each panel cancels the same way, and
// the common tail of every side panel's Cancel.

class TMainForm;

// The common tail of the side panels' Cancel: the next-photo strip is shown
// again and repainted.
void AfterCancel(TMainForm* form);

// The clip-art panel's Cancel, also the first step of the text panel's.
// While the picture is held by the clip-art, text or postcard function it
// forgets the temporary layers, deletes every layer of the view, clears the
// selection and its frame, puts the base copy back as the picture, fits the
// view, makes the arrow tool current with the default cursor and runs
// AfterCancel. Whatever the holder, it then releases the picture, takes the
// layer menu off the view and hides the clip-art panel (the side-column
// widget named "ClipArtPanel", when there is one).
void ButtonClipArtCancelClick(TMainForm* form);
