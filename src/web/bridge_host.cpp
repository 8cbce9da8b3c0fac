// The page's requests carried out by the web face: content questions, the content chooser,
// cancels and play requests. Page messages are taken from the browser's event, queued, and
// carried out from the container's window procedure, where a chooser or a message box may run.
#include "web/web_face.h"

#include "install/install_layout.h"
#include "install/install_pipeline.h"
#include "launch/flagship_data.h"
#include "web/bridge_actions.h"
#include "web/bridge_protocol.h"

namespace talvoren {
namespace {

const GamePackage& Flagship() { return *FindBuiltInPackage(flagshipId); }

// What is known of the flagship's folder for this owner, as the folder is now.
PlayFacts FactsFor(const std::filesystem::path& folder, bool storageAsked) {
    PlayFacts facts;
    facts.folderKnown = !folder.empty();
    facts.installed = facts.folderKnown && IsInstalled(Flagship(), folder);
    facts.contentPresent = facts.installed && HasFlagshipContent(folder);
    facts.storageChosen = HasCustomGamesStorage();
    facts.storageAsked = storageAsked;
    return facts;
}

}  // namespace

BridgeState WebFace::CurrentBridgeState() const {
    return BridgeState{!chosen_, host_.GameRunning(), host_.Modal().ModalBusy(),
                       host_.InstallRunning(), host_.PageInstallRequest()};
}

void WebFace::OnWebMessage(std::wstring_view text) {
    const PageDecision decision = DecidePageMessage(text, CurrentBridgeState());
    switch (decision.action) {
        case PageAction::Drop:
            return;
        case PageAction::AnswerQuery:
            AnswerContentQuestion(decision.ownerKey);
            return;
        case PageAction::Import:
            if (decision.chooserAllowed) host_.ImportFlagshipContent();
            if (host_.FrameWindow() != nullptr) AnswerContentQuestion(decision.ownerKey);
            return;
        case PageAction::CancelInstall:
            host_.CancelInstall();
            return;
        case PageAction::ReplyBusy:
            ReportGameStatus(decision.requestText, busyStatus);
            return;
        case PageAction::Play:
            PlayFromPage(decision);
            return;
    }
}

void WebFace::AnswerContentQuestion(const std::wstring& ownerKey) {
    if (!f_.webView) return;
    const std::filesystem::path folder = ResolveInstallDir(Flagship(), ownerKey);
    const bool ready = !folder.empty() && HasFlagshipContent(folder);
    PostToPage(ContentAnswer(ready, ownerKey));
}

void WebFace::PlayFromPage(const PageDecision& request) {
    std::filesystem::path folder = ResolveInstallDir(Flagship(), request.ownerKey);
    PlayStep step = DecidePlay(FactsFor(folder, false));
    if (step == PlayStep::AskForStorage) {
        if (FAILED(host_.AskForGamesStorage()) || host_.FrameWindow() == nullptr) {
            ReportGameStatus(request.requestText, InstallStatus::Cancelled);
            return;
        }
        // The chooser ran a message loop and may have moved where games go.
        folder = ResolveInstallDir(Flagship(), request.ownerKey);
        step = DecidePlay(FactsFor(folder, true));
    }
    switch (step) {
        case PlayStep::Fail:
        case PlayStep::AskForStorage:
            ReportGameStatus(request.requestText, InstallStatus::GenericFailure);
            return;
        case PlayStep::Launch:
            ReportGameStatus(request.requestText,
                             host_.LaunchGame(Flagship(), folder.wstring(), request.gameId));
            return;
        case PlayStep::Install:
            host_.StartPageInstall(Flagship(), folder, request.requestText);
            return;
    }
}

void WebFace::ReportGameStatus(std::wstring_view request, int status) {
    if (!f_.webView) return;
    if (const std::optional<int> code = PageStatusCode(status)) {
        PostToPage(StatusMessage(request, *code));
    }
}

}  // namespace talvoren
