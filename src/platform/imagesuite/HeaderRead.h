#pragma once

#include <QtGlobal>

#include <functional>

// While it lives, `told` hears on this thread the size each JPEG, PNG or
// TIFF header read here gives, once it passed the size checks and before
// the first row is decoded; `manyPasses` for a progressive JPEG or an
// interlaced PNG, whose rows are decoded several times over. A caller can
// put its wait up at once for a picture that is known to take long. What
// `told` throws is dropped.
class THeaderReadScope {
public:
    using TTold = std::function<void(qint64 width, qint64 height, bool manyPasses)>;
    explicit THeaderReadScope(TTold told);
    ~THeaderReadScope();
    THeaderReadScope(const THeaderReadScope&) = delete;
    THeaderReadScope& operator=(const THeaderReadScope&) = delete;

private:
    TTold m_told;
    const TTold* m_saved;
};
