// The client's real main window in a test process, and what tests read back from it.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/desktop_window.h"
#include "common/layout_box.h"
#include "install/install_pipeline.h"

namespace talvoren::testing {

// No catalogue host answers here.
inline CatalogueSource UnreachableCatalogue() { return CatalogueSource{L"", 443, L"/"}; }
// No catalogue host is asked: a window with these workers ends every catalogue refresh at
// once, as a server that has nothing new would, so that the library shows no notice.
inline FrameWorkers OfflineWorkers() {
    return FrameWorkers{[](const std::atomic<bool>&) { return CatalogueRefresh{}; }, {}};
}

// Catalogue refreshes that bring what the test hands over, once each, and otherwise end as a
// server that has nothing new.
class ScriptedCatalogue {
public:
    ScriptedCatalogue();
    CatalogueFeed::Fetch Fetch() const;
    void Next(CatalogueList list);
    // The next refresh ends so, a list or not.
    void Next(CatalogueRefresh refresh);

private:
    struct Slot;
    std::shared_ptr<Slot> slot_;
};

// Creates and shows `desktop`'s window (the class is registered once per process); false when
// it could not be made.
bool OpenMainWindow(DesktopWindow& desktop);

// Destroys the window if it is still there and drains this thread's queue, quit included, so
// that the next window of the process starts clean.
void CloseMainWindow(DesktopWindow& desktop);

// A control's place in its parent's client coordinates.
Box PlacedIn(HWND parent, HWND control);

std::wstring WindowText(HWND window);

// Runs this test program again, with only `filter`, with the prefix's display set to `dpi`
// (read by a process when it starts) and TALVOREN_TEST_EXPECT_DPI telling the child so.
// Returns the child's exit code, -1 when it did not end within a minute.
long RunThisProgramAtDpi(UINT dpi, const wchar_t* filter);

}  // namespace talvoren::testing
