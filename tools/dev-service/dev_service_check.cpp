// Walks the development service through the client's own code: fetches and checks the
// catalogue as a refresh does, installs every catalogue game and the flagship with the install
// pipeline (HTTPS download, digest check, extraction with the system archive tool, the
// flagship's and the emulator package's own checks), starts each with the launch dispatcher
// and waits for what the game session would wait for: the window of the class it looks for
// and, for the flagship, the "ready" line of its log. Each game is ended again by closing its
// job.
//
//   dev-service-check.exe GAMES_FOLDER
//   dev-service-check.exe GAMES_FOLDER ID VERSION SHA256
//
// The second form checks a publish (dev-service.sh BUILD_DIR publish ID VERSION): the catalogue
// the running service serves now verifies, lists ID at VERSION with that digest, and that
// package installs and starts.
//
// GAMES_FOLDER is emptied first and used as the owner folder of every install. The service
// must run (tools/dev-service/dev-service.sh) and the archive tool must be in the system
// folder. One line per game; exit code 0 when every game installed and started.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalog/game_package.h"
#include "catalog/remote_catalogue.h"
#include "common/text_encoding.h"
#include "install/install_layout.h"
#include "install/install_pipeline.h"
#include "launch/game_settings.h"
#include "launch/package_launch.h"
#include "launch/session_launch.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;

constexpr ULONGLONG gameWaitMs = 30000;

struct WindowSearch {
    DWORD processId = 0;
    const wchar_t* windowClass = nullptr;  // null: any visible window of 320 x 200 or more
    HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.processId || !IsWindowVisible(window)) return TRUE;
    if (search.windowClass != nullptr) {
        wchar_t name[64] = {};
        if (GetClassNameW(window, name, 64) == 0 || wcscmp(name, search.windowClass) != 0) {
            return TRUE;
        }
    } else {
        RECT client{};
        if (!GetClientRect(window, &client) || client.right < 320 || client.bottom < 200) {
            return TRUE;
        }
    }
    search.found = window;
    return FALSE;
}

bool LogShowsReady(const std::wstring& logPath) {
    std::ifstream log(fs::path(logPath), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return text.find("FRAMESTATS frames=") != std::string::npos;
}

// What the game session would wait for before it calls the game ready.
std::string WaitForGame(const SessionLaunch& launch) {
    WindowSearch search{GetProcessId(launch.process.get()),
                        launch.adoptLargestWindow ? nullptr : launch.windowClass};
    const ULONGLONG end = GetTickCount64() + gameWaitMs;
    while (GetTickCount64() < end) {
        if (WaitForSingleObject(launch.process.get(), 0) == WAIT_OBJECT_0) {
            return "the game ended by itself";
        }
        search.found = nullptr;
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        const bool logReady = launch.logPath.empty() || LogShowsReady(launch.logPath);
        if (search.found != nullptr && logReady) return {};
        Sleep(100);
    }
    return search.found == nullptr ? "no game window" : "the log never showed the game ready";
}

// Installs and starts one game; an empty result is success.
std::string CheckGame(const GamePackage& package, std::wstring_view language,
                      const fs::path& owner) {
    const fs::path dir = owner / fs::path(package.installFolder);
    std::atomic<bool> cancel{false};
    int last = 0;
    try {
        InstallPackage(package, dir, cancel, [&](int status) { last = status; });
    } catch (GameInstallFailure failure) {
        return "install failed with status " + std::to_string(static_cast<int>(failure)) +
               " after status " + std::to_string(last);
    } catch (const std::exception& error) {
        return std::string("install failed: ") + error.what();
    }
    if (!IsInstalled(package, dir)) return "not installed after the install";
    if (package.fromCatalog && !WriteGameLanguage(package, dir, language)) {
        return "the game language could not be written";
    }
    SessionLaunch launch;
    const int started = LaunchPackage(package, dir, package.id, nullptr, &launch);
    if (started != 103 || !launch.process) {
        return "the launch answered " + std::to_string(started);
    }
    std::string problem = WaitForGame(launch);
    launch.job.reset();  // kill-on-close: the game ends with its job
    WaitForSingleObject(launch.process.get(), 5000);
    return problem;
}

// The served catalogue as a refresh takes it: fetched and checked (signature, lines, covers).
std::optional<CatalogueList> FetchEntries() {
    const std::optional<std::string> body = FetchCatalogue(DeploymentCatalogueSource());
    if (!body) {
        std::puts("FAIL catalogue: no answer from the catalogue host");
        return std::nullopt;
    }
    std::optional<CatalogueList> entries = ParseCatalogue(*body);
    if (!entries) std::puts("FAIL catalogue: rejected (signature, format or a cover)");
    return entries;
}

void EmptyFolder(const fs::path& owner) {
    std::error_code ignored;
    fs::remove_all(owner, ignored);
    fs::create_directories(owner);
}

int CheckPublished(const fs::path& owner, std::wstring_view id, std::wstring_view version,
                   std::wstring_view sha256) {
    EmptyFolder(owner);
    const std::optional<CatalogueList> entries = FetchEntries();
    if (!entries) return 1;
    const std::string name = EncodeUtf8(id);
    for (const auto& entry : *entries) {
        if (entry->id != id) continue;
        if (entry->version != version || entry->sha256 != sha256) {
            std::printf("FAIL %s: listed at %s with %s\n", name.c_str(),
                        EncodeUtf8(entry->version).c_str(), EncodeUtf8(entry->sha256).c_str());
            return 1;
        }
        const std::string problem = CheckGame(entry->package, entry->languages.front(), owner);
        std::printf("%s %s %s: %s\n", problem.empty() ? "ok" : "FAIL", name.c_str(),
                    EncodeUtf8(version).c_str(),
                    problem.empty() ? "listed with its digest, installed and started"
                                    : problem.c_str());
        return problem.empty() ? 0 : 1;
    }
    std::printf("FAIL %s: not in the catalogue\n", name.c_str());
    return 1;
}

int Run(const fs::path& owner) {
    EmptyFolder(owner);
    std::optional<CatalogueList> entries = FetchEntries();
    if (!entries) return 1;
    int failures = 0;
    bool skyline = false;
    for (const auto& entry : *entries) {
        if (entry->id == skylineIvId) skyline = true;
        if (!entry->cover) {
            std::printf("FAIL %s: no cover\n", EncodeUtf8(entry->id).c_str());
            ++failures;
        }
    }
    std::printf("%s catalogue: %zu games, covers decoded%s\n",
                entries->size() >= 3 && skyline ? "ok" : "FAIL", entries->size(),
                skyline ? ", skyline-iv among them" : ", no skyline-iv");
    if (entries->size() < 3 || !skyline) ++failures;

    const auto report = [&](const GamePackage& package, std::wstring_view language) {
        const std::string problem = CheckGame(package, language, owner);
        std::printf("%s %s: %s\n", problem.empty() ? "ok" : "FAIL",
                    EncodeUtf8(package.id).c_str(),
                    problem.empty() ? "installed and started" : problem.c_str());
        std::fflush(stdout);
        if (!problem.empty()) ++failures;
    };
    report(FlagshipPackage(), L"");
    for (const auto& entry : *entries) report(entry->package, entry->languages.front());
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace talvoren

int wmain(int argc, wchar_t** argv) {
    if (argc == 5) return talvoren::CheckPublished(argv[1], argv[2], argv[3], argv[4]);
    if (argc != 2) {
        std::fputs("usage: dev-service-check GAMES_FOLDER [ID VERSION SHA256]\n", stderr);
        return 2;
    }
    return talvoren::Run(argv[1]);
}
