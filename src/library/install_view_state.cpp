#include "library/install_view_state.h"

#include <optional>

#include "install/install_pipeline.h"
#include "library/library_texts.h"

namespace talvoren {

InstallBarFill InstallBarFillFor(int stage, int percent) noexcept {
    // Unpacking starts once the download is whole: the left half stays full from then on.
    if (stage == 1) return {100, percent};
    return {percent, 0};
}

InstallView NextInstallView(const InstallView& now, int status, bool cancelling) {
    InstallView next;
    next.stage = now.stage;
    next.percent = now.percent;
    next.bar = now.bar;
    const std::optional<InstallViewTexts> texts = InstallViewFor(status);
    if (!texts) {
        next.ended = true;
        next.message = InstallFailureMessage(status);
        return next;
    }
    // The view opens before the worker starts: from then on the list and its entries stay.
    next.opened = status == InstallStatus::Requested && !now.shown;
    next.shown = now.shown || next.opened;
    next.stage = texts->stage;
    next.percent = texts->percent;
    next.bar = InstallBarFillFor(texts->stage, texts->percent);
    next.gameStatus = texts->gameStatus;
    next.caption = texts->caption;
    next.detail = texts->detail;
    next.percentText = texts->percentText;
    next.cancelText = CancelInstallButtonText(cancelling, texts->stage);
    next.cancelEnabled = !cancelling;
    return next;
}

}  // namespace talvoren
