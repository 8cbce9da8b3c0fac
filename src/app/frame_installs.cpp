// Installs as the window runs them: started by the page or the library, their statuses routed
// to the one that started it, and their end carried out (the page's game launched).
#include <string>

#include "app/desktop_window.h"
#include "deployment_settings.h"
#include "install/install_pipeline.h"

namespace talvoren {

void DesktopWindow::StartGameDownload(const GamePackage& entry, std::filesystem::path dir,
                                      std::wstring request,
                                      std::optional<RecordedGame> recorded) {
    installRequest = std::move(request);
    ReportGameStatus(installRequest, InstallStatus::Requested);
    const HWND owner = window;
    const bool started = installJob.Start(entry, std::move(dir), [owner](int status) {
        PostMessageW(owner, WM_INSTALL_STATUS, 0, static_cast<LPARAM>(status));
    }, std::move(recorded));
    if (!started) ReportGameStatus(installRequest, InstallStatus::GenericFailure);
}

void DesktopWindow::CancelInstall() {
    installJob.Cancel();
    if (installForLibrary) library.ShowCancelling();
}

void DesktopWindow::PauseInstall() {
    if (installJob.Running()) installJob.Pause();
}

void DesktopWindow::InstallViewClosed() { taskbar.Show(window, {TaskbarState::None, 0}); }

void DesktopWindow::StartLibraryRepair(const GamePackage& package,
                                       const std::filesystem::path& folder,
                                       const InstallRecord& record,
                                       const VerificationReport& found) {
    installForLibrary = true;
    installRequest = std::wstring(package.id) + L":" + deployment::libraryKey;
    ReportGameStatus(installRequest, InstallStatus::Requested);
    const HWND owner = window;
    const bool started = installJob.StartRepair(package, folder, record, found, [owner](int status) {
        PostMessageW(owner, WM_INSTALL_STATUS, 0, static_cast<LPARAM>(status));
    });
    if (!started) ReportGameStatus(installRequest, InstallStatus::GenericFailure);
}

// The worker knows no window: its end is posted to the library, which takes the result.
bool DesktopWindow::StartVerification(std::wstring gameId, const std::filesystem::path& folder,
                                      const InstallRecord& record) {
    const HWND container = library.Window();
    if (container == nullptr) return false;
    return verificationJob.Start(std::move(gameId), folder, record, [container] {
        PostMessageW(container, WM_VERIFICATION_ENDED, 0, 0);
    });
}

void DesktopWindow::StartPageInstall(const GamePackage& package,
                                     const std::filesystem::path& folder, std::wstring request) {
    installForLibrary = false;
    StartGameDownload(package, folder, std::move(request));
}

void DesktopWindow::StartLibraryInstall(const GamePackage& package,
                                        const std::filesystem::path& folder,
                                        const RecordedGame* recorded) {
    installForLibrary = true;
    std::optional<RecordedGame> record;
    if (recorded != nullptr) record = *recorded;
    StartGameDownload(package, folder, std::wstring(package.id) + L":" + deployment::libraryKey,
                      std::move(record));
}

void DesktopWindow::OnInstallStatus(int status) {
    taskbar.Show(window, TaskbarMarkFor(status));
    if (!IsInstallProgressStatus(status) && status != InstallStatus::Paused)
        TaskbarProgress::FlashIfBehind(window);
    if (!installForLibrary) {
        OnInstallResult(status);
        return;
    }
    if (!IsInstallProgressStatus(status)) {
        // The end: the worker is joined and the install forgotten before anything is shown.
        if (EndInstallWorker()) return;
        installJob.Forget();
        installRequest.clear();
        installForLibrary = false;
    }
    library.OnInstallStatus(status);
}

void DesktopWindow::OnInstallResult(int status) {
    if (installJob.Package() == nullptr) return;  // no install recorded: a stray status
    if (IsInstallProgressStatus(status)) {
        ReportGameStatus(installRequest, status);
        return;
    }
    if (EndInstallWorker()) return;
    const std::wstring gameId = installRequest.substr(0, installRequest.find(L':'));
    int result = status;
    if (status == InstallStatus::Installed) {
        result = installJob.CancelRequested()
                     ? InstallStatus::Cancelled
                     : LaunchGame(*installJob.Package(), installJob.Folder().wstring(), gameId);
    }
    installJob.Forget();
    ReportGameStatus(installRequest, result);
    installRequest.clear();
}

bool DesktopWindow::EndInstallWorker() {
    installJob.Join();
    if (!closePending) return false;
    // The close waited for the worker: nothing more is shown.
    installJob.Forget();
    installRequest.clear();
    installForLibrary = false;
    FinishPendingClose();  // unless the refresh worker still runs: its end does
    return true;
}

void DesktopWindow::ReportGameStatus(std::wstring_view request, int status) {
    if (installForLibrary) {
        OnInstallStatus(status);
        return;
    }
    web.ReportGameStatus(request, status);
}

}  // namespace talvoren
