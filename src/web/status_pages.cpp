#include "web/status_pages.h"

#include <shellapi.h>

#include "web/web_face.h"

namespace talvoren {

StatusPageLook LookOf(StatusPage page) noexcept {
    switch (page) {
        case StatusPage::Connecting:
            return {L"Conectando con TALVOREN…", false, false};
        case StatusPage::StartFailure:
            return {L"No se pudo iniciar TALVOREN. Inténtalo de nuevo.", true, false};
        case StatusPage::RuntimeMissing:
            return {L"Instala Microsoft Edge WebView2 para abrir TALVOREN.", true, true};
        case StatusPage::OpenFailure:
            return {L"No se pudo abrir TALVOREN.", true, false};
        case StatusPage::ConnectionError:
            return {L"No se pudo conectar con TALVOREN. Comprueba tu conexión.", true, false};
        case StatusPage::Crashed:
            return {L"TALVOREN se cerró inesperadamente. Puedes volver a abrirlo.", true, false};
    }
    return {L"", true, false};
}

void OpenInDefaultBrowser(HWND owner, const std::wstring& address) {
    // The result is not checked: a failure shows nothing.
    ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void WebFace::ShowStatusPage(StatusPage page) {
    const StatusPageLook look = LookOf(page);
    f_.webContentShown = false;
    SetWebViewVisible(false);
    SetWindowTextW(f_.statusText, look.text);
    ShowWindow(f_.statusText, SW_SHOW);
    ShowWindow(f_.retryButton, look.retry ? SW_SHOW : SW_HIDE);
    ShowWindow(f_.getRuntimeButton, look.runtime ? SW_SHOW : SW_HIDE);
    Layout();
    if (look.retry) SetFocus(f_.retryButton);
}

void WebFace::ShowApplicationPage() {
    f_.webContentShown = true;
    Layout();
    for (HWND control : {f_.statusText, f_.retryButton, f_.getRuntimeButton}) {
        ShowWindow(control, SW_HIDE);
    }
    SetWebViewVisible(true);
    FocusWebView();
}

void WebFace::ShowCrashedPage() {
    CloseBrowser();
    ShowStatusPage(StatusPage::Crashed);
}

void WebFace::RetryBrowser() {
    if (f_.webView) {
        NavigateToApp();
    } else {
        StartBrowser();
    }
}

}  // namespace talvoren
