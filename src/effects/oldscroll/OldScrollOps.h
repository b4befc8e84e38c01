#pragma once

// The old scroll: the photo printed into one of five old papers
// (the user's Data/Canvas/<kind + 1>.jpg) by the picture mix with mode 5,
// pack 0 and amount 100, in colour or monochrome, the paper turned or not.

#include <QSize>

#include "effects/filters/PictureMix.h"

struct TOldScrollChoice {
    int Kind = 0;      // 0 "Бумажный" .. 4 "Старинный"
    int App = 0;       // 0 colour print, 1 monochrome
    bool Rot = false;  // the paper turned a quarter
    bool operator==(const TOldScrollChoice&) const = default;
};

// Copies the choice into the engine settings the mix reads (the paper's
// path included) and prints picture into that paper. On failure (a paper
// that is missing or damaged) picture is unchanged and the result names the file.
TEffectResult RenderOldScroll(TBitmap32& picture, const TOldScrollChoice& choice, TEffectEngineSettings& engine);

// The reduced copy the dialog previews from: the largest size of the
// picture's proportions inside box (never enlarged), resampled linearly.
TBitmap32 OldScrollPreviewBase(const TBitmap32& picture, QSize box);
