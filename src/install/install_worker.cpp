// Starts an install on its worker thread; the worker reports through WM_APP + 2 only.
#include <exception>

#include "app/desktop_window.h"
#include "install/install_pipeline.h"

namespace talvoren {
namespace {

void PostInstallStatus(HWND window, int status) {
    PostMessageW(window, WM_INSTALL_STATUS, 0, static_cast<LPARAM>(status));
}

// The worker touches no window: it reads the install members, which the user-interface
// thread leaves alone until it has joined the worker, and posts its statuses.
void RunInstallWorker(DesktopWindow* desktop, HWND window) {
    const InstallProgress progress = [window](int status) { PostInstallStatus(window, status); };
    int result = InstallStatus::Installed;
    try {
        InstallPackage(*desktop->installPackage, desktop->installPath, desktop->cancelInstall,
                       progress);
    } catch (GameInstallFailure failure) {
        result = desktop->cancelInstall ? InstallStatus::Cancelled : static_cast<int>(failure);
    } catch (...) {
        result = desktop->cancelInstall ? InstallStatus::Cancelled
                                        : InstallStatus::GenericFailure;
    }
    PostInstallStatus(window, result);
}

}  // namespace

void DesktopWindow::StartGameDownload(const GamePackage& entry, std::filesystem::path dir,
                                      std::wstring request) {
    installPackage = &entry;
    installPath = std::move(dir);
    installRequest = std::move(request);
    cancelInstall.exchange(false);
    ReportGameStatus(installRequest, InstallStatus::Requested);
    try {
        installThread = std::thread(&RunInstallWorker, this, window);
    } catch (const std::exception&) {
        installPackage = nullptr;
        ReportGameStatus(installRequest, InstallStatus::GenericFailure);
    }
}

}  // namespace talvoren
