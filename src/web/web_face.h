// The web face of the main window: the embedded browser, and the status page with its buttons
// shown while the service's application is not on screen.
#pragma once

#include <windows.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "common/unique_handle.h"
#include "platform/webview2/webview2.h"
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

struct WebFace {
    // Status page controls, created with the window.
    HWND statusText = nullptr;
    HWND retryButton = nullptr;       // "Reintentar"
    HWND getRuntimeButton = nullptr;  // "Obtener WebView2"
    // Bottom right: the way to the native library.
    HWND gamesButton = nullptr;

    // Browser.
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> webView;
    RECT webViewBounds{};
    // Counts starts and closes: a creation that completes for an older one is stale.
    unsigned generation = 0;
    // The application's own load is under way (from NavigateToApp to its completion).
    bool appNavigationPending = false;
    // The application page finished loading and is shown.
    bool webContentShown = false;

    // Where addresses for the default browser go.
    ExternalOpener openExternally = OpenInDefaultBrowser;

    // Page messages taken from the browser's event, carried out from the window procedure.
    PostedTexts pendingPageMessages;
    // Addresses for the default browser taken from the browser's events, opened from the window
    // procedure: the shell may show UI, which must not run inside a WebView2 event.
    PostedTexts pendingExternalOpens;

    // The status page as a game found it, to be shown again in a true state afterwards.
    bool statusTextWasShown = false;
    bool retryButtonWasShown = false;
    bool getRuntimeButtonWasShown = false;
    bool browserFailed = false;  // the browser's process ended during the game
};

}  // namespace talvoren
