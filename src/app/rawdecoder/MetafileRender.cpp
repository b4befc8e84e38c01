// WMF through the WMF library's own raster device, EMF through the EMF
// library's SVG writer. See MetafileRender.h.
#include "MetafileRender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/font.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>
}

namespace {

using namespace metafilewire;
using TBytes = std::string_view;

uint16_t Word(TBytes d, size_t at) { return uint16_t(uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8)); }
uint32_t Dword(TBytes d, size_t at) { return uint32_t(Word(d, at)) | (uint32_t(Word(d, at + 2)) << 16); }
int16_t SignedWord(TBytes d, size_t at) { return int16_t(Word(d, at)); }

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr double kScreenDpi = 96;

// Where the records start: after the placeable header, if any, and the
// file's own header.
size_t FirstRecord(TBytes d)
{
    const size_t header = d.size() >= 4 && Dword(d, 0) == kPlaceableKey ? 22 : 0;
    if (header + 18 > d.size())
        return d.size();
    return header + size_t(Word(d, header + 2)) * 2;
}

// What the library may allocate for one file (bitmaps in records included):
// past it an allocation fails and the library gives up on the file.
constexpr size_t kWmfHeapCap = 256u << 20;

struct TWmfHeap {
    size_t used = 0;
};
// Every block carries its size in front, so the total can be kept.
constexpr size_t kBlockHead = 16;

void* HeapMalloc(void* context, size_t size)
{
    auto* heap = static_cast<TWmfHeap*>(context);
    if (size > kWmfHeapCap || heap->used + size > kWmfHeapCap)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHead));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    heap->used += size;
    return block + kBlockHead;
}

void HeapFree(void* context, void* mem)
{
    if (!mem)
        return;
    auto* heap = static_cast<TWmfHeap*>(context);
    auto* block = static_cast<unsigned char*>(mem) - kBlockHead;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    heap->used -= size;
    std::free(block);
}

void* HeapRealloc(void* context, void* mem, size_t size)
{
    if (!mem)
        return HeapMalloc(context, size);
    auto* heap = static_cast<TWmfHeap*>(context);
    auto* block = static_cast<unsigned char*>(mem) - kBlockHead;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > kWmfHeapCap || heap->used - old + size > kWmfHeapCap)
        return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kBlockHead));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    heap->used = heap->used - old + size;
    return grown + kBlockHead;
}

// One play of a file onto a page. The device's functions are wrapped: the
// page is read out before the device writes it away, the black page of the
// second play is made black, ellipses are drawn as polygons (the device
// outlines them but leaves them unfilled), and every shape pays for the
// painting it asks for; once the drawing has asked for more than any
// drawing needs, nothing more is drawn and the play stops.
struct TPlay {
    wmfFunctionReference device{};   // the device's own functions
    bool blackPage = false;
    void* page = nullptr;            // the device's picture, while it plays
    std::vector<uint32_t>* pixels = nullptr;
    std::string* texts = nullptr;    // Cyrillic text runs, on the first play only
    unsigned width = 0, height = 0;
    double scaleX = 1, scaleY = 1;   // pixels per library unit
    double originX = 0, originY = 0; // the page's corner, library units
    int64_t painted = 0;
    bool tooComplex = false;
};
// The library calls the device without a context of ours; one play runs at
// a time on a thread.
thread_local TPlay* t_play = nullptr;

bool Pay(double pixels)
{
    TPlay& p = *t_play;
    if (!(pixels >= 0) || pixels > double(metafilerender::kMaxPaintedPixels))
        pixels = double(metafilerender::kMaxPaintedPixels) + 1;
    p.painted += int64_t(pixels) + 16;
    if (p.painted > metafilerender::kMaxPaintedPixels)
        p.tooComplex = true;
    return !p.tooComplex;
}

// The page area a box of library units covers, in pixels.
double BoxArea(double x0, double y0, double x1, double y1)
{
    const TPlay& p = *t_play;
    const double w = std::min(std::abs(x1 - x0) * p.scaleX + 1, double(p.width));
    const double h = std::min(std::abs(y1 - y0) * p.scaleY + 1, double(p.height));
    return w * h;
}

double Length(const wmfD_Coord& a, const wmfD_Coord& b)
{
    const TPlay& p = *t_play;
    const double dx = std::min(std::abs(double(b.x) - a.x) * p.scaleX, double(p.width) * 4);
    const double dy = std::min(std::abs(double(b.y) - a.y) * p.scaleY, double(p.height) * 4);
    return dx + dy + 1;
}

double PointsArea(const wmfD_Coord* pt, unsigned count)
{
    if (!pt || count == 0)
        return 0;
    double x0 = pt[0].x, x1 = pt[0].x, y0 = pt[0].y, y1 = pt[0].y;
    for (unsigned i = 1; i < count; ++i) {
        x0 = std::min<double>(x0, pt[i].x);
        x1 = std::max<double>(x1, pt[i].x);
        y0 = std::min<double>(y0, pt[i].y);
        y1 = std::max<double>(y1, pt[i].y);
    }
    return BoxArea(x0, y0, x1, y1) + count;
}

void DeviceBegin(wmfAPI* api)
{
    t_play->device.device_begin(api);
    if (api->err != wmf_E_None)
        return;
    wmf_gd_t* gd = WMF_GD_GetData(api);
    // The device's private data starts with its page.
    void* gdData = gd->gd_data;
    t_play->page = gdData ? *static_cast<void**>(gdData) : nullptr;
    int* pixels = t_play->page ? wmf_gd_image_pixels(t_play->page) : nullptr;
    if (!pixels) {
        t_play->page = nullptr;
        return;
    }
    if (t_play->blackPage)
        std::memset(pixels, 0, size_t(gd->width) * size_t(gd->height) * sizeof(int));
}

void DeviceEnd(wmfAPI* api)
{
    if (t_play->page && t_play->pixels) {
        if (const int* pixels = wmf_gd_image_pixels(t_play->page)) {
            const size_t count = size_t(t_play->width) * t_play->height;
            t_play->pixels->assign(reinterpret_cast<const uint32_t*>(pixels),
                                   reinterpret_cast<const uint32_t*>(pixels) + count);
        }
    }
    t_play->device.device_end(api);
    t_play->page = nullptr;
}

void FloodInterior(wmfAPI* api, wmfFlood_t* f)
{
    if (Pay(double(t_play->width) * t_play->height) && t_play->device.flood_interior)
        t_play->device.flood_interior(api, f);
}
void FloodExterior(wmfAPI* api, wmfFlood_t* f)
{
    if (Pay(double(t_play->width) * t_play->height) && t_play->device.flood_exterior)
        t_play->device.flood_exterior(api, f);
}
void DrawPixel(wmfAPI* api, wmfDrawPixel_t* d)
{
    if (Pay(1) && t_play->device.draw_pixel)
        t_play->device.draw_pixel(api, d);
}
void DrawPie(wmfAPI* api, wmfDrawArc_t* a)
{
    if (Pay(BoxArea(a->TL.x, a->TL.y, a->BR.x, a->BR.y)) && t_play->device.draw_pie)
        t_play->device.draw_pie(api, a);
}
void DrawChord(wmfAPI* api, wmfDrawArc_t* a)
{
    if (Pay(BoxArea(a->TL.x, a->TL.y, a->BR.x, a->BR.y)) && t_play->device.draw_chord)
        t_play->device.draw_chord(api, a);
}
void DrawArc(wmfAPI* api, wmfDrawArc_t* a)
{
    if (Pay(Length(a->TL, a->BR) * 2) && t_play->device.draw_arc)
        t_play->device.draw_arc(api, a);
}
void DrawLine(wmfAPI* api, wmfDrawLine_t* l)
{
    if (Pay(Length(l->from, l->to)) && t_play->device.draw_line)
        t_play->device.draw_line(api, l);
}
void PolyLine(wmfAPI* api, wmfPolyLine_t* l)
{
    double length = 0;
    for (unsigned i = 1; l->pt && i < l->count; ++i)
        length += Length(l->pt[i - 1], l->pt[i]);
    if (Pay(length) && t_play->device.poly_line)
        t_play->device.poly_line(api, l);
}
void DrawPolygon(wmfAPI* api, wmfPolyLine_t* l)
{
    if (Pay(PointsArea(l->pt, l->count)) && t_play->device.draw_polygon)
        t_play->device.draw_polygon(api, l);
}
void DrawPolyPolygon(wmfAPI* api, wmfPolyPoly_t* pp)
{
    double area = 0;
    for (unsigned i = 0; pp->pt && pp->count && i < pp->npoly; ++i)
        area += PointsArea(pp->pt[i], pp->count[i]);
    if (Pay(area) && t_play->device.draw_polypolygon)
        t_play->device.draw_polypolygon(api, pp);
}
void DrawRectangle(wmfAPI* api, wmfDrawRectangle_t* r)
{
    if (Pay(BoxArea(r->TL.x, r->TL.y, r->BR.x, r->BR.y)) && t_play->device.draw_rectangle)
        t_play->device.draw_rectangle(api, r);
}
// Ellipses go to the device as the polygon that traces them, which it
// fills and outlines as the metafile asks.
void DrawEllipse(wmfAPI* api, wmfDrawArc_t* arc)
{
    if (!Pay(BoxArea(arc->TL.x, arc->TL.y, arc->BR.x, arc->BR.y)) || !t_play->device.draw_polygon)
        return;
    constexpr int kPoints = 128;
    wmfD_Coord points[kPoints + 1];
    const double cx = (double(arc->TL.x) + arc->BR.x) / 2, cy = (double(arc->TL.y) + arc->BR.y) / 2;
    const double rx = (double(arc->BR.x) - arc->TL.x) / 2, ry = (double(arc->BR.y) - arc->TL.y) / 2;
    for (int i = 0; i <= kPoints; ++i) {
        const double a = 2 * M_PI * (i % kPoints) / kPoints;
        points[i].x = float(cx + rx * std::cos(a));
        points[i].y = float(cy + ry * std::sin(a));
    }
    wmfPolyLine_t polygon{arc->dc, points, kPoints + 1};
    t_play->device.draw_polygon(api, &polygon);
}
void RopDraw(wmfAPI* api, wmfROP_Draw_t* r)
{
    if (Pay(BoxArea(r->TL.x, r->TL.y, r->BR.x, r->BR.y)) && t_play->device.rop_draw)
        t_play->device.rop_draw(api, r);
}
void BmpDraw(wmfAPI* api, wmfBMP_Draw_t* b)
{
    const TPlay& p = *t_play;
    const double w = std::min(b->crop.w * std::abs(b->pixel_width) * p.scaleX + 1, double(p.width));
    const double h = std::min(b->crop.h * std::abs(b->pixel_height) * p.scaleY + 1, double(p.height));
    if (Pay(double(b->crop.w) * b->crop.h + w * h) && t_play->device.bmp_draw)
        t_play->device.bmp_draw(api, b);
}
// Text in the Cyrillic code page with letters past ASCII: the device would
// draw each such byte as a Latin letter, or nothing.
bool IsCyrillicText(const wmfDrawText_t* t)
{
    const wmfFont* font = t->dc ? t->dc->font : nullptr;
    if (!font || font->lfCharSet != metafilewire::kCyrillicCharset || !t->str)
        return false;
    for (const char* c = t->str; *c; ++c)
        if (uint8_t(*c) >= 0x80)
            return true;
    return false;
}

void KeepText(const wmfDrawText_t* t)
{
    TPlay& p = *t_play;
    const size_t length = std::strlen(t->str);
    if (!p.texts || p.texts->size() + sizeof(metafilewire::TWmfTextRun) + length > metafilewire::kMaxWmfTextBytes)
        return;
    const wmfFont* font = t->dc->font;
    metafilewire::TWmfTextRun run;
    run.x = float((t->pt.x - p.originX) * p.scaleX);
    run.y = float((t->pt.y - p.originY) * p.scaleY);
    run.height = float(std::abs(t->font_height) * p.scaleY);
    run.angle = float(font->lfEscapement / 10.0);
    const wmfRGB& c = t->dc->textcolor;
    run.rgb = (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
    run.weight = font->lfWeight;
    run.italic = font->lfItalic;
    run.underline = font->lfUnderline;
    run.strikeout = font->lfStrikeOut;
    run.charset = font->lfCharSet;
    if (font->lfFaceName)
        std::strncpy(run.face, font->lfFaceName, sizeof run.face - 1);
    run.bytes = uint32_t(length);
    p.texts->append(reinterpret_cast<const char*>(&run), sizeof run);
    p.texts->append(t->str, length);
}

void DrawText(wmfAPI* api, wmfDrawText_t* t)
{
    const double box = BoxArea(t->bbox.TL.x, t->bbox.TL.y, t->bbox.BR.x, t->bbox.BR.y);
    if (!Pay(box + (t->str ? double(std::strlen(t->str)) * 64 : 0)))
        return;
    if (IsCyrillicText(t)) {
        if (!t_play->blackPage)
            KeepText(t);
        return;
    }
    if (t_play->device.draw_text)
        t_play->device.draw_text(api, t);
}
double RectsArea(const wmfPolyRectangle_t* r)
{
    double area = 0;
    for (unsigned i = 0; r->TL && r->BR && i < r->count; ++i)
        area += BoxArea(r->TL[i].x, r->TL[i].y, r->BR[i].x, r->BR[i].y);
    return area;
}
void RegionFrame(wmfAPI* api, wmfPolyRectangle_t* r)
{
    if (Pay(RectsArea(r)) && t_play->device.region_frame)
        t_play->device.region_frame(api, r);
}
void RegionPaint(wmfAPI* api, wmfPolyRectangle_t* r)
{
    if (Pay(RectsArea(r)) && t_play->device.region_paint)
        t_play->device.region_paint(api, r);
}
void RegionClip(wmfAPI* api, wmfPolyRectangle_t* r)
{
    if (Pay(double(r->count)) && t_play->device.region_clip)
        t_play->device.region_clip(api, r);
}

// The library asks, now and then while it reads the records, whether to go
// on: not once the drawing has asked for more painting than it may.
int KeepGoing(void*, float) { return t_play && t_play->tooComplex ? 1 : 0; }

struct TWmfSession {
    wmfAPI* api = nullptr;
    TWmfHeap heap;
    ~TWmfSession()
    {
        if (api)
            wmf_api_destroy(api);
    }
};

// The device writes its page away at the end; what it writes is not kept
// (the pixels were read out before).
int DiscardOutput(void*, char*, int length) { return length; }

// True when a placeable file keeps the library's own mapping, one unit the
// inch its header gives: the library then measures in points, so what is
// drawn has its true size and proportions. Files that set a mapping mode of
// their own are measured in units of that mode, which only the frame the
// header declares turns into a size.
bool MeasuredInPoints(TBytes d)
{
    if (d.size() < 40 || Dword(d, 0) != kPlaceableKey)
        return false;
    size_t pos = FirstRecord(d);
    while (pos + 6 <= d.size()) {
        const uint64_t words = Dword(d, pos);
        const uint16_t function = Word(d, pos + 4);
        if (function == 0x0103)   // META_SETMAPMODE
            return false;
        if (function == 0 || words < 3 || words * 2 > d.size() - pos)
            break;
        pos += size_t(words * 2);
    }
    return true;
}

// The standard fonts read before the confinement (KeepStandardFonts): each
// face's PostScript name, the path the library would open, its bytes
// (mapped read-only) and the face made of them at the first drawing.
struct TKeptFont {
    std::string psName;
    std::string path;
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    FT_Face face = nullptr;
};
std::vector<TKeptFont>& KeptFonts()
{
    static std::vector<TKeptFont> fonts;
    return fonts;
}
// The faces live in a library of their own, which no session's end frees.
FT_Library g_keptFontLibrary = nullptr;

wmfFontmapData* FontmapOf(wmfAPI* api)
{
    auto* data = static_cast<wmfFontData*>(api->font_data);
    return data ? static_cast<wmfFontmapData*>(data->user_data) : nullptr;
}

// The character map the library picks for a face it opens, in its order.
void PickCharmap(FT_Face face)
{
    for (FT_Encoding encoding : {FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_MS_SYMBOL,
                                 FT_ENCODING_UNICODE})
        if (FT_Select_Charmap(face, encoding) == 0)
            return;
}

// Puts the kept faces in a new session's font cache, where the library
// looks first, so it opens none of their files.
void OfferKeptFonts(wmfAPI* api)
{
    std::vector<TKeptFont>& fonts = KeptFonts();
    wmfFontmapData* map = FontmapOf(api);
    if (fonts.empty() || !map || !map->cache)
        return;
    if (!g_keptFontLibrary && FT_Init_FreeType(&g_keptFontLibrary) != 0) {
        g_keptFontLibrary = nullptr;
        return;
    }
    unsigned used = 0;
    while (map->cache[used].name)
        ++used;
    for (TKeptFont& font : fonts) {
        // The library's cache starts with room for 15 entries and its end.
        if (used >= 15)
            break;
        if (!font.face) {
            if (FT_New_Memory_Face(g_keptFontLibrary, font.bytes, FT_Long(font.size), 0, &font.face) != 0) {
                font.face = nullptr;
                continue;
            }
            PickCharmap(font.face);
        }
        map->cache[used].name = wmf_strdup(api, font.psName.data());
        map->cache[used].path = wmf_strdup(api, font.path.data());
        map->cache[used].face = font.face;
        map->cache[++used].name = nullptr;
    }
}

// Opens the file in a new session and scans it for its bounds.
bool Open(TWmfSession& session, TBytes data, wmfD_Rect& bbox)
{
    wmfAPI_Options options{};
    options.context = &session.heap;
    options.malloc = HeapMalloc;
    options.realloc = HeapRealloc;
    options.free = HeapFree;
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR |
                                WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&session.api, flags, &options) != wmf_E_None)
        return false;
    wmf_status_function(session.api, nullptr, KeepGoing);
    OfferKeptFonts(session.api);
    // The library reads from the buffer and never writes to it.
    if (wmf_mem_open(session.api, reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())),
                     long(data.size())) != wmf_E_None)
        return false;
    bbox = {};
    return wmf_scan(session.api, 0, &bbox) == wmf_E_None && bbox.BR.x > bbox.TL.x && bbox.BR.y > bbox.TL.y &&
           std::isfinite(bbox.BR.x - bbox.TL.x) && std::isfinite(bbox.BR.y - bbox.TL.y);
}

// Plays the part box of the file (in the library's units) onto a page of
// width x height; pixels gets the page as the device painted it.
bool Play(TBytes data, const wmfD_Rect& box, unsigned width, unsigned height, bool blackPage,
          std::vector<uint32_t>& pixels, std::string* texts, bool& tooComplex)
{
    TWmfSession session;
    wmfD_Rect bbox{};
    if (!Open(session, data, bbox))
        return false;
    bbox = box;
    wmfAPI* api = session.api;
    wmf_gd_t* device = WMF_GD_GetData(api);
    if (!(device->flags & WMF_GD_SUPPORTS_PNG))
        return false;
    device->type = wmf_gd_png;
    device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->sink.context = nullptr;
    device->sink.function = DiscardOutput;
    device->bbox = bbox;
    device->width = width;
    device->height = height;

    TPlay play;
    play.blackPage = blackPage;
    play.pixels = &pixels;
    play.texts = texts;
    play.originX = box.TL.x;
    play.originY = box.TL.y;
    play.width = width;
    play.height = height;
    play.scaleX = width / std::max(1e-9, double(box.BR.x) - box.TL.x);
    play.scaleY = height / std::max(1e-9, double(box.BR.y) - box.TL.y);
    auto* functions = static_cast<wmfFunctionReference*>(api->function_reference);
    play.device = *functions;
    // Only what the device has is wrapped: the player draws some shapes
    // another way where the device lacks a function (a polypolygon as its
    // polygons).
    const auto wrap = [](auto& slot, auto wrapper) {
        if (slot)
            slot = wrapper;
    };
    wrap(functions->device_begin, DeviceBegin);
    wrap(functions->device_end, DeviceEnd);
    wrap(functions->flood_interior, FloodInterior);
    wrap(functions->flood_exterior, FloodExterior);
    wrap(functions->draw_pixel, DrawPixel);
    wrap(functions->draw_pie, DrawPie);
    wrap(functions->draw_chord, DrawChord);
    wrap(functions->draw_arc, DrawArc);
    // Ellipses go to the device as polygons, which it fills.
    if (functions->draw_polygon)
        functions->draw_ellipse = DrawEllipse;
    wrap(functions->draw_line, DrawLine);
    wrap(functions->poly_line, PolyLine);
    wrap(functions->draw_polygon, DrawPolygon);
    wrap(functions->draw_polypolygon, DrawPolyPolygon);
    wrap(functions->draw_rectangle, DrawRectangle);
    wrap(functions->rop_draw, RopDraw);
    wrap(functions->bmp_draw, BmpDraw);
    wrap(functions->draw_text, DrawText);
    wrap(functions->region_frame, RegionFrame);
    wrap(functions->region_paint, RegionPaint);
    wrap(functions->region_clip, RegionClip);
    pixels.clear();
    t_play = &play;
    const wmf_error_t played = wmf_play(api, 0, &bbox);
    t_play = nullptr;
    *functions = play.device;
    tooComplex = play.tooComplex;
    return played == wmf_E_None && !tooComplex && pixels.size() == size_t(width) * height;
}

// The file with a rectangle record put in ahead of its end record.
std::string WithRectangle(TBytes d, int16_t l, int16_t t, int16_t r, int16_t b)
{
    size_t pos = FirstRecord(d);
    while (pos + 6 <= d.size()) {
        const uint64_t words = Dword(d, pos);
        if (Word(d, pos + 4) == 0 || words < 3 || words * 2 > d.size() - pos)
            break;
        pos += size_t(words * 2);
    }
    pos = std::min(pos, d.size());
    std::string rect;
    for (const uint16_t word : {uint16_t(7), uint16_t(0), uint16_t(0x041B), uint16_t(b), uint16_t(r), uint16_t(t),
                                uint16_t(l)}) {
        rect.push_back(char(word & 0xFF));
        rect.push_back(char(word >> 8));
    }
    std::string out(d);
    out.insert(pos, rect);
    return out;
}

// The frame a placeable header declares (in the file's own units) as a box
// in the library's units. The library's mapping is found by scanning the
// file with a rectangle over the whole coordinate range (which takes in
// everything drawn) and with one at a corner of that range (which tells
// which way each axis runs).
bool PlaceableFrameBox(TBytes d, wmfD_Rect& box)
{
    if (d.size() < 40 || Dword(d, 0) != kPlaceableKey)
        return false;
    const double left = SignedWord(d, 6), top = SignedWord(d, 8), right = SignedWord(d, 10), bottom = SignedWord(d, 12);
    wmfD_Rect whole{}, corner{};
    {
        TWmfSession session;
        if (!Open(session, WithRectangle(d, -32768, -32768, 32767, 32767), whole))
            return false;
    }
    {
        TWmfSession session;
        if (!Open(session, WithRectangle(d, -32768, -32768, -32767, -32767), corner))
            return false;
    }
    const auto axis = [](double wholeLow, double wholeHigh, double cornerLow, double cornerHigh, double a, double b,
                         float& low, float& high) {
        const double scale = (wholeHigh - wholeLow) / 65535;
        const bool rising = std::abs(cornerLow - wholeLow) <= std::abs(cornerHigh - wholeHigh);
        const auto map = [&](double v) { return rising ? wholeLow + scale * (v + 32768) : wholeHigh - scale * (v + 32768); };
        low = float(std::min(map(a), map(b)));
        high = float(std::max(map(a), map(b)));
        return std::isfinite(scale) && scale > 0 && high > low;
    };
    return axis(whole.TL.x, whole.BR.x, corner.TL.x, corner.BR.x, left, right, box.TL.x, box.BR.x) &&
           axis(whole.TL.y, whole.BR.y, corner.TL.y, corner.BR.y, top, bottom, box.TL.y, box.BR.y);
}

int Refuse(TMetafileRefusal& refusal, int cause, int width = 0, int height = 0)
{
    refusal.cause = cause;
    refusal.width = width;
    refusal.height = height;
    return cause;
}

// Refuses a natural size, and the size it renders at, past the request's
// caps as the program refuses oversized pictures: a small version (a
// thumbnail) says what opening the file would, so a drawing refused at its
// natural size is refused at any size. Fills in the render size.
int SizeRefusal(const TMetafileRequest& request, TMetafilePicture& picture, TMetafileRefusal& refusal)
{
    const int64_t naturalWidth = picture.naturalWidth, naturalHeight = picture.naturalHeight;
    if (naturalWidth <= 0 || naturalHeight <= 0)
        return Refuse(refusal, refusedDamaged);
    const auto tooLarge = [&](int64_t w, int64_t h) {
        return w > request.maxSide || h > request.maxSide || w * h > request.maxPixels;
    };
    if ((request.requestedWidth > 0 || request.requestedHeight > 0) && tooLarge(naturalWidth, naturalHeight))
        return Refuse(refusal, refusedTooLarge, picture.naturalWidth, picture.naturalHeight);
    int width = 0, height = 0;
    RenderSize(picture.naturalWidth, picture.naturalHeight, request.requestedWidth, request.requestedHeight, width,
               height);
    picture.width = width;
    picture.height = height;
    if (tooLarge(width, height))
        return Refuse(refusal, refusedTooLarge, width, height);
    return 0;
}

}  // namespace

int metafilerender::CheckWmfRecords(const uint8_t* data, size_t size)
{
    const TBytes d(reinterpret_cast<const char*>(data), size);
    size_t pos = FirstRecord(d);
    for (int64_t count = 0; pos + 6 <= d.size(); ++count) {
        if (count >= kMaxRecords)
            return refusedTooComplex;
        const uint64_t words = Dword(d, pos);
        const uint16_t function = Word(d, pos + 4);
        // The library ends at the end record only (three words, function
        // 0); a record of function 0 with any other size it plays past as
        // one it does not know, while every walk here would end at it and
        // leave the records after it unseen. No such record is in the
        // format: a file whose window origin or extent record lost its
        // function word this way kept a core busy for a minute.
        if (function == 0)
            return words == 3 ? 0 : refusedDamaged;
        // A record shorter than its own header leaves the player where it
        // was: it would play the same bytes for ever.
        if (words < 3)
            return refusedDamaged;
        if (words * 2 > d.size() - pos)
            return 0;
        pos += size_t(words * 2);
    }
    return 0;
}

int metafilerender::RenderWmf(const uint8_t* data, size_t size, const TMetafileRequest& request,
                              const TSizeChosen& sizeChosen, TMetafilePicture& picture, std::vector<uint32_t>& pixels,
                              std::string& texts, TMetafileRefusal& refusal)
{
    pixels.clear();
    texts.clear();
    if (size > kMaxMetafileBytes)
        return Refuse(refusal, refusedTooLarge);
    const TBytes file(reinterpret_cast<const char*>(data), size);
    if (const int records = CheckWmfRecords(data, size))
        return Refuse(refusal, records);
    if (!metafilerecords::WmfBitmapsSound(file))
        return Refuse(refusal, refusedDamaged);
    if (metafilerecords::WmfSaveDepth(file) > metafilerecords::kMaxSavedStates)
        return Refuse(refusal, refusedTooComplex);
    // A frame the placeable header declares is refused, if oversized,
    // before the library scans the file.
    int frameWidth = 0, frameHeight = 0;
    const bool placeable = metafilerecords::PlaceableWmfSize(file, frameWidth, frameHeight);
    if (placeable) {
        TMetafilePicture declared;
        declared.naturalWidth = frameWidth;
        declared.naturalHeight = frameHeight;
        if (SizeRefusal(request, declared, refusal) != 0)
            return refusal.cause;
    }
    const std::string played = metafilerecords::WithExclusionsFromTheWholePage(file);
    const TBytes d(played);
    wmfD_Rect box{};
    unsigned naturalWidth = 0, naturalHeight = 0;
    {
        TWmfSession session;
        wmfD_Rect bbox{};
        if (!Open(session, d, bbox))
            return Refuse(refusal, refusedDamaged);
        box = bbox;
        wmfD_Rect frame{};
        if (placeable && PlaceableFrameBox(d, frame)) {
            box = frame;
            naturalWidth = unsigned(frameWidth);
            naturalHeight = unsigned(frameHeight);
        } else if (MeasuredInPoints(d)) {
            const double w = std::round(double(bbox.BR.x - bbox.TL.x) * kScreenDpi / 72);
            const double h = std::round(double(bbox.BR.y - bbox.TL.y) * kScreenDpi / 72);
            naturalWidth = unsigned(std::clamp(w, 1.0, 1e9));
            naturalHeight = unsigned(std::clamp(h, 1.0, 1e9));
        } else if (wmf_display_size(session.api, &naturalWidth, &naturalHeight, kScreenDpi, kScreenDpi) !=
                   wmf_E_None) {
            return Refuse(refusal, refusedDamaged);
        }
    }
    picture.naturalWidth = int32_t(std::min<unsigned>(naturalWidth, INT32_MAX));
    picture.naturalHeight = int32_t(std::min<unsigned>(naturalHeight, INT32_MAX));
    if (SizeRefusal(request, picture, refusal) != 0)
        return refusal.cause;
    const int width = picture.width, height = picture.height;
    if (sizeChosen && !sizeChosen(picture))
        return Refuse(refusal, refusedTooLarge, width, height);

    std::vector<uint32_t> onWhite, onBlack;
    bool tooComplex = false;
    try {
        if (!Play(d, box, unsigned(width), unsigned(height), false, onWhite, &texts, tooComplex) ||
            !Play(d, box, unsigned(width), unsigned(height), true, onBlack, nullptr, tooComplex))
            return Refuse(refusal, tooComplex ? refusedTooComplex : refusedDamaged);
        pixels.resize(size_t(width) * height);
    } catch (const std::bad_alloc&) {
        return Refuse(refusal, refusedOutOfMemory);
    }
    // Each file is played on a white page and on a black one; a pixel's
    // alpha and colour follow from the two (where nothing is painted it is
    // white in one and black in the other: fully transparent; where
    // something opaque is painted the two agree; edges lie between). On
    // each channel white - black = 255 * (1 - alpha).
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t white = onWhite[i], black = onBlack[i];
        int spread = 0;
        for (int shift = 0; shift <= 16; shift += 8)
            spread = std::max(spread, int((white >> shift) & 0xFF) - int((black >> shift) & 0xFF));
        const uint32_t alpha = uint32_t(255 - std::clamp(spread, 0, 255));
        uint32_t pixel = alpha << 24;
        if (alpha > 0)
            for (int shift = 0; shift <= 16; shift += 8)
                pixel |= std::min<uint32_t>(255, ((black >> shift) & 0xFF) * 255 / alpha) << shift;
        pixels[i] = pixel;
    }
    return 0;
}

int metafilerender::EmfToSvg(const uint8_t* data, size_t size, const TMetafileRequest& request,
                             const TSizeChosen& sizeChosen, TMetafilePicture& picture, std::vector<TEmfClip>& clips,
                             std::string& svg, TMetafileRefusal& refusal)
{
    svg.clear();
    clips.clear();
    if (size > kMaxMetafileBytes)
        return Refuse(refusal, refusedTooLarge);
    const TBytes file(reinterpret_cast<const char*>(data), size);
    if (!metafilerecords::IsEmf(file))
        return Refuse(refusal, refusedDamaged);
    if (const int records = metafilerecords::CheckEmf(file))
        return Refuse(refusal, records);
    int naturalWidth = 0, naturalHeight = 0;
    if (!metafilerecords::EmfNaturalSize(file, naturalWidth, naturalHeight))
        return Refuse(refusal, refusedDamaged);
    picture.naturalWidth = naturalWidth;
    picture.naturalHeight = naturalHeight;
    if (SizeRefusal(request, picture, refusal) != 0)
        return refusal.cause;
    if (sizeChosen && !sizeChosen(picture))
        return Refuse(refusal, refusedTooLarge, picture.width, picture.height);

    char* out = nullptr;
    size_t length = 0;
    metafilerecords::TTransparency transparency;
    try {
        std::string clipped;
        if (const int cause = metafilerecords::PlanEmfClipping(file, clipped, clips))
            return Refuse(refusal, cause);
        const TBytes clippedOrNot = clipped.empty() ? file : TBytes(clipped);
        std::string transparent;
        metafilerecords::PlanEmfTransparency(clippedOrNot, transparent, transparency);
        std::string drawn = transparent.empty() ? std::string(clippedOrNot) : std::move(transparent);
        generatorOptions generator{};
        char noNamespace[] = "";
        generator.nameSpace = noNamespace;
        generator.verbose = false;
        generator.emfplus = true;
        generator.svgDelimiter = true;
        // The library takes the buffer as writable but only reads it.
        const int converted = emf2svg(drawn.data(), drawn.size(), &out, &length, &generator);
        const std::unique_ptr<char, decltype(&std::free)> owner(out, &std::free);
        if (converted != 1 || !out || length == 0)
            return Refuse(refusal, refusedDamaged);
        if (length > request.maxOutputBytes)
            return Refuse(refusal, refusedTooComplex);
        svg.assign(out, length);
        if (!transparency.empty())
            svg = metafilerecords::WithTransparency(svg, transparency);
    } catch (const std::bad_alloc&) {
        svg.clear();
        clips.clear();
        return Refuse(refusal, refusedOutOfMemory);
    }
    if (svg.size() > request.maxOutputBytes) {
        svg.clear();
        return Refuse(refusal, refusedTooComplex);
    }
    return 0;
}

int metafilerender::Render(uint32_t command, const uint8_t* data, size_t size, const TMetafileRequest& request,
                           const TSizeChosen& sizeChosen, TResult& result)
{
    result = TResult{};
    if (command == cmdEmfToSvg) {
        result.isSvg = true;
        return EmfToSvg(data, size, request, sizeChosen, result.picture, result.clips, result.svg, result.refusal);
    }
    if (command != cmdWmfRender)
        return Refuse(result.refusal, refusedDamaged);
    // A WMF that carries its drawing whole as an EMF is drawn from that:
    // text in any script, transparency and the exact frame are there only.
    const std::string embedded =
        size <= kMaxMetafileBytes ? metafilerecords::EmbeddedEmf(TBytes(reinterpret_cast<const char*>(data), size))
                                  : std::string();
    if (!embedded.empty() && metafilerecords::IsEmf(embedded)) {
        result.isSvg = true;
        return EmfToSvg(reinterpret_cast<const uint8_t*>(embedded.data()), embedded.size(), request, sizeChosen,
                        result.picture, result.clips, result.svg, result.refusal);
    }
    return RenderWmf(data, size, request, sizeChosen, result.picture, result.pixels, result.texts, result.refusal);
}

void metafilerender::KeepStandardFonts()
{
    std::vector<TKeptFont>& fonts = KeptFonts();
    if (!fonts.empty())
        return;
    TWmfHeap heap;
    wmfAPI_Options options{};
    options.context = &heap;
    options.malloc = HeapMalloc;
    options.realloc = HeapRealloc;
    options.free = HeapFree;
    options.function = wmf_gd_function;
    wmfAPI* api = nullptr;
    if (wmf_api_create(&api, WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG, &options) !=
        wmf_E_None)
        return;
    // The faces the library falls back on, each found as it finds it: its
    // file in the first of its font folders that holds one.
    if (wmfFontmapData* map = FontmapOf(api); map && map->ps && map->fontdirs) {
        for (unsigned i = 0; map->ps[i].name; ++i) {
            if (!map->ps[i].mapping)
                continue;
            for (unsigned d = 0; map->fontdirs[d]; ++d) {
                const std::string path = std::string(map->fontdirs[d]) + "/" + map->ps[i].mapping;
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
                if (fd < 0)
                    continue;
                struct stat st {};
                void* bytes = MAP_FAILED;
                // A font file is small; anything else is no font of ours.
                if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (16 << 20))
                    bytes = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
                ::close(fd);
                if (bytes == MAP_FAILED)
                    continue;
                TKeptFont font;
                font.psName = map->ps[i].name;
                font.path = path;
                font.bytes = static_cast<const unsigned char*>(bytes);
                font.size = size_t(st.st_size);
                fonts.push_back(std::move(font));
                break;
            }
        }
    }
    wmf_api_destroy(api);
}
