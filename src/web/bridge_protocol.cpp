#include "web/bridge_protocol.h"

#include "catalog/game_package.h"
#include "install/install_layout.h"

namespace talvoren {
namespace {

PageDecision DecidePlay(std::wstring_view rest, const BridgeState& state) {
    PageDecision decision;
    const std::size_t colon = rest.find(L':');
    if (rest.empty() || colon == std::wstring_view::npos) return decision;
    const std::wstring_view gameId = rest.substr(0, colon);
    const std::wstring_view ownerKey = rest.substr(colon + 1);
    // Only the flagship may be asked for by the page, although other ids exist.
    if (gameId != flagshipId || FindBuiltInPackage(gameId) == nullptr || !IsOwnerKey(ownerKey)) {
        return decision;
    }
    decision.gameId = gameId;
    decision.ownerKey = ownerKey;
    decision.requestText = rest;
    const bool busy = state.modalBusy || state.installRunning || state.sessionActive;
    decision.action = busy ? PageAction::ReplyBusy : PageAction::Play;
    return decision;
}

}  // namespace

bool IsBridgePageAddress(std::wstring_view source, std::wstring_view origin) noexcept {
    const std::size_t cut = source.find_first_of(L"?#");
    const std::wstring_view page = source.substr(0, cut);
    if (!origin.starts_with(L"https://") || !page.starts_with(origin)) return false;
    const std::wstring_view path = page.substr(origin.size());
    return path == L"/app" || path == L"/app/";
}

PageDecision DecidePageMessage(std::wstring_view text, const BridgeState& state) {
    PageDecision decision;
    if (state.libraryMode || state.sessionActive) return decision;
    const bool query = text.starts_with(queryPrefix);
    const bool import = text.starts_with(importPrefix);
    if (query || import) {
        const std::wstring_view key = text.substr(query ? queryPrefix.size() : importPrefix.size());
        if (!IsOwnerKey(key)) return decision;
        decision.action = query ? PageAction::AnswerQuery : PageAction::Import;
        decision.ownerKey = key;
        decision.chooserAllowed = import && !state.modalBusy && !state.installRunning;
        return decision;
    }
    if (text.starts_with(cancelPrefix)) {
        const std::wstring_view rest = text.substr(cancelPrefix.size());
        if (state.installRunning && !rest.empty() && rest == state.installRequest) {
            decision.action = PageAction::CancelInstall;
            decision.requestText = rest;
        }
        return decision;
    }
    // The length is checked before anything in the message is looked at.
    if (text.starts_with(playPrefix) && text.size() <= playMessageLimit) {
        return DecidePlay(text.substr(playPrefix.size()), state);
    }
    return decision;
}

std::wstring ContentAnswer(bool ready, std::wstring_view ownerKey) {
    return std::wstring(L"talvoren:game-") + (ready ? L"ready:" : L"missing:") +
           std::wstring(ownerKey);
}

std::optional<int> PageStatusCode(int status) noexcept {
    if ((status >= 200 && status <= 300) || (status >= 400 && status <= 499)) return std::nullopt;
    return status < busyStatus ? -1 : status;
}

std::wstring StatusMessage(std::wstring_view requestText, int code) {
    return L"talvoren:game-status:" + std::wstring(requestText) + L":" + std::to_wstring(code);
}

}  // namespace talvoren
