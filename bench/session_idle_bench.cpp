// What supervising a game costs the player: the client's CPU time while a game it supervises
// sits Ready and idle, as a share of one core, beside the same figure for the game itself and
// for the client with no game. Everything runs in this one process as the client does: the
// real main window, LaunchGame with the test game as a catalogue game, and the message loop.
//
//   session_idle_bench.exe TEST_GAME_EXE WORK_FOLDER [SECONDS]   (default 30)
//
// Prints one line of key=value pairs; shares are percent of one core.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/client_entry.h"
#include "app/desktop_window.h"
#include "install/install_layout.h"
#include "launch/game_settings.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;

ULONGLONG CpuTime100ns(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    const auto value = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return value(kernel) + value(user);
}

// Runs the message loop for `ms` milliseconds, or until `done` holds.
template <typename Done>
void RunLoop(ULONGLONG ms, Done done) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (ULONGLONG now; (now = GetTickCount64()) < end && !done();) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

struct Share {
    double client = 0;
    double game = 0;
};

Share Measure(HANDLE game, ULONGLONG ms) {
    const ULONGLONG clientBefore = CpuTime100ns(GetCurrentProcess());
    const ULONGLONG gameBefore = game != nullptr ? CpuTime100ns(game) : 0;
    const ULONGLONG start = GetTickCount64();
    RunLoop(ms, [] { return false; });
    const double wall100ns = static_cast<double>(GetTickCount64() - start) * 10000.0;
    Share share;
    share.client = 100.0 * static_cast<double>(CpuTime100ns(GetCurrentProcess()) - clientBefore) /
                   wall100ns;
    if (game != nullptr) {
        share.game = 100.0 * static_cast<double>(CpuTime100ns(game) - gameBefore) / wall100ns;
    }
    return share;
}

std::unique_ptr<CatalogueEntry> BenchGame() {
    CatalogueEntry::Fields fields;
    fields.id = L"banco";
    fields.title = L"Banco";
    fields.version = L"1.0.0";
    fields.url = L"https://localhost/talvoren-games/banco.zip";
    fields.sha256 = std::wstring(64, L'0');
    fields.exePath = L"bin/banco.exe";
    fields.packageSize = 1;
    fields.languages = {L"es-419"};
    return std::make_unique<CatalogueEntry>(std::move(fields));
}

int Run(const fs::path& testGame, const fs::path& work, ULONGLONG ms) {
    const auto entry = BenchGame();
    const fs::path dir = StandardInstallDir(entry->package, work / std::wstring(64, L'b'));
    std::error_code error;
    fs::create_directories(dir / L"bin", error);
    fs::copy_file(testGame, dir / L"bin" / L"banco.exe", fs::copy_options::overwrite_existing,
                  error);
    if (error) {
        std::fprintf(stderr, "cannot install the test game: %s\n", error.message().c_str());
        return 1;
    }
    const bool marked = std::ofstream(dir / std::wstring(readyMarkerName)).good();
    if (!marked || !WriteGameLanguage(entry->package, dir, L"es-419")) {
        std::fprintf(stderr, "cannot mark the game installed\n");
        return 1;
    }

    DesktopWindow desktop(GetModuleHandleW(nullptr));
    if (!RegisterMainWindowClass(desktop.Instance()) || CreateMainWindow(desktop) == nullptr) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    ShowWindow(desktop.Window(), SW_SHOWNORMAL);
    desktop.StartBrowser();
    RunLoop(2000, [] { return false; });
    const Share idle = Measure(nullptr, ms);

    SetEnvironmentVariableW(L"TALVOREN_TEST_GAME",
                            L"--window=SDL_app --visible --lifetime-ms=600000");
    if (desktop.LaunchGame(entry->package, dir.wstring(), L"banco") != 103) {
        std::fprintf(stderr, "the game did not start\n");
        return 1;
    }
    RunLoop(30000, [&] { return desktop.Session().Parts().readyPhase; });
    if (!desktop.Session().Parts().readyPhase) {
        std::fprintf(stderr, "the game did not get ready\n");
        return 1;
    }
    RunLoop(2000, [] { return false; });  // past the take-over's own work
    const Share supervised = Measure(desktop.Session().Session().process.get(), ms);
    const bool stillReady = desktop.Session().Parts().readyPhase;
    DestroyWindow(desktop.Window());
    RunLoop(2000, [] { return false; });

    std::printf("seconds=%.1f client_idle_percent=%.3f client_supervising_percent=%.3f "
                "game_percent=%.3f supervision_percent=%.3f still_ready=%d\n",
                static_cast<double>(ms) / 1000.0, idle.client, supervised.client,
                supervised.game, supervised.client - idle.client, stillReady ? 1 : 0);
    return stillReady ? 0 : 1;
}

}  // namespace
}  // namespace talvoren

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: session_idle_bench TEST_GAME_EXE WORK_FOLDER [SECONDS]\n");
        return 2;
    }
    const ULONGLONG seconds = argc > 3 ? std::wcstoull(argv[3], nullptr, 10) : 30;
    return talvoren::Run(argv[1], argv[2], seconds * 1000);
}
