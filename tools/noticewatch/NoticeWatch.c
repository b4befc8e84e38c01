// Times one wait notice as the user sees it, from outside the program, on
// the program's X server: presses Return (the file dialog's path typed
// beforehand), then waits for a window whose title starts with TITLE to be
// mapped and for its first pixels (the Damage extension: the program's
// windows have no background the server paints, so the first damage is the
// program's own drawing). With "cancel" it then clicks the notice's bottom
// right corner ("Отмена") and waits for the window to be unmapped; otherwise
// it waits for the unmap that ends the wait. NOTICEWATCH_VERBOSE=1 tells
// each step on stderr, with the Return's CLOCK_MONOTONIC time (to line up
// with `perf record -k mono`).
//
//   noticewatch TITLE [cancel] [timeout-seconds]
//
// Prints one line: "map MS paint MS cancel MS end MS", each from the Return
// (cancel from the moment the click is sent; -1 for what did not happen). Exits 1 when no
// notice came within the timeout.
//
// Built by scripts/measure-wait-notice with the system's X libraries; the
// Damage and XTest headers are not installed, so the few calls are declared
// here.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef XID Damage;
typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Drawable drawable;
    Damage damage;
    int level;
    Bool more;
    Time timestamp;
    XRectangle area;
    XRectangle geometry;
} XDamageNotifyEvent;
Bool XDamageQueryExtension(Display* dpy, int* event_base, int* error_base);
Damage XDamageCreate(Display* dpy, Drawable drawable, int level);
void XDamageDestroy(Display* dpy, Damage damage);
enum { kDamageReportNonEmpty = 3 };

int XTestFakeKeyEvent(Display* dpy, unsigned int keycode, Bool is_press, unsigned long delay);
int XTestFakeButtonEvent(Display* dpy, unsigned int button, Bool is_press, unsigned long delay);
int XTestFakeMotionEvent(Display* dpy, int screen, int x, int y, unsigned long delay);

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int IgnoreErrors(Display* dpy, XErrorEvent* e)
{
    (void)dpy;
    (void)e;
    return 0;
}

static Atom g_netWmName, g_utf8;

static int TitleIs(Display* dpy, Window w, const char* title)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = NULL;
    int same = 0;
    if (XGetWindowProperty(dpy, w, g_netWmName, 0, 256, False, g_utf8, &type, &format, &n, &after, &data) ==
            Success &&
        data) {
        same = strncmp((const char*)data, title, strlen(title)) == 0;
        XFree(data);
    }
    return same;
}

static Display* g_dpy;
static const char* g_title;
static Window g_notice = None;
static Damage g_damage = None;

// Takes `w` for the notice when its title says so: from then on its map,
// its unmap and its drawing are heard. True when it is mapped already (its
// map came before the watch could hear it).
static int Consider(Window w)
{
    if (g_notice != None || !TitleIs(g_dpy, w, g_title))
        return 0;
    g_notice = w;
    XSelectInput(g_dpy, w, StructureNotifyMask);
    g_damage = XDamageCreate(g_dpy, w, kDamageReportNonEmpty);
    XWindowAttributes a;
    return XGetWindowAttributes(g_dpy, w, &a) && a.map_state == IsViewable;
}

// Every window on the screen and under its frames hears of new windows and
// of its own map.
static void WatchTree(Window w, int depth)
{
    Window root, parent, *kids = NULL;
    unsigned int n = 0;
    XSelectInput(g_dpy, w, StructureNotifyMask | SubstructureNotifyMask);
    Consider(w);
    if (depth > 2 || !XQueryTree(g_dpy, w, &root, &parent, &kids, &n))
        return;
    for (unsigned int i = 0; i < n; ++i)
        WatchTree(kids[i], depth + 1);
    if (kids)
        XFree(kids);
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s TITLE [cancel] [timeout-seconds]\n", argv[0]);
        return 2;
    }
    const char* title = argv[1];
    const int cancel = argc > 2 && strcmp(argv[2], "cancel") == 0;
    const double timeoutMs = (argc > 3 ? atof(argv[3]) : 60.0) * 1000.0;
    const int verbose = getenv("NOTICEWATCH_VERBOSE") != NULL;
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        fprintf(stderr, "no Damage extension\n");
        return 2;
    }
    g_netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
    g_utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const Window root = DefaultRootWindow(dpy);
    g_dpy = dpy;
    g_title = title;
    WatchTree(root, 0);
    XSync(dpy, False);

    const KeyCode enter = XKeysymToKeycode(dpy, XK_Return);
    XTestFakeKeyEvent(dpy, enter, True, 0);
    XTestFakeKeyEvent(dpy, enter, False, 0);
    XSync(dpy, False);
    const double start = NowMs();
    if (verbose)
        fprintf(stderr, "Return sent at %.3f s (CLOCK_MONOTONIC)\n", start / 1000.0);

    double mapAt = -1, paintAt = -1, clickAt = -1, endAt = -1;
    const int fd = ConnectionNumber(dpy);
    while (endAt < 0) {
        if (!XPending(dpy)) {
            const double left = start + timeoutMs - NowMs();
            if (left <= 0)
                break;
            struct pollfd p = {fd, POLLIN, 0};
            poll(&p, 1, left > 1000 ? 1000 : (int)left + 1);
            if (!XPending(dpy))
                continue;
        }
        XEvent e;
        XNextEvent(dpy, &e);
        const double at = NowMs();
        if (e.type == CreateNotify) {
            XSelectInput(dpy, e.xcreatewindow.window, StructureNotifyMask | SubstructureNotifyMask);
            if (Consider(e.xcreatewindow.window) && mapAt < 0)
                mapAt = at - start;
        } else if (e.type == ReparentNotify) {
            if (e.xreparent.window != g_notice)
                XSelectInput(dpy, e.xreparent.window, StructureNotifyMask | SubstructureNotifyMask);
            if (Consider(e.xreparent.window) && mapAt < 0)
                mapAt = at - start;
        } else if (e.type == MapNotify) {
            if (verbose)
                fprintf(stderr, "%.0f map %lx\n", at - start, e.xmap.window);
            if (e.xmap.window == g_notice) {
                if (mapAt < 0)
                    mapAt = at - start;
            } else if (g_notice == None) {
                // A frame mapped: its client may be the notice, mapped
                // before its creation was heard.
                Window r, parent, *kids = NULL;
                unsigned int n = 0;
                int mapped = Consider(e.xmap.window);
                if (!mapped && XQueryTree(dpy, e.xmap.window, &r, &parent, &kids, &n))
                    for (unsigned int i = 0; i < n && !mapped; ++i)
                        mapped = Consider(kids[i]);
                if (kids)
                    XFree(kids);
                if (mapped && mapAt < 0)
                    mapAt = at - start;
            }
        } else if (e.type == ConfigureNotify && e.xconfigure.window == g_notice) {
            if (verbose)
                fprintf(stderr, "%.0f notice at %d,%d %dx%d\n", at - start, e.xconfigure.x, e.xconfigure.y,
                        e.xconfigure.width, e.xconfigure.height);
        } else if (e.type == UnmapNotify && e.xunmap.window == g_notice && mapAt >= 0) {
            endAt = at;
        } else if (e.type == damageEvent && mapAt >= 0 && paintAt < 0 &&
                   ((XDamageNotifyEvent*)&e)->drawable == g_notice) {
            paintAt = at - start;
            if (verbose) {
                const XDamageNotifyEvent* d = (XDamageNotifyEvent*)&e;
                fprintf(stderr, "%.0f damage %dx%d+%d+%d of %dx%d\n", paintAt, d->area.width, d->area.height, d->area.x,
                        d->area.y, d->geometry.width, d->geometry.height);
            }
            if (cancel) {
                // "Отмена" sits in the notice's bottom right corner.
                XWindowAttributes a;
                int x = 0, y = 0;
                Window child;
                if (XGetWindowAttributes(dpy, g_notice, &a) &&
                    XTranslateCoordinates(dpy, g_notice, root, a.width - 30, a.height - 18, &x, &y, &child)) {
                    XTestFakeMotionEvent(dpy, -1, x, y, 0);
                    clickAt = NowMs();
                    XTestFakeButtonEvent(dpy, 1, True, 0);
                    XTestFakeButtonEvent(dpy, 1, False, 0);
                    XSync(dpy, False);
                    if (verbose)
                        fprintf(stderr, "%.0f click sent at %d,%d, %.0f ms in the server\n", clickAt - start, x, y,
                                NowMs() - clickAt);
                }
            }
        }
    }
    if (g_damage != None)
        XDamageDestroy(dpy, g_damage);
    printf("map %.0f paint %.0f cancel %.0f end %.0f\n", mapAt, paintAt, clickAt >= 0 && endAt >= 0 ? endAt - clickAt : -1,
           endAt >= 0 ? endAt - start : -1);
    XCloseDisplay(dpy);
    return mapAt < 0 ? 1 : 0;
}
