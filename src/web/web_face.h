// The web face of the main window: a container child window with the embedded browser, the
// status page and its buttons shown while the service's application is not on screen, and the
// games button; the page's requests are carried out through its Host.
#pragma once

#include <windows.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "catalog/game_package.h"
#include "common/unique_handle.h"
#include "platform/webview2/webview2.h"
#include "ui/face_container.h"
#include "ui/modal_scope.h"
#include "web/bridge_protocol.h"
#include "web/status_pages.h"

namespace talvoren {

// Texts taken inside a browser event and handled later from the window procedure, where a
// nested message loop or UI may run: each one queued with a posted message of its own.
class PostedTexts {
public:
    // Queues the text and posts `message` to `window`; nothing is kept when it cannot be posted.
    void Post(HWND window, UINT message, std::wstring text) {
        queue_.push_back(std::move(text));
        if (window == nullptr || !PostMessageW(window, message, 0, 0)) queue_.pop_back();
    }
    // The oldest text, for its posted message; nothing when none waits.
    std::optional<std::wstring> Take() {
        if (queue_.empty()) return std::nullopt;
        std::wstring text = std::move(queue_.front());
        queue_.pop_front();
        return text;
    }

private:
    std::deque<std::wstring> queue_;
};

// The face's controls, browser and flags: read by its own code, and by tests through Parts().
struct WebParts {
    // Status page controls, created with the face.
    HWND statusText = nullptr;
    HWND retryButton = nullptr;       // "Reintentar"
    HWND getRuntimeButton = nullptr;  // "Obtener WebView2"
    // Bottom right: the way to the native library.
    HWND gamesButton = nullptr;

    // Browser.
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> webView;
    RECT webViewBounds{};  // in the face's container
    // Counts starts and closes: a creation that completes for an older one is stale.
    unsigned generation = 0;
    // The application's own load is under way (from NavigateToApp to its completion).
    bool appNavigationPending = false;
    // The application page finished loading and is shown.
    bool webContentShown = false;
    // The browser's process ended while a game covered the face: the crashed page comes after.
    bool browserFailed = false;
};

class WebFace : private ContainerOwner {
public:
    class Host {
    public:
        virtual ModalOwner& Modal() = 0;
        // The main window, which owns message boxes and choosers; null once it is gone.
        virtual HWND FrameWindow() const = 0;
        virtual bool GameRunning() const = 0;
        virtual bool Fullscreen() const = 0;
        virtual void SetFullscreen(bool on) = 0;
        virtual HFONT ButtonFont(bool accentOrTab) const = 0;
        // The games button's way to the library face.
        virtual void OpenLibrary() = 0;
        // Installs the page asked for: their statuses come back through ReportGameStatus.
        virtual bool InstallRunning() const = 0;
        virtual std::wstring_view PageInstallRequest() const = 0;
        virtual void StartPageInstall(const GamePackage& package, const std::filesystem::path& folder,
                                      std::wstring request) = 0;
        virtual void CancelInstall() = 0;
        virtual int LaunchGame(const GamePackage& package, const std::wstring& folder,
                               std::wstring_view gameId) = 0;
        virtual HRESULT AskForGamesStorage() = 0;
        virtual HRESULT ImportFlagshipContent() = 0;

    protected:
        ~Host() = default;
    };

    WebFace(Host& host, HINSTANCE instance, ExternalOpener openExternally);
    ~WebFace();
    WebFace(const WebFace&) = delete;
    WebFace& operator=(const WebFace&) = delete;

    // The container, shown, with its status page controls; false when they could not be made.
    bool Create(HWND parent);
    HWND Window() const noexcept { return container_; }
    bool Shown() const noexcept;
    // The window's face is this one, not the library (a game may cover it meanwhile).
    bool Chosen() const noexcept { return chosen_; }

    // Shown again with a new browser; hidden with its browser closed.
    void Open();
    void Leave();
    // Hidden under a game and back after it, in a true state.
    void Cover();
    void Restore();
    // The window's size or fullscreen changed: the games button and the browser follow.
    void Layout();

    void StartBrowser();
    void CloseBrowser();
    void ShowStatusPage(StatusPage page);
    void ShowApplicationPage();
    void ShowCrashedPage();
    bool FocusWebView();  // false without a web view
    // An install status for the page that asked for it.
    void ReportGameStatus(std::wstring_view request, int status);

    const WebParts& Parts() const noexcept { return f_; }

private:
    // Private messages, always posted to the container.
    static constexpr UINT WM_BROWSER_PROCESS_FAILED = WM_APP + 1;
    static constexpr UINT WM_PAGE_MESSAGE = WM_APP + 5;   // a page message waits in its queue
    static constexpr UINT WM_OPEN_EXTERNAL = WM_APP + 6;  // an address for the default browser

    void Attach(HWND container) override { container_ = container; }
    LRESULT OnContainerMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    UINT Dpi() const noexcept { return DpiOf(container_); }
    void CreateControls();
    void OnCommand(WORD id);
    bool DrawGamesButton(const DRAWITEMSTRUCT& item);

    // Browser lifecycle and events.
    void OnEnvironmentCreated(unsigned generation, HRESULT result,
                              ICoreWebView2Environment* environment);
    void OnControllerCreated(unsigned generation, HRESULT result,
                             ICoreWebView2Controller* created);
    bool Attach(ICoreWebView2Controller* created);
    bool ConfigureWebView();
    bool RegisterBrowserEvents();
    void NavigateToApp();
    void ResizeBrowser();  // fits the web view to webViewBounds
    void SetWebViewVisible(bool visible);
    void RetryBrowser();
    void ShowStartFailure();
    void OnNavigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args);
    void OnWebMessageReceived(ICoreWebView2WebMessageReceivedEventArgs* args);
    void OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args);
    void OnNewWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args);
    void OnFullScreenElementChanged();
    void OnProcessFailed(ICoreWebView2ProcessFailedEventArgs* args);
    void OnBrowserProcessFailed();
    void OnExternalOpenPosted();

    // The page's requests.
    BridgeState CurrentBridgeState() const;
    void OnWebMessage(std::wstring_view text);
    void AnswerContentQuestion(const std::wstring& ownerKey);
    void PlayFromPage(const PageDecision& request);
    void PostToPage(const std::wstring& text);

    Host& host_;
    HINSTANCE instance_;
    ExternalOpener openExternally_;
    HWND container_ = nullptr;
    bool chosen_ = true;
    WebParts f_;
    UniqueBrush baseBrush_;
    // Page messages taken from the browser's event, carried out from the window procedure.
    PostedTexts pendingPageMessages_;
    // Addresses for the default browser taken from the browser's events, opened from the window
    // procedure: the shell may show UI, which must not run inside a WebView2 event.
    PostedTexts pendingExternalOpens_;
};

}  // namespace talvoren
