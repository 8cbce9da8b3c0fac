// Shows each status page of the web face in the real main window and saves what the screen
// shows of the window as a 24-bit BMP: runtime-missing.bmp, connection-error.bmp, crashed.bmp.
// With "library", the library's pages instead (library_shots.cpp).
//
//   page-shots.exe OUTPUT_FOLDER [library]
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/client_entry.h"
#include "app/desktop_window.h"
#include "library_shots.h"
#include "window_capture.h"

namespace talvoren {
namespace {

int Run(const std::filesystem::path& folder) {
    ComApartment apartment(COINIT_APARTMENTTHREADED);
    DesktopWindow desktop(GetModuleHandleW(nullptr));
    if (!RegisterMainWindowClass(desktop.Instance()) || CreateMainWindow(desktop) == nullptr) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    ExtendSystemMenu(desktop.Window());
    RequestDarkTitleBar(desktop.Window());
    ShowWindow(desktop.Window(), SW_SHOWNORMAL);
    SetForegroundWindow(desktop.Window());
    const struct {
        StatusPage page;
        const wchar_t* file;
    } shots[] = {
        {StatusPage::RuntimeMissing, L"runtime-missing.bmp"},
        {StatusPage::ConnectionError, L"connection-error.bmp"},
        {StatusPage::Crashed, L"crashed.bmp"},
    };
    int failures = 0;
    for (const auto& shot : shots) {
        desktop.ShowStatusPage(shot.page);
        RedrawWindow(desktop.Window(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Pump(700);
        if (!SaveWindow(desktop.Window(), folder / shot.file)) ++failures;
    }
    DestroyWindow(desktop.Window());
    Pump(200);
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace talvoren

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: page-shots OUTPUT_FOLDER [library]\n");
        return 2;
    }
    if (argc >= 3 && std::wstring_view(argv[2]) == L"library") {
        return talvoren::RunLibraryShots(argv[1]);
    }
    return talvoren::Run(argv[1]);
}
