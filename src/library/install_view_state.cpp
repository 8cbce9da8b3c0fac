#include "library/install_view_state.h"

#include <optional>

#include "install/install_pipeline.h"
#include "library/library_texts.h"

namespace talvoren {

namespace {

// The view as it stays when the install stopped: its place and bar, the stopped texts.
InstallView StoppedView(const InstallView& now, InstallViewMode mode, std::wstring detail) {
    InstallView next;
    next.shown = true;
    next.mode = mode;
    next.stage = now.stage;
    next.percent = now.percent;
    next.gameStatus = mode == InstallViewMode::Paused ? L"Descarga en pausa" : L"Descarga detenida";
    next.caption = StoppedCaptionText(mode, std::nullopt);
    next.detail = std::move(detail);
    next.percentText = std::to_wstring(now.percent) + L"%";
    next.cancelText = CancelInstallButtonText(false, 0);
    next.pauseText = PauseButtonText(mode, false);
    next.pauseShown = true;
    return next;
}

// The failure's own line, then what the download saw.
std::wstring RetryDetail(int status, const DownloadFailure& failure) {
    std::wstring detail(InstallFailureMessage(status));
    const std::wstring cause = DownloadFailureCause(failure);
    if (!cause.empty()) detail += L"\r\n" + cause;
    return detail;
}

}  // namespace

InstallView NextInstallView(const InstallView& now, int status, InstallRequests requests,
                            const DownloadFailure& failure) {
    const std::optional<InstallViewTexts> texts = InstallViewFor(status);
    if (!texts) {
        if (now.shown && status == InstallStatus::Paused)
            return StoppedView(now, InstallViewMode::Paused, {});
        if (now.shown && status == static_cast<int>(GameInstallFailure::DownloadFailed) &&
            CanRetryDownload(failure)) {
            return StoppedView(now, InstallViewMode::Failed, RetryDetail(status, failure));
        }
        InstallView next;
        next.stage = now.stage;
        next.percent = now.percent;
        next.ended = true;
        next.message = InstallFailureMessage(status);
        return next;
    }
    InstallView next;
    // The view opens before the worker starts: from then on the list and its entries stay.
    next.opened = status == InstallStatus::Requested && !now.shown;
    next.shown = now.shown || next.opened;
    next.stage = texts->stage;
    next.percent = OverallInstallPercent(status);
    next.gameStatus = texts->gameStatus;
    next.caption = texts->caption;
    next.detail = texts->detail;
    // Going on from a stop: the bar stays where it was until the worker says more.
    if (status == InstallStatus::Requested && now.shown && now.mode != InstallViewMode::Running) {
        next.stage = now.stage;
        next.percent = now.percent;
    }
    next.percentText = std::to_wstring(next.percent) + L"%";
    next.cancelText = CancelInstallButtonText(requests.cancelling, texts->stage);
    next.cancelEnabled = !requests.cancelling;
    // Only a download pauses: what is checked or unpacked would be done again.
    next.pauseShown = status >= 0 && status <= 99;
    next.pauseText = PauseButtonText(InstallViewMode::Running, requests.pausing);
    next.pauseEnabled = !requests.cancelling && !requests.pausing;
    return next;
}

InstallView EndedInstallView() {
    InstallView ended;
    ended.ended = true;
    return ended;
}

}  // namespace talvoren
