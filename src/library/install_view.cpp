// The library's install progress view: the side panel's download controls and the game card's
// status line follow an install started from the library, and its end is shown once.
#include "install/install_pipeline.h"
#include "library/library_face.h"
#include "library/library_texts.h"
#include "ui/child_control.h"

namespace talvoren {

void LibraryFace::OnInstallStatus(int status) {
    if (status == InstallStatus::Requested && !f_.installShown) {
        // The view starts before the worker does: from now on the list, and the entries, stay
        // as they are.
        f_.installShown = true;
        f_.installViewStage = 0;
        f_.installViewPercent = 0;
        f_.libraryPage = LibraryPage::Library;
        Rebuild();
    }
    ShowInstallStatus(status);
}

void LibraryFace::ShowCancelling() {
    if (f_.cancelDownloadButton == nullptr) return;
    SetControlText(f_.cancelDownloadButton, L"Cancelando…");
    EnableWindow(f_.cancelDownloadButton, FALSE);
}

void LibraryFace::ShowInstallStatus(int status) {
    LibraryParts& f = f_;
    if (const std::optional<InstallViewTexts> view = InstallViewFor(status)) {
        f.installViewStage = view->stage;
        f.installViewPercent = view->percent;
        SetControlText(f.gameStatusLabel, view->gameStatus);
        SetControlText(f.downloadCaption, view->caption);
        SetControlText(f.downloadDetail, view->detail);
        SetControlText(f.progressPercent, view->percentText);
        const bool cancelling = host_.InstallCancelRequested();
        SetControlText(f.cancelDownloadButton, CancelInstallButtonText(cancelling, view->stage));
        if (f.cancelDownloadButton != nullptr) EnableWindow(f.cancelDownloadButton, !cancelling);
        if (f.progressBar != nullptr) InvalidateRect(f.progressBar, nullptr, FALSE);
        return;
    }
    f.installShown = false;
    if (!host_.GameRunning()) {
        Rebuild();
        SetFocus(f.primaryButton);
    }
    const std::wstring_view message = InstallFailureMessage(status);
    if (!message.empty()) ShowMessage(message.data());
}

}  // namespace talvoren
