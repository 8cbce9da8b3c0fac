// The web face's browser: creating the WebView2 environment and controller, wiring the web
// view, following its navigations, messages, fullscreen state and crashes, and closing it.
// Every completion and event arrives on the user-interface thread. Nothing that may run a
// message loop or show UI (the shell, a chooser, a message box) runs inside an event: it is
// posted and carried out from the window procedure.
#include "web/web_face.h"

#include "common/known_folder.h"
#include "deployment_settings.h"
#include "platform/webview2/environment_options.h"
#include "platform/webview2/webview2_callback.h"
#include "platform/webview2/webview2_loader.h"
#include "web/bridge_protocol.h"
#include "web/navigation_policy.h"

namespace talvoren {
namespace {

using webview2::MakeCallback;
using webview2::QueryAs;
using webview2::TakeString;

constexpr wchar_t userAgentSuffix[] = L" TalvorenDesktopGames/2";
constexpr wchar_t startPath[] = L"/app?platform=windows&appVersion=1.0.6";

std::wstring StartAddress() { return std::wstring(deployment::serviceOrigin) + startPath; }

}  // namespace

void WebFace::StartBrowser() {
    if (!chosen_) return;
    // A creation still under way belongs to an earlier start from now on.
    const unsigned generation = ++f_.generation;
    ShowStatusPage(StatusPage::Connecting);

    const std::filesystem::path client = ClientDataFolder();
    if (client.empty()) {
        ShowStartFailure();
        return;
    }
    const std::filesystem::path userData = client / L"WebView2";
    LPWSTR version = nullptr;
    const HRESULT found = webview2::GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
    TakeString(version);
    if (FAILED(found)) {
        CloseBrowser();
        ShowStatusPage(StatusPage::RuntimeMissing);
        return;
    }
    const ComPtr<webview2::EnvironmentOptions> options = webview2::EnvironmentOptions::Create();
    if (const auto extensions = QueryAs<ICoreWebView2EnvironmentOptions6>(options.get())) {
        extensions.get()->put_AreBrowserExtensionsEnabled(FALSE);
    }
    const auto created = MakeCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [this, generation](HRESULT result, ICoreWebView2Environment* environment) {
            OnEnvironmentCreated(generation, result, environment);
            return S_OK;
        });
    const HRESULT started = webview2::CreateCoreWebView2EnvironmentWithOptions(
        nullptr, userData.c_str(), options.get(), created.get());
    if (FAILED(started)) ShowStartFailure();
}

void WebFace::OnEnvironmentCreated(unsigned generation, HRESULT result,
                                         ICoreWebView2Environment* environment) {
    if (container_ == nullptr || !chosen_ || generation != f_.generation) return;
    if (FAILED(result) || environment == nullptr) {
        ShowStartFailure();
        return;
    }
    const auto created = MakeCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [this, generation](HRESULT result, ICoreWebView2Controller* controller) {
            OnControllerCreated(generation, result, controller);
            return S_OK;
        });
    if (FAILED(environment->CreateCoreWebView2Controller(container_, created.get()))) {
        ShowStartFailure();
    }
}

void WebFace::OnControllerCreated(unsigned generation, HRESULT result,
                                        ICoreWebView2Controller* created) {
    // A late controller (the library opened, the window went, or a newer start) is closed, so
    // that its browser window does not stay behind.
    if (container_ == nullptr || !chosen_ || generation != f_.generation) {
        if (created != nullptr) created->Close();
        return;
    }
    if (FAILED(result) || created == nullptr || !Attach(created)) ShowStartFailure();
}

bool WebFace::Attach(ICoreWebView2Controller* created) {
    if (created != f_.controller.get()) {
        created->AddRef();
        if (f_.controller) f_.controller.get()->Close();
        f_.controller.reset(created);
    }
    f_.webView.reset();
    if (FAILED(f_.controller.get()->get_CoreWebView2(f_.webView.put())) || !f_.webView) {
        return false;
    }
    if (!ConfigureWebView()) return false;
    if (!RegisterBrowserEvents()) return false;
    ResizeBrowser();
    NavigateToApp();
    return true;
}

bool WebFace::ConfigureWebView() {
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(f_.webView.get()->get_Settings(settings.put())) || !settings) return false;
    ICoreWebView2Settings* s = settings.get();
    if (FAILED(s->put_AreDevToolsEnabled(FALSE)) || FAILED(s->put_AreHostObjectsAllowed(FALSE)) ||
        FAILED(s->put_IsWebMessageEnabled(TRUE))) {
        return false;
    }
    // Older runtimes lack these; the page then simply sees the plain user agent.
    if (const auto settings2 = QueryAs<ICoreWebView2Settings2>(s)) {
        LPWSTR agent = nullptr;
        if (SUCCEEDED(settings2.get()->get_UserAgent(&agent)) && agent != nullptr) {
            const std::wstring extended = TakeString(agent) + userAgentSuffix;
            settings2.get()->put_UserAgent(extended.c_str());
        }
    }
    if (const auto settings3 = QueryAs<ICoreWebView2Settings3>(s)) {
        settings3.get()->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    }
    return true;
}

bool WebFace::RegisterBrowserEvents() {
    ICoreWebView2* view = f_.webView.get();
    EventRegistrationToken token{};
    const auto messages = MakeCallback<ICoreWebView2WebMessageReceivedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            OnWebMessageReceived(args);
            return S_OK;
        });
    const auto starting = MakeCallback<ICoreWebView2NavigationStartingEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            OnNavigationStarting(args);
            return S_OK;
        });
    const auto windows = MakeCallback<ICoreWebView2NewWindowRequestedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            OnNewWindowRequested(args);
            return S_OK;
        });
    const auto completed = MakeCallback<ICoreWebView2NavigationCompletedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
            OnNavigationCompleted(args);
            return S_OK;
        });
    if (FAILED(view->add_WebMessageReceived(messages.get(), &token)) ||
        FAILED(view->add_NavigationStarting(starting.get(), &token)) ||
        FAILED(view->add_NewWindowRequested(windows.get(), &token)) ||
        FAILED(view->add_NavigationCompleted(completed.get(), &token))) {
        return false;
    }
    const auto fullscreenChanged =
        MakeCallback<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
            [this](ICoreWebView2*, IUnknown*) {
                OnFullScreenElementChanged();
                return S_OK;
            });
    const auto failed = MakeCallback<ICoreWebView2ProcessFailedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            OnProcessFailed(args);
            return S_OK;
        });
    view->add_ContainsFullScreenElementChanged(fullscreenChanged.get(), &token);
    view->add_ProcessFailed(failed.get(), &token);
    return true;
}

void WebFace::NavigateToApp() {
    ShowStatusPage(StatusPage::Connecting);
    f_.appNavigationPending = true;
    const std::wstring address = StartAddress();
    if (!f_.webView || FAILED(f_.webView.get()->Navigate(address.c_str()))) {
        f_.appNavigationPending = false;
        ShowStatusPage(StatusPage::OpenFailure);
    }
}

void WebFace::OnNavigationCompleted(ICoreWebView2NavigationCompletedEventArgs* args) {
    if (!chosen_ || !f_.controller || host_.GameRunning()) return;
    BOOL success = FALSE;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    args->get_IsSuccess(&success);
    if (success) {
        f_.appNavigationPending = false;
        ShowApplicationPage();
        return;
    }
    args->get_WebErrorStatus(&status);
    // A cancelled navigation (one the policy refused) leaves the page as it is, unless it was
    // the application's own first load: "Conectando…" would then stay for good.
    const bool cancelled = status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
    if (cancelled && !f_.appNavigationPending) return;
    f_.appNavigationPending = false;
    ShowStatusPage(StatusPage::ConnectionError);
}

void WebFace::OnWebMessageReceived(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    if (FAILED(args->get_Source(&source))) return;
    const std::wstring from = TakeString(source);
    LPWSTR message = nullptr;
    // A message that is not a string fails here and is dropped.
    if (FAILED(args->TryGetWebMessageAsString(&message)) || message == nullptr) return;
    std::wstring text = TakeString(message);
    if (!IsBridgePageAddress(from, deployment::serviceOrigin)) return;
    pendingPageMessages_.Post(container_, WM_PAGE_MESSAGE, std::move(text));
}

void WebFace::OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    BOOL userInitiated = FALSE;
    BOOL redirected = FALSE;
    const bool read = SUCCEEDED(args->get_Uri(&uri));
    const std::wstring address = TakeString(uri);
    args->get_IsUserInitiated(&userInitiated);
    args->get_IsRedirected(&redirected);
    const NavigationDecision decision =
        read ? DecideNavigation(address, userInitiated != FALSE, redirected != FALSE)
             : NavigationDecision{};
    if (!decision.allow) args->put_Cancel(TRUE);
    if (!decision.openOutside.empty()) {
        pendingExternalOpens_.Post(container_, WM_OPEN_EXTERNAL, decision.openOutside);
    }
}

void WebFace::OnNewWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args) {
    args->put_Handled(TRUE);  // no window is ever created
    LPWSTR uri = nullptr;
    BOOL userInitiated = FALSE;
    if (FAILED(args->get_Uri(&uri))) return;
    const std::wstring address = TakeString(uri);
    args->get_IsUserInitiated(&userInitiated);
    std::wstring outside = DecideNewWindow(address, userInitiated != FALSE);
    if (!outside.empty()) pendingExternalOpens_.Post(container_, WM_OPEN_EXTERNAL, std::move(outside));
}

void WebFace::OnExternalOpenPosted() {
    if (const auto address = pendingExternalOpens_.Take()) {
        openExternally_(host_.FrameWindow(), *address);
    }
}

void WebFace::OnFullScreenElementChanged() {
    if (host_.GameRunning() || !f_.webView) return;
    BOOL contains = FALSE;
    if (FAILED(f_.webView.get()->get_ContainsFullScreenElement(&contains))) return;
    if ((contains != FALSE) != host_.Fullscreen()) host_.SetFullscreen(contains != FALSE);
}

void WebFace::OnProcessFailed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
    if (FAILED(args->get_ProcessFailedKind(&kind))) return;
    // The browser objects are released outside the browser's own callback.
    if ((kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
         kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) &&
        container_ != nullptr) {
        PostMessageW(container_, WM_BROWSER_PROCESS_FAILED, 0, 0);
    }
}

void WebFace::OnBrowserProcessFailed() {
    if (host_.GameRunning()) {
        f_.browserFailed = true;  // the crashed page comes when the game has ended
        return;
    }
    if (!chosen_) return;
    if (host_.Fullscreen()) host_.SetFullscreen(false);
    ShowCrashedPage();  // closes the browser
}

void WebFace::ShowStartFailure() {
    CloseBrowser();
    ShowStatusPage(StatusPage::StartFailure);
}

void WebFace::CloseBrowser() {
    ++f_.generation;
    f_.webContentShown = false;
    f_.appNavigationPending = false;
    if (f_.controller) f_.controller.get()->Close();
    f_.webView.reset();
    f_.controller.reset();
}

void WebFace::ResizeBrowser() {
    if (f_.controller) f_.controller.get()->put_Bounds(f_.webViewBounds);
}

void WebFace::SetWebViewVisible(bool visible) {
    if (f_.controller) f_.controller.get()->put_IsVisible(visible ? TRUE : FALSE);
}

bool WebFace::FocusWebView() {
    if (!f_.controller) return false;
    f_.controller.get()->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    return true;
}

void WebFace::PostToPage(const std::wstring& text) {
    if (f_.webView) f_.webView.get()->PostWebMessageAsString(text.c_str());
}

}  // namespace talvoren
