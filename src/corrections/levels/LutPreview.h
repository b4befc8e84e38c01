#pragma once

#include "platform/gr32/TBitmap32.h"

class TMainForm;
struct TGimpLut;

// The main picture while a tone dialog is open. The picture before the
// command is moved aside (not copied); a picture larger than the screen is
// previewed on a screen-sized copy at the same apparent size, and OK maps
// the whole picture through the same tables, so the commit shows what the
// preview showed.
class TLutPreview {
public:
    explicit TLutPreview(TMainForm* form);
    ~TLutPreview();  // puts the picture back unless committed

    // The picture as it was when the dialog opened.
    const TBitmap32& Source() const;
    // Shows the picture mapped through the tables.
    void Show(const TGimpLut& lut);
    // The whole picture mapped through the tables becomes the main picture.
    void Commit(const TGimpLut& lut);
    // The main picture becomes the picture before the command again.
    void Restore();

private:
    void EndReduced();
    void TakeSource();

    TMainForm* m_form;
    TBitmap32 m_source;
    TBitmap32 m_reduced;
    double m_scaleBefore = 1;
    bool m_reducedShown = false;
    bool m_taken = false;  // the picture moved aside on the first preview
    bool m_done = false;
};
