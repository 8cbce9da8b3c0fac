#include "session/game_session.h"

#include <tlhelp32.h>

#include <vector>

#include "common/elapsed.h"
#include "session/log_progress.h"

namespace talvoren {
namespace {

constexpr LONG_PTR removedStyles = WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                   WS_MINIMIZEBOX | WS_MAXIMIZEBOX;  // 0x40CF0000
constexpr int minimumCandidateWidth = 320;
constexpr int minimumCandidateHeight = 200;

// A send to a hung window waits for ever; this asks first, briefly, and gives up on a window
// that does not answer. Every call below that the game's thread must handle comes after one.
bool Answers(HWND window) {
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                               sessionProbeTimeoutMs, &ignored) != 0;
}

// A set counts as failed only when it returns 0 and says why.
bool SetLong(HWND window, int index, LONG_PTR value) {
    SetLastError(ERROR_SUCCESS);
    return SetWindowLongPtrW(window, index, value) != 0 || GetLastError() == ERROR_SUCCESS;
}

DWORD ProcessOfWindow(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return id;
}

struct WindowSearch {
    DWORD processId;
    const wchar_t* windowClass;
    bool adoptLargest;
    HWND exact = nullptr;
    HWND largest = nullptr;
    std::uint64_t largestArea = 0;
};

bool IsLargerCandidate(HWND window, WindowSearch& search) {
    if (!IsWindowVisible(window)) return false;
    if ((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0) return false;
    RECT client{};
    if (!GetClientRect(window, &client)) return false;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width < minimumCandidateWidth || height < minimumCandidateHeight) return false;
    const std::uint64_t area =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (area <= search.largestArea) return false;
    search.largestArea = area;
    return true;
}

BOOL CALLBACK ConsiderWindow(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<WindowSearch*>(parameter);
    if (search.processId == 0 || ProcessOfWindow(window) != search.processId ||
        GetWindow(window, GW_OWNER) != nullptr) {
        return TRUE;
    }
    wchar_t name[32] = {};
    if (GetClassNameW(window, name, 32) > 0 && wcscmp(name, search.windowClass) == 0) {
        search.exact = window;
        return FALSE;
    }
    if (search.adoptLargest && IsLargerCandidate(window, search)) search.largest = window;
    return TRUE;
}

bool SameImage(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::int64_t CurrentLogSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                     data.nFileSizeLow);
}

// A child of the exited process, started in the same job from the same image: the game the
// launcher handed over to. Its id goes to `id`.
UniqueKernelHandle FindSuccessor(DWORD parentId, HANDLE job, const std::wstring& imagePath,
                                 DWORD& id) {
    if (imagePath.empty()) return {};
    UniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return {};
    PROCESSENTRY32W entry{sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID != parentId) continue;
        // Wine answers IsProcessInJob only with the full query right.
        UniqueKernelHandle child(OpenProcess(
            SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
            entry.th32ProcessID));
        if (!child) continue;
        BOOL inJob = FALSE;
        if (!IsProcessInJob(child.get(), job, &inJob) || !inJob) continue;
        if (!SameImage(GameSession::QueryImagePath(child.get()), imagePath)) continue;
        if (WaitForSingleObject(child.get(), 0) != WAIT_TIMEOUT) continue;
        id = entry.th32ProcessID;
        return child;
    }
    return {};
}

// The emulator's menu bar would sit inside the game area.
void DropEmulatorMenu(HWND window, const wchar_t* windowClass) {
    if (wcscmp(windowClass, xeniaWindowClass) != 0 || GetMenu(window) == nullptr) return;
    if (!Answers(window)) return;
    SetMenu(window, nullptr);
    DrawMenuBar(window);
}

// The caller has just probed `found`; every later call its thread must handle comes after
// another probe.
WindowTakeOver TakeWindowOver(HWND found, HWND owner, const wchar_t* windowClass) {
    // A window that is gone by now (a splash screen) was simply not found yet.
    const auto failed = [found] {
        return IsWindow(found) ? WindowTakeOver::Refused : WindowTakeOver::NotYet;
    };
    const LONG_PTR style = GetWindowLongPtrW(found, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(found, GWL_EXSTYLE);
    SetWindowLongPtrW(found, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    if (GetWindow(found, GW_OWNER) != owner) return failed();
    const auto putBack = [&] {
        SetWindowLongPtrW(found, GWL_STYLE, style);
        SetWindowLongPtrW(found, GWL_EXSTYLE, exStyle);
        SetWindowLongPtrW(found, GWLP_HWNDPARENT, 0);
    };
    if (!Answers(found)) {
        SetWindowLongPtrW(found, GWLP_HWNDPARENT, 0);  // owned windows are never found again
        return WindowTakeOver::NotYet;
    }
    const LONG_PTR popupStyle = (style & ~removedStyles) | static_cast<LONG_PTR>(WS_POPUP);
    const LONG_PTR toolStyle = (exStyle & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW;
    const bool styled = SetLong(found, GWL_STYLE, popupStyle) && Answers(found) &&
                        SetLong(found, GWL_EXSTYLE, toolStyle);
    if (!styled) {
        const WindowTakeOver result = failed();
        if (Answers(found)) putBack();
        return result;
    }
    DropEmulatorMenu(found, windowClass);
    return WindowTakeOver::Taken;
}

// The world as it is: the session's process and job, the windows on the desktop, the log file
// and the session's clock.
class Win32SessionWorld final : public SessionWorld {
public:
    Win32SessionWorld(GameSession& session, HWND owner, HWND host)
        : session_(session), owner_(owner), host_(host) {}

    ULONGLONG Now() override { return session_.clock(); }
    bool GameExited() override {
        return WaitForSingleObject(session_.process.get(), 0) != WAIT_TIMEOUT;
    }
    bool FollowSuccessor() override {
        DWORD id = 0;
        UniqueKernelHandle successor =
            FindSuccessor(session_.processId, session_.job.get(), session_.imagePath, id);
        if (!successor) return false;
        session_.process = std::move(successor);
        session_.processId = id;
        // Only what the new process writes.
        session_.logCursor = LogCursor{CurrentLogSize(session_.logPath), {}};
        return true;
    }
    void EndGame() override { session_.job.reset(); }  // the job is kill-on-close
    SessionPhase ReadLoadStage(SessionPhase stage) override {
        ReadLogProgress(session_.logPath, session_.logCursor, stage, session_.clock);
        return stage;
    }
    HWND FindGameWindow() override { return session_.FindGameWindow(); }
    bool IsGameWindow(HWND window) override { return session_.BelongsToGame(window); }
    bool IsHeldByClient(HWND window) override { return GetWindow(window, GW_OWNER) == owner_; }
    bool Responds(HWND window) override { return Answers(window); }
    WindowTakeOver TakeOver(HWND window) override {
        return TakeWindowOver(window, owner_, session_.windowClass);
    }
    void ShowInGameArea() override {
        session_.SetGameIcon(true);
        session_.SetGameIcon(false);
        session_.FitToHost(host_, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    }
    bool AskToClose(HWND window) override { return PostMessageW(window, WM_CLOSE, 0, 0) != FALSE; }

private:
    GameSession& session_;
    HWND owner_;
    HWND host_;
};

}  // namespace

void GameSession::Begin(SessionLaunch& launch) {
    process = std::move(launch.process);
    job = std::move(launch.job);
    processId = process ? GetProcessId(process.get()) : 0;
    imagePath = process ? QueryImagePath(process.get()) : std::wstring();
    phaseStartedAt = clock();
    logPath = std::move(launch.logPath);
    logCursor = LogCursor{};
    windowClass = launch.windowClass;
    adoptLargestWindow = launch.adoptLargestWindow;
    stage = SessionPhase::Opening;
    launch = SessionLaunch{};
}

bool GameSession::BelongsToGame(HWND candidate) const {
    return candidate != nullptr && IsWindow(candidate) && ProcessOfWindow(candidate) == processId;
}

SessionPhase GameSession::Poll(HWND owner, HWND host) {
    if (!process) return SessionPhase::Ended;
    Win32SessionWorld world(*this, owner, host);
    return Step(world);
}

SessionPhase GameSession::Step(SessionWorld& world) {
    const ULONGLONG now = world.Now();
    if (closeRequested && Elapsed(now, closeRequestedAt) >= sessionCloseGraceMs) {
        world.EndGame();
        Release();
        return SessionPhase::Ended;
    }
    if (world.GameExited()) {
        if (!world.FollowSuccessor()) return SessionPhase::Ended;
        // The successor's window is still to be found, from this step's reading on.
        window = nullptr;
        closePosted = false;
        phaseStartedAt = now;
        stage = SessionPhase::Opening;
    }
    if (!closeRequested) stage = world.ReadLoadStage(stage);
    if (!closeRequested && stage != SessionPhase::Ready &&
        Elapsed(now, phaseStartedAt) >= sessionLoadingLimitMs) {
        return SessionPhase::Failed;
    }
    return WatchWindow(world, now);
}

SessionPhase GameSession::WatchWindow(SessionWorld& world, ULONGLONG now) {
    if (window != nullptr) {
        if (world.IsGameWindow(window)) {
            return world.IsHeldByClient(window) ? stage : SessionPhase::Failed;
        }
        window = nullptr;
        phaseStartedAt = now;  // a new window means a new search
    }
    const HWND found = world.FindGameWindow();
    if (found != nullptr && closeRequested) {
        if (!closePosted) closePosted = world.AskToClose(found);
        return SessionPhase::Opening;
    }
    if (found != nullptr && world.Responds(found)) {
        switch (world.TakeOver(found)) {
            case WindowTakeOver::Refused:
                return SessionPhase::Failed;
            case WindowTakeOver::NotYet:
                break;
            case WindowTakeOver::Taken:
                return HoldWindow(world, found);
        }
    }
    return Elapsed(now, phaseStartedAt) < sessionLoadingLimitMs ? SessionPhase::Opening
                                                                 : SessionPhase::Failed;
}

SessionPhase GameSession::HoldWindow(SessionWorld& world, HWND taken) {
    window = taken;
    if (logPath.empty()) stage = SessionPhase::Ready;  // no log: the window is all there is
    world.ShowInGameArea();
    return stage;
}

HWND GameSession::FindGameWindow() const {
    WindowSearch search{processId, windowClass, adoptLargestWindow};
    EnumWindows(ConsiderWindow, reinterpret_cast<LPARAM>(&search));
    return search.exact != nullptr ? search.exact : search.largest;
}

void GameSession::RequestClose() {
    if (!process || closeRequested) return;
    closeRequested = true;
    closeRequestedAt = clock();
    const HWND target = BelongsToGame(window) ? window : FindGameWindow();
    if (target != nullptr) closePosted = PostMessageW(target, WM_CLOSE, 0, 0) != FALSE;
}

void GameSession::Release() noexcept {
    job.reset();
    process.reset();
    window = nullptr;
    processId = 0;
    closeRequested = false;
    closePosted = false;
    logPath.clear();
    imagePath.clear();
    logCursor = LogCursor{};
    stage = SessionPhase::Opening;
}

bool GameSession::OwnsForeground(HWND mainWindow) const {
    const HWND foreground = GetForegroundWindow();
    if (foreground == nullptr) return false;
    return foreground == mainWindow || (processId != 0 && ProcessOfWindow(foreground) == processId);
}

void GameSession::FitToHost(HWND host, UINT extraFlags) const {
    if (!BelongsToGame(window)) return;
    const HWND owner = GetWindow(window, GW_OWNER);
    if (owner != nullptr && IsIconic(owner)) return;
    RECT area{};
    if (!GetWindowRect(host, &area)) return;
    SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left,
                 area.bottom - area.top,
                 SWP_ASYNCWINDOWPOS | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER |
                     extraFlags);
}

void GameSession::SetGameIcon(bool big) const {
    if (!BelongsToGame(window)) return;
    const int size = GetSystemMetrics(big ? SM_CXICON : SM_CXSMICON);
    const HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                   size, size, LR_SHARED);
    if (icon == nullptr) return;
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                        reinterpret_cast<LPARAM>(icon), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                        sessionProbeTimeoutMs, &ignored);
}

std::wstring GameSession::QueryImagePath(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) return {};
    path.resize(size);
    return path;
}

}  // namespace talvoren
