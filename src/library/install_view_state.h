// The library's install progress view as the install's statuses move it on: a plain function
// from the view now and one status to the view next, so that tables can run whole status
// sequences without a window.
#pragma once

#include <string>
#include <string_view>

namespace talvoren {

// How full each half of the progress bar is, in percent of that half: the left half is the
// download and its check, the right half the unpacking and completion.
struct InstallBarFill {
    int left = 0;
    int right = 0;
};

InstallBarFill InstallBarFillFor(int stage, int percent) noexcept;

struct InstallView {
    bool shown = false;  // the view is up: the list, the tabs and the pages wait
    int stage = 0;       // 0 download and check, 1 unpacking and completion
    int percent = 0;     // 0 to 99
    InstallBarFill bar;

    // The view's texts for a progress status; a final status leaves them empty.
    std::wstring gameStatus, caption, detail, percentText, cancelText;
    bool cancelEnabled = true;

    // This status opened the view: the page is the library again, rebuilt for the install.
    bool opened = false;
    // A final status: the view has ended, the page is the library again, rebuilt, with its
    // primary button focused, and then `message` is shown unless it is empty.
    bool ended = false;
    std::wstring_view message;
};

// `cancelling`: the player has asked for a cancel that the worker has not reached yet.
InstallView NextInstallView(const InstallView& now, int status, bool cancelling);

}  // namespace talvoren
