// The library's install progress view as the install's statuses move it on: a plain function
// from the view now and one status to the view next, so that tables can run whole status
// sequences without a window.
#pragma once

#include <string>
#include <string_view>

#include "install/install_progress.h"
#include "library/library_texts.h"

namespace talvoren {

struct InstallView {
    bool shown = false;  // the view is up: the list, the tabs and the pages wait
    // Running, or stopped with the view still up: paused, or a download that failed and can be
    // tried again from where it stopped.
    InstallViewMode mode = InstallViewMode::Running;
    int stage = 0;    // 0 download and check, 1 unpacking and completion
    // The whole install, 0 to 99: the one bar's fill and its number, as the game's row and the
    // taskbar button show it too; the caption names the stage.
    int percent = 0;

    // The view's texts for a progress status; a final status leaves them empty.
    std::wstring gameStatus, caption, detail, percentText, cancelText;
    bool cancelEnabled = true;
    // The pause button: shown while the package downloads and while stopped.
    std::wstring pauseText;
    bool pauseShown = false;
    bool pauseEnabled = true;

    // This status opened the view: the page is the library again, rebuilt for the install.
    bool opened = false;
    // A final status: the view has ended, the page is the library again, rebuilt, with its
    // primary button focused, and then `message` is shown unless it is empty.
    bool ended = false;
    std::wstring_view message;
};

// What the player has asked of the worker that it has not reached yet.
struct InstallRequests {
    bool cancelling = false;
    bool pausing = false;
};

// `failure`: why the download failed, for a final download failure; a failure that can be
// tried again keeps the view up (Failed), as a pause does (Paused).
InstallView NextInstallView(const InstallView& now, int status, InstallRequests requests,
                            const DownloadFailure& failure = {});

// The view after the player ended a stopped install (its cancel): ended, with nothing to say.
InstallView EndedInstallView();

}  // namespace talvoren
