// The library's install progress view: the side panel's download controls and the game card's
// status line follow an install started from the library, and its end is shown once. What the
// view shows is NextInstallView's; here it is put on the controls.
#include "install/install_pipeline.h"
#include "library/install_view_state.h"
#include "library/library_face.h"
#include "library/library_texts.h"
#include "ui/child_control.h"

namespace talvoren {
namespace {

constexpr UINT installTickMs = 500;

}  // namespace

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
    f.installStatus = status;
    if (next.ended) {
        KillTimer(container_, installTickTimerId);
        f.transferText.clear();
        EndInstallView(next);
        return;
    }
    if (next.opened) {
        speed_ = SpeedMeter{};
        f.transferText.clear();
        SetTimer(container_, installTickTimerId, installTickMs, nullptr);
        // From now on the list, and the entries, stay as they are.
        f.libraryPage = LibraryPage::Library;
        Rebuild();
    }
    ShowInstallView(next);
}

void LibraryFace::OnInstallTick() {
    LibraryParts& f = f_;
    if (!f.installShown || f.installStatus < 0 || f.installStatus > 99) return;
    const Host::Transfer bytes = host_.InstallTransfer();
    if (bytes.total == 0) return;  // the worker has not said yet: the stage stays
    speed_.Add(bytes.done, static_cast<std::int64_t>(GetTickCount64()));
    f.transferText = DownloadProgressText(bytes.done, bytes.total, speed_.BytesPerSecond(),
                                          speed_.Steady());
    if (SetControlText(f.downloadDetail, f.transferText)) Layout();  // it may need another line
}

void LibraryFace::ConfirmCancelInstall() {
    const HWND frame = host_.FrameWindow();
    if (!f_.installShown || frame == nullptr || host_.InstallCancelRequested() ||
        host_.Modal().ModalBusy()) {
        return;
    }
    bool cancel = false;
    {
        const ModalScope modal(host_.Modal());
        // No is the default: a second Enter meant for the confirmation keeps the download.
        cancel = MessageBoxW(frame, cancelInstallQuestion, libraryMessageCaption,
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    }
    // The box ran a message loop: the install may have ended meanwhile.
    if (host_.FrameWindow() == nullptr || !f_.installShown) return;
    if (cancel) {
        host_.CancelInstall();
    } else if (f_.cancelDownloadButton != nullptr) {
        SetFocus(f_.cancelDownloadButton);
    }
}

void LibraryFace::ShowCancelling() {
    if (f_.cancelDownloadButton == nullptr) return;
    SetControlText(f_.cancelDownloadButton, CancelInstallButtonText(true, f_.installViewStage));
    // A disabled button keeps no focus: it goes to the bar, still in the Tab order.
    if (GetFocus() == f_.cancelDownloadButton || GetFocus() == host_.FrameWindow()) {
        SetFocus(f_.progressBar);
    }
    EnableWindow(f_.cancelDownloadButton, FALSE);
}

void LibraryFace::ShowInstallView(const InstallView& view) {
    const LibraryParts& f = f_;
    // While the package downloads, its bytes, speed and time left say more than the stage.
    const bool downloading = f.installStatus >= 0 && f.installStatus <= 99;
    const std::wstring_view detail =
        downloading && !f.transferText.empty() ? std::wstring_view(f.transferText) : view.detail;
    // A changed line may need another line of room in a narrow column: placed again then.
    bool changed = SetControlText(f.gameStatusLabel, view.gameStatus);
    changed = SetControlText(f.downloadCaption, view.caption) || changed;
    changed = SetControlText(f.downloadDetail, detail) || changed;
    if (changed) Layout();
    SetControlText(f.progressPercent, view.percentText);
    SetControlText(f.cancelDownloadButton, view.cancelText);
    if (f.cancelDownloadButton != nullptr) EnableWindow(f.cancelDownloadButton, view.cancelEnabled);
    if (f.progressBar != nullptr) InvalidateRect(f.progressBar, nullptr, FALSE);
    // The installing game's row shows the percent too.
    RECT row{};
    if (f.gameList != nullptr &&
        SendMessageW(f.gameList, LB_GETITEMRECT, SendMessageW(f.gameList, LB_GETCURSEL, 0, 0),
                     reinterpret_cast<LPARAM>(&row)) != LB_ERR) {
        InvalidateRect(f.gameList, &row, FALSE);
    }
}

void LibraryFace::EndInstallView(const InstallView& view) {
    // Under a game the library stays hidden; the session's end rebuilds it.
    if (!host_.GameRunning()) {
        f_.libraryPage = LibraryPage::Library;
        Rebuild();
        SetFocus(f_.primaryButton);
    }
    if (view.message.empty()) return;
    // The failure's own line first, then what the download saw happen.
    std::wstring message(view.message);
    if (f_.installStatus == static_cast<int>(GameInstallFailure::DownloadFailed)) {
        const std::wstring cause = DownloadFailureCause(host_.InstallDownloadFailure());
        if (!cause.empty()) message += L"\r\n\r\n" + cause;
    }
    ShowMessage(message.c_str());
}

}  // namespace talvoren
