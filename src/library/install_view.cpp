// The library's install progress view: the side panel's download controls and the game card's
// status line follow an install started from the library, and its end is shown once.
#include "app/child_control.h"
#include "app/desktop_window.h"
#include "install/install_pipeline.h"
#include "library/library_texts.h"

namespace talvoren {

void DesktopWindow::OnLibraryInstallStatus(int status) {
    if (IsInstallProgressStatus(status)) {
        ShowInstallStatus(status);
        return;
    }
    // The end: the worker is joined and the install forgotten before anything is shown.
    if (EndInstallWorker()) return;
    installJob.Forget();
    installRequest.clear();
    ShowInstallStatus(status);
}

void DesktopWindow::ShowInstallStatus(int status) {
    LibraryFace& f = library;
    if (const std::optional<InstallViewTexts> view = InstallViewFor(status)) {
        f.installViewStage = view->stage;
        f.installViewPercent = view->percent;
        SetControlText(f.gameStatusLabel, view->gameStatus);
        SetControlText(f.downloadCaption, view->caption);
        SetControlText(f.downloadDetail, view->detail);
        SetControlText(f.progressPercent, view->percentText);
        const bool cancelling = installJob.CancelRequested();
        SetControlText(f.cancelDownloadButton, CancelInstallButtonText(cancelling, view->stage));
        if (f.cancelDownloadButton != nullptr) EnableWindow(f.cancelDownloadButton, !cancelling);
        if (f.progressBar != nullptr) InvalidateRect(f.progressBar, nullptr, FALSE);
        return;
    }
    f.libraryInstallActive = false;
    if (!IsSessionActive()) {
        RebuildLibrary();
        SetFocus(f.primaryButton);
    }
    const std::wstring_view message = InstallFailureMessage(status);
    if (!message.empty()) ShowLibraryMessage(message.data());
}

}  // namespace talvoren
