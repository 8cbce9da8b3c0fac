// The library's install progress view: the side panel's download controls and the game card's
// status line follow an install started from the library, and its end is shown once. What the
// view shows is NextInstallView's; here it is put on the controls.
#include "library/install_view_state.h"
#include "library/library_face.h"
#include "library/library_texts.h"
#include "ui/child_control.h"

namespace talvoren {

void LibraryFace::OnInstallStatus(int status) {
    LibraryParts& f = f_;
    InstallView now;
    now.shown = f.installShown;
    now.stage = f.installViewStage;
    now.percent = f.installViewPercent;
    now.bar = InstallBarFillFor(now.stage, now.percent);
    const InstallView next = NextInstallView(now, status, host_.InstallCancelRequested());
    f.installShown = next.shown;
    f.installViewStage = next.stage;
    f.installViewPercent = next.percent;
    if (next.ended) {
        EndInstallView(next);
        return;
    }
    if (next.opened) {
        // From now on the list, and the entries, stay as they are.
        f.libraryPage = LibraryPage::Library;
        Rebuild();
    }
    ShowInstallView(next);
}

void LibraryFace::ShowCancelling() {
    if (f_.cancelDownloadButton == nullptr) return;
    SetControlText(f_.cancelDownloadButton, CancelInstallButtonText(true, f_.installViewStage));
    EnableWindow(f_.cancelDownloadButton, FALSE);
}

void LibraryFace::ShowInstallView(const InstallView& view) {
    const LibraryParts& f = f_;
    SetControlText(f.gameStatusLabel, view.gameStatus);
    SetControlText(f.downloadCaption, view.caption);
    SetControlText(f.downloadDetail, view.detail);
    SetControlText(f.progressPercent, view.percentText);
    SetControlText(f.cancelDownloadButton, view.cancelText);
    if (f.cancelDownloadButton != nullptr) EnableWindow(f.cancelDownloadButton, view.cancelEnabled);
    if (f.progressBar != nullptr) InvalidateRect(f.progressBar, nullptr, FALSE);
}

void LibraryFace::EndInstallView(const InstallView& view) {
    // Under a game the library stays hidden; the session's end rebuilds it.
    if (!host_.GameRunning()) {
        f_.libraryPage = LibraryPage::Library;
        Rebuild();
        SetFocus(f_.primaryButton);
    }
    if (!view.message.empty()) ShowMessage(view.message.data());
}

}  // namespace talvoren
