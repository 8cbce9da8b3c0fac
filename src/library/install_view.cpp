// The library's install progress view: the side panel's download controls and the game card's
// status line follow an install started from the library, and its end is shown once. What the
// view shows is NextInstallView's; here it is put on the controls. A pause or a failure that
// can be tried again keeps the view up, stopped, until the player goes on or cancels.
#include "install/install_pipeline.h"
#include "library/install_view_state.h"
#include "library/library_face.h"
#include "library/library_texts.h"
#include "library/verification_texts.h"
#include "ui/child_control.h"

namespace talvoren {
namespace {

constexpr UINT installTickMs = 500;

// Whole seconds until `atMs`, rounded up, so the count ends on 1, not 0.
int SecondsUntil(std::uint64_t atMs, std::uint64_t nowMs) {
    if (atMs <= nowMs) return 0;
    return static_cast<int>((atMs - nowMs + 999) / 1000);
}

}  // namespace

void LibraryFace::StartInstall(const GamePackage& package, const std::filesystem::path& folder,
                               std::optional<RecordedGame> recorded) {
    installPackage_ = &package;
    installFolder_ = folder;
    installRecorded_ = std::move(recorded);
    f_.failedAttempts = 0;
    host_.StartLibraryInstall(package, folder, installRecorded_ ? &*installRecorded_ : nullptr);
}

void LibraryFace::OnInstallStatus(int status) {
    LibraryParts& f = f_;
    InstallView now;
    now.shown = f.installShown;
    now.mode = f.installMode;
    now.stage = f.installViewStage;
    now.percent = f.installViewPercent;
    const DownloadFailure failure =
        status == static_cast<int>(GameInstallFailure::DownloadFailed) ? host_.InstallDownloadFailure()
                                                                       : DownloadFailure{};
    const InstallView next = NextInstallView(
        now, status, {host_.InstallCancelRequested(), host_.InstallPauseRequested()}, failure);
    f.installShown = next.shown;
    f.installMode = next.mode;
    f.pauseShown = next.pauseShown;
    f.installViewStage = next.stage;
    f.installViewPercent = next.percent;
    f.installStatus = status;
    f.retryAtMs = 0;
    if (next.ended) {
        // Installed: the game's other versions go now, and only now (an update that failed,
        // paused or was cancelled leaves the installed version as it was).
        if (status == InstallStatus::Installed && installPackage_ != nullptr && !f.repairShown) {
            ReplaceOtherVersions(*installPackage_);
        }
        // A repair done: the files are whole again, and the panel says so.
        if (f.repairShown && status == InstallStatus::Installed && installPackage_ != nullptr) {
            SetVerifyNote(installPackage_->id, repairedText);
        }
        f.repairShown = false;
        KillTimer(container_, installTickTimerId);
        f.transferText.clear();
        EndInstallView(next);
        return;
    }
    if (next.opened) {
        // From now on the list, and the entries, stay as they are.
        f.libraryPage = LibraryPage::Library;
        Rebuild();
    }
    if (status == InstallStatus::Requested) {
        // A new attempt, or the same one resumed: its speed starts again.
        speed_ = SpeedMeter{};
        f.transferText.clear();
        SetTimer(container_, installTickTimerId, installTickMs, nullptr);
    }
    InstallView shown = next;
    if (next.mode == InstallViewMode::Paused) {
        const Host::Transfer bytes = host_.InstallTransfer();
        shown.detail = PausedDetailText(bytes.done, bytes.total);
    }
    if (next.mode == InstallViewMode::Failed) {
        ++f.failedAttempts;
        if (RetriesByItself(failure)) ScheduleRetry();
    }
    // The button shows or hides with the stage: the view is placed again for it.
    if ((IsWindowVisible(f.pauseButton) != FALSE) != (next.pauseShown && Shown())) Rebuild();
    ShowInstallView(shown);
    if (next.mode != InstallViewMode::Running) {
        f.transferText.clear();
        ShowRetryCountdown();
        // The view's way on: where a player looks first, and Enter goes on.
        if (GetFocus() == f.progressBar || GetFocus() == nullptr || !IsWindowEnabled(GetFocus()))
            SetFocus(f.pauseButton);
    }
}

void LibraryFace::ScheduleRetry() {
    const int seconds = RetryDelaySeconds(f_.failedAttempts);
    f_.retryAtMs = GetTickCount64() + static_cast<std::uint64_t>(seconds) * 1000;
}

void LibraryFace::ShowRetryCountdown() {
    const LibraryParts& f = f_;
    if (f.installMode == InstallViewMode::Running) return;
    std::optional<int> seconds;
    if (f.retryAtMs != 0) seconds = std::max(1, SecondsUntil(f.retryAtMs, GetTickCount64()));
    // The count may need another line in a narrow column: placed again then.
    if (SetControlText(f.downloadCaption, StoppedCaptionText(f.installMode, seconds))) Layout();
}

void LibraryFace::OnInstallTick() {
    LibraryParts& f = f_;
    if (!f.installShown) return;
    if (f.installMode != InstallViewMode::Running) {
        if (f.retryAtMs != 0 && GetTickCount64() >= f.retryAtMs) {
            ResumeInstall();
            return;
        }
        ShowRetryCountdown();
        return;
    }
    if (f.installStatus < 0 || f.installStatus > 99) return;
    const Host::Transfer bytes = host_.InstallTransfer();
    if (bytes.total == 0) return;  // the worker has not said yet: the stage stays
    speed_.Add(bytes.done, static_cast<std::int64_t>(GetTickCount64()));
    f.transferText = DownloadProgressText(bytes.done, bytes.total, speed_.BytesPerSecond(),
                                          speed_.Steady());
    if (SetControlText(f.downloadDetail, f.transferText)) Layout();  // it may need another line
}

void LibraryFace::PauseOrResume() {
    const LibraryParts& f = f_;
    if (!f.installShown || host_.Modal().ModalBusy()) return;
    if (f.installMode != InstallViewMode::Running) {
        ResumeInstall();
        return;
    }
    if (!host_.InstallRunning() || host_.InstallCancelRequested() || host_.InstallPauseRequested())
        return;
    host_.PauseInstall();
    SetControlText(f.pauseButton, PauseButtonText(InstallViewMode::Running, true));
    // A disabled button keeps no focus: it goes to the bar, still in the Tab order.
    if (GetFocus() == f.pauseButton) SetFocus(f.progressBar);
    EnableWindow(f.pauseButton, FALSE);
}

void LibraryFace::OnNetworkBack() {
    if (f_.installMode == InstallViewMode::Failed && f_.retryAtMs != 0) ResumeInstall();
}

void LibraryFace::ResumeInstall() {
    LibraryParts& f = f_;
    f.retryAtMs = 0;
    if (!f.installShown || f.installMode == InstallViewMode::Running || host_.InstallRunning() ||
        installPackage_ == nullptr) {
        return;
    }
    const bool focused = GetFocus() == f.pauseButton;
    if (f.repairShown && repairRecord_) {
        host_.StartLibraryRepair(*installPackage_, installFolder_, *repairRecord_, repairFound_);
    } else {
        host_.StartLibraryInstall(*installPackage_, installFolder_,
                                  installRecorded_ ? &*installRecorded_ : nullptr);
    }
    // Its first status came at once: the view runs again. Enter must not pause it at once.
    if (focused && f.installShown) SetFocus(f.progressBar);
}

void LibraryFace::ConfirmCancelInstall() {
    const HWND frame = host_.FrameWindow();
    if (!f_.installShown || frame == nullptr || host_.InstallCancelRequested() ||
        host_.Modal().ModalBusy()) {
        return;
    }
    // Stopped: nothing runs, and what was downloaded stays for the next install.
    if (f_.installMode != InstallViewMode::Running) {
        KillTimer(container_, installTickTimerId);
        f_.installShown = false;
        f_.pauseShown = false;
        f_.installMode = InstallViewMode::Running;
        f_.retryAtMs = 0;
        f_.transferText.clear();
        f_.repairShown = false;
        installPackage_ = nullptr;
        installRecorded_.reset();
        host_.InstallViewClosed();
        EndInstallView(EndedInstallView());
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
    if (cancel && f_.installMode == InstallViewMode::Running && host_.InstallRunning()) {
        host_.CancelInstall();
    } else if (f_.cancelDownloadButton != nullptr) {
        SetFocus(f_.cancelDownloadButton);
    }
}

void LibraryFace::ShowCancelling() {
    if (f_.cancelDownloadButton == nullptr) return;
    SetControlText(f_.cancelDownloadButton, CancelInstallButtonText(true, f_.installViewStage));
    // A disabled button keeps no focus: it goes to the bar, still in the Tab order.
    if (GetFocus() == f_.cancelDownloadButton || GetFocus() == f_.pauseButton ||
        GetFocus() == host_.FrameWindow()) {
        SetFocus(f_.progressBar);
    }
    EnableWindow(f_.cancelDownloadButton, FALSE);
    EnableWindow(f_.pauseButton, FALSE);
}

void LibraryFace::ShowInstallView(const InstallView& view) {
    const LibraryParts& f = f_;
    // While the package downloads, its bytes, speed and time left say more than the stage.
    const bool downloading = view.mode == InstallViewMode::Running && f.installStatus >= 0 &&
                             f.installStatus <= 99;
    const std::wstring_view detail =
        downloading && !f.transferText.empty() ? std::wstring_view(f.transferText) : view.detail;
    // A changed line may need another line of room in a narrow column: placed again then.
    bool changed = SetControlText(f.gameStatusLabel, view.gameStatus);
    // A repair runs as an install does; while it runs, its caption says what it is for.
    const std::wstring_view caption =
        f.repairShown && view.mode == InstallViewMode::Running ? std::wstring_view(repairingCaptionText)
                                                               : std::wstring_view(view.caption);
    changed = SetControlText(f.downloadCaption, caption) || changed;
    changed = SetControlText(f.downloadDetail, detail) || changed;
    if (changed) Layout();
    SetControlText(f.progressPercent, view.percentText);
    SetControlText(f.cancelDownloadButton, view.cancelText);
    if (f.cancelDownloadButton != nullptr) EnableWindow(f.cancelDownloadButton, view.cancelEnabled);
    SetControlText(f.pauseButton, view.pauseText);
    if (f.pauseButton != nullptr) EnableWindow(f.pauseButton, view.pauseEnabled);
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
    installPackage_ = nullptr;
    installRecorded_.reset();
    f_.failedAttempts = 0;
    // Under a game the library stays hidden; the session's end rebuilds it.
    if (!host_.GameRunning()) {
        f_.libraryPage = LibraryPage::Library;
        Rebuild();
        SetFocus(f_.primaryButton);
    }
    if (view.message.empty()) return;
    // The failure's own line first, then what the install saw happen.
    std::wstring message(view.message);
    const std::wstring cause = InstallFailureCause(f_.installStatus, host_.InstallDownloadFailure(),
                                                   host_.InstallFailure());
    if (!cause.empty()) message += L"\r\n\r\n" + cause;
    ShowMessage(message.c_str());
}

}  // namespace talvoren
