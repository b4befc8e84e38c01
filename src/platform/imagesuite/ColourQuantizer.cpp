#include "platform/imagesuite/ColourQuantizer.h"

#include "platform/imagesuite/TIEBitmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

// The colours are counted in cells of 4 x 4 x 4 levels; each cell keeps the
// exact sums of what falls in it, so the palette's colours are exact means
// at full 8-bit precision.
constexpr int kBits = 6;
constexpr int kSide = 1 << kBits;
constexpr int kShift = 8 - kBits;
constexpr int kRefiningPasses = 4;
// The part of each pixel's error handed on to its neighbours, in sixteenths.
constexpr int kDiffusedSixteenths = 12;

struct Moments {
    uint64_t n = 0, r = 0, g = 0, b = 0, sq = 0;

    void Add(const Moments& o)
    {
        n += o.n;
        r += o.r;
        g += o.g;
        b += o.b;
        sq += o.sq;
    }
    Moments Minus(const Moments& o) const { return {n - o.n, r - o.r, g - o.g, b - o.b, sq - o.sq}; }
    // The sum of squared distances of the colours from their mean.
    double Error() const
    {
        if (n == 0)
            return 0;
        const double dr = double(r), dg = double(g), db = double(b);
        return double(sq) - (dr * dr + dg * dg + db * db) / double(n);
    }
};

struct Cell {
    Moments m;
    uint8_t at[3];   // the cell's place on each axis, 0..63
};

struct Box {
    size_t begin, end;   // cells [begin, end)
    Moments m;
    double error;
    bool splittable;
};

// The best cut of a box into two along one axis: the one that leaves the
// smallest error in both halves together. False when no axis can be cut.
bool BestCut(const std::vector<Cell>& cells, const Box& box, int& axis, int& cut)
{
    double best = std::numeric_limits<double>::infinity();
    bool found = false;
    for (int a = 0; a < 3; ++a) {
        std::array<Moments, kSide> slice{};
        for (size_t i = box.begin; i < box.end; ++i)
            slice[cells[i].at[a]].Add(cells[i].m);
        Moments left;
        for (int c = 1; c < kSide; ++c) {
            left.Add(slice[size_t(c - 1)]);
            if (left.n == 0)
                continue;
            if (left.n == box.m.n)
                break;
            const double e = left.Error() + box.m.Minus(left).Error();
            if (e < best) {
                best = e;
                axis = a;
                cut = c;
                found = true;
            }
        }
    }
    return found;
}

int Nearest(const uint8_t* palette, int count, int r, int g, int b)
{
    int best = 0, bestD = std::numeric_limits<int>::max();
    for (int i = 0; i < count; ++i, palette += 3) {
        const int dr = r - palette[0], dg = g - palette[1], db = b - palette[2];
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestD) {
            bestD = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    return best;
}

uint8_t Mean(uint64_t sum, uint64_t n) { return uint8_t(std::min<uint64_t>(255, (sum + n / 2) / n)); }

}  // namespace

TQuantizedPicture QuantizeColours(const TIEBitmap& bmp, int colours, const uint8_t* skip, uint8_t skipIndex)
{
    TQuantizedPicture q;
    const int w = bmp.Width(), h = bmp.Height();
    colours = std::clamp(colours, 2, 256);
    q.Indices.assign(size_t(w) * size_t(h), skipIndex);
    if (w <= 0 || h <= 0)
        return q;

    // Count the colours.
    std::vector<Moments> grid(size_t(kSide) * kSide * kSide);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = bmp.ScanLine(y);
        const uint8_t* k = skip ? skip + size_t(y) * w : nullptr;
        for (int x = 0; x < w; ++x, s += 3) {
            if (k && k[x])
                continue;
            const uint32_t r = s[0], g = s[1], b = s[2];
            Moments& m = grid[(size_t(r >> kShift) << (2 * kBits)) | (size_t(g >> kShift) << kBits) | (b >> kShift)];
            ++m.n;
            m.r += r;
            m.g += g;
            m.b += b;
            m.sq += r * r + g * g + b * b;
        }
    }
    std::vector<Cell> cells;
    Moments all;
    for (size_t i = 0; i < grid.size(); ++i)
        if (grid[i].n) {
            cells.push_back(Cell{grid[i], {uint8_t(i >> (2 * kBits)), uint8_t((i >> kBits) & (kSide - 1)),
                                           uint8_t(i & (kSide - 1))}});
            all.Add(grid[i]);
        }
    grid = {};
    if (cells.empty())
        return q;

    // Cut the box with the largest error until there are enough boxes.
    std::vector<Box> boxes{Box{0, cells.size(), all, all.Error(), cells.size() > 1}};
    while (int(boxes.size()) < colours) {
        int pick = -1;
        for (int i = 0; i < int(boxes.size()); ++i)
            if (boxes[size_t(i)].splittable && (pick < 0 || boxes[size_t(i)].error > boxes[size_t(pick)].error))
                pick = i;
        if (pick < 0)
            break;
        Box& box = boxes[size_t(pick)];
        int axis = 0, cut = 0;
        if (!BestCut(cells, box, axis, cut)) {
            box.splittable = false;
            continue;
        }
        const auto mid = std::partition(cells.begin() + std::ptrdiff_t(box.begin), cells.begin() + std::ptrdiff_t(box.end),
                                        [&](const Cell& c) { return c.at[axis] < cut; });
        const size_t split = size_t(mid - cells.begin());
        Moments left;
        for (size_t i = box.begin; i < split; ++i)
            left.Add(cells[i].m);
        const Moments right = box.m.Minus(left);
        const Box second{split, box.end, right, right.Error(), box.end - split > 1};
        box = Box{box.begin, split, left, left.Error(), split - box.begin > 1};
        boxes.push_back(second);
    }

    q.Colours = int(boxes.size());
    q.Palette.resize(size_t(q.Colours) * 3);
    for (int i = 0; i < q.Colours; ++i) {
        const Moments& m = boxes[size_t(i)].m;
        q.Palette[size_t(i) * 3] = Mean(m.r, m.n);
        q.Palette[size_t(i) * 3 + 1] = Mean(m.g, m.n);
        q.Palette[size_t(i) * 3 + 2] = Mean(m.b, m.n);
    }
    // Refining passes: every cell goes to its nearest colour, and each
    // colour becomes the mean of the cells it took.
    for (int pass = 0; pass < kRefiningPasses; ++pass) {
        std::vector<Moments> sums(size_t(q.Colours));
        for (const Cell& c : cells) {
            const int i = Nearest(q.Palette.data(), q.Colours, Mean(c.m.r, c.m.n), Mean(c.m.g, c.m.n),
                                  Mean(c.m.b, c.m.n));
            sums[size_t(i)].Add(c.m);
        }
        for (int i = 0; i < q.Colours; ++i) {
            const Moments& m = sums[size_t(i)];
            if (m.n == 0)
                continue;
            q.Palette[size_t(i) * 3] = Mean(m.r, m.n);
            q.Palette[size_t(i) * 3 + 1] = Mean(m.g, m.n);
            q.Palette[size_t(i) * 3 + 2] = Mean(m.b, m.n);
        }
    }

    // Map with Floyd-Steinberg error diffusion, every other row right to
    // left. Errors are kept in sixteenths, and three quarters of each are
    // passed on: the full error breaks smooth skies and skin into visible
    // grain for little gain in their colour. The nearest colour is looked up
    // once per cell of 4 x 4 x 4 levels (at the cell's middle) and kept.
    std::vector<int16_t> nearest(size_t(kSide) * kSide * kSide, -1);
    std::vector<int32_t> errNow(size_t(w + 2) * 3, 0), errNext(size_t(w + 2) * 3, 0);
    const uint8_t* pal = q.Palette.data();
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = bmp.ScanLine(y);
        const uint8_t* k = skip ? skip + size_t(y) * w : nullptr;
        uint8_t* out = q.Indices.data() + size_t(y) * w;
        std::fill(errNext.begin(), errNext.end(), 0);
        const bool back = y & 1;
        const int dir = back ? -1 : 1;
        for (int i = 0; i < w; ++i) {
            const int x = back ? w - 1 - i : i;
            if (k && k[x])
                continue;
            int32_t* e = errNow.data() + size_t(x + 1) * 3;
            const uint8_t* s = row + size_t(x) * 3;
            int v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = std::clamp(int(s[c]) + (e[c] + (e[c] >= 0 ? 8 : -8)) / 16, 0, 255);
            const size_t cell = (size_t(v[0] >> kShift) << (2 * kBits)) | (size_t(v[1] >> kShift) << kBits) |
                                size_t(v[2] >> kShift);
            int16_t& index = nearest[cell];
            if (index < 0) {
                constexpr int half = 1 << (kShift - 1);
                index = int16_t(Nearest(pal, q.Colours, (v[0] & ~((1 << kShift) - 1)) + half,
                                        (v[1] & ~((1 << kShift) - 1)) + half, (v[2] & ~((1 << kShift) - 1)) + half));
            }
            out[x] = uint8_t(index);
            const uint8_t* p = pal + size_t(index) * 3;
            for (int c = 0; c < 3; ++c) {
                const int err = (v[c] - p[c]) * kDiffusedSixteenths / 16;
                e[c + dir * 3] += err * 7;
                int32_t* n = errNext.data() + size_t(x + 1) * 3 + size_t(c);
                n[-dir * 3] += err * 3;
                n[0] += err * 5;
                n[dir * 3] += err;
            }
        }
        std::swap(errNow, errNext);
    }
    return q;
}
