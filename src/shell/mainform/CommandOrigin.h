#pragma once

#include <QString>

// Where the running command was started from; its usage event names it.
enum class TCommandOrigin {
    Undefined,
    MainMenu,
    MainToolBar,
    ToolPanel,          // the tool panel beside the picture
    FunctionCatalogue,
    Wizard,             // "make a product from the photo"
    Explorer,           // the file manager: a photo named on the command line
    DropFiles,
    StartPanel,
    StartPanelPreview,  // a recent-photo preview of the start panel
    RecentPhotos,
    Navigator,
    Search,
    SlideShow,
};

// The origin's text in usage events (fixed, never translated).
QString CommandOriginText(TCommandOrigin origin);

// The origin of the command running now; Undefined between commands.
TCommandOrigin CurrentCommandOrigin();

// Set by every launcher around the command it starts. The outermost launcher
// wins: a launcher that runs inside another command (the command line
// triggering "Открыть фото") leaves the first origin in place. The previous
// value comes back on every way out, exceptions included.
class TCommandOriginScope {
public:
    // takeOver: this origin stands whatever launcher runs around it (a
    // command chosen in the function catalogue comes from the catalogue,
    // however the catalogue itself was opened).
    explicit TCommandOriginScope(TCommandOrigin origin, bool takeOver = false);
    ~TCommandOriginScope();
    TCommandOriginScope(const TCommandOriginScope&) = delete;
    TCommandOriginScope& operator=(const TCommandOriginScope&) = delete;

private:
    TCommandOrigin m_previous;
};
