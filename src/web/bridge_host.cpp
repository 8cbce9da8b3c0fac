// The page's requests carried out by the main window: content questions, the content chooser,
// cancels and play requests. Page messages are taken from the browser's event, queued, and
// carried out from the window procedure, where a chooser or a message box may run.
#include "app/desktop_window.h"
#include "install/install_layout.h"
#include "install/install_pipeline.h"
#include "launch/flagship_data.h"
#include "web/bridge_protocol.h"

namespace talvoren {
namespace {

constexpr wchar_t invalidContentText[] =
    L"Elige la ISO de Ashfall 2 o su default.xex junto a AshenGame.";

const GamePackage& Flagship() { return *FindBuiltInPackage(flagshipId); }

}  // namespace

void DesktopWindow::QueuePageMessage(std::wstring text) {
    web.pendingPageMessages.Post(window, WM_PAGE_MESSAGE, std::move(text));
}

void DesktopWindow::OnPageMessagePosted() {
    if (const auto text = web.pendingPageMessages.Take()) OnWebMessage(*text);
}

BridgeState DesktopWindow::CurrentBridgeState() const {
    return BridgeState{libraryMode, IsSessionActive(), modalBusy, installJob.Running(),
                       installRequest};
}

void DesktopWindow::OnWebMessage(std::wstring_view text) {
    const PageDecision decision = DecidePageMessage(text, CurrentBridgeState());
    switch (decision.action) {
        case PageAction::Drop:
            return;
        case PageAction::AnswerQuery:
            AnswerContentQuestion(decision.ownerKey);
            return;
        case PageAction::Import:
            if (decision.chooserAllowed) ImportFlagshipContent();
            if (window != nullptr) AnswerContentQuestion(decision.ownerKey);
            return;
        case PageAction::CancelInstall:
            installJob.Cancel();
            return;
        case PageAction::ReplyBusy:
            ReportGameStatus(decision.requestText, busyStatus);
            return;
        case PageAction::Play:
            PlayFromPage(decision);
            return;
    }
}

void DesktopWindow::AnswerContentQuestion(const std::wstring& ownerKey) {
    if (!web.webView) return;
    const std::filesystem::path folder = ResolveInstallDir(Flagship(), ownerKey);
    const bool ready = !folder.empty() && HasFlagshipContent(folder);
    PostToPage(ContentAnswer(ready, ownerKey));
}

HRESULT DesktopWindow::ImportFlagshipContent() {
    const ModalScope modal(*this);
    const HRESULT result = ImportFlagshipDisc(window);
    if (result == E_INVALIDARG && window != nullptr) {
        MessageBoxW(window, invalidContentText, mainWindowTitle, MB_OK | MB_ICONWARNING);
    }
    return result;
}

void DesktopWindow::PlayFromPage(const PageDecision& request) {
    const GamePackage& flagship = Flagship();
    std::filesystem::path folder = ResolveInstallDir(flagship, request.ownerKey);
    if (folder.empty()) {
        ReportGameStatus(request.requestText, InstallStatus::GenericFailure);
        return;
    }
    bool installed = IsInstalled(flagship, folder);
    // Installed, but the game's own content is gone.
    if (installed && !HasFlagshipContent(folder)) {
        ReportGameStatus(request.requestText, InstallStatus::GenericFailure);
        return;
    }
    if (!installed && !HasCustomGamesStorage()) {
        if (FAILED(AskForGamesStorage()) || window == nullptr) {
            ReportGameStatus(request.requestText, InstallStatus::Cancelled);
            return;
        }
        folder = ResolveInstallDir(flagship, request.ownerKey);
        if (folder.empty()) {
            ReportGameStatus(request.requestText, InstallStatus::GenericFailure);
            return;
        }
        installed = IsInstalled(flagship, folder);
    }
    if (installed) {
        ReportGameStatus(request.requestText,
                         LaunchGame(flagship, folder.wstring(), request.gameId));
        return;
    }
    StartGameDownload(flagship, folder, request.requestText);
}

}  // namespace talvoren
