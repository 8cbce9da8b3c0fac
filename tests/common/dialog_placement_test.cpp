// Dialogs opened centred on their owner: the placement rule over rectangles, and the scope that
// applies it to real dialogs as they are first activated.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "common/dialog_placement.h"
#include "common/unique_handle.h"
#include "support/dialog_closer.h"

namespace talvoren {
namespace {

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(CentredPlacement, CentresOnTheOwnerAndStaysInTheWorkArea) {
    const RECT work{0, 0, 1920, 1040};
    struct Case {
        const char* what;
        RECT window;
        RECT owner;
        RECT expected;
    };
    const Case cases[] = {
        {"centred, wherever it was", {0, 0, 400, 300}, {300, 200, 1100, 800},
         {500, 350, 900, 650}},
        {"larger than its owner", {10, 10, 810, 610}, {600, 400, 800, 500}, {300, 150, 1100, 750}},
        {"owner near the right and bottom edges", {0, 0, 400, 300}, {1700, 900, 1900, 1000},
         {1520, 740, 1920, 1040}},
        {"owner partly off the top-left", {0, 0, 400, 300}, {-300, -200, 100, 100},
         {0, 0, 400, 300}},
        {"larger than the work area: its top-left corner stays in", {0, 0, 2000, 1100},
         {300, 200, 1100, 800}, {0, 0, 2000, 1100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(SameRect(CentredPlacement(c.window, c.owner, work), c.expected));
    }
    // A work area away from the origin, as a second monitor's.
    const RECT second{1920, 0, 3200, 1024};
    EXPECT_TRUE(SameRect(CentredPlacement({0, 0, 400, 300}, {1800, 100, 2100, 300}, second),
                         {1920, 50, 2320, 350}));
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;  // the default focus; everything else the default way
}

// A plain modeless dialog of the owner, placed where the system puts it, shown and activated.
UniqueWindow ShowPlainDialog(HWND owner) {
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);  // no menu, class, title
    auto* form = reinterpret_cast<DLGTEMPLATE*>(words.data());
    form->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    form->cx = 200;
    form->cy = 100;
    UniqueWindow dialog(
        CreateDialogIndirectParamW(GetModuleHandleW(nullptr), form, owner, &PlainDialogProc, 0));
    if (dialog) ShowWindow(dialog.get(), SW_SHOW);
    return dialog;
}

RECT FrameOf(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    return frame;
}

TEST(CentreDialogsOn, MovesEachOfItsOwnersDialogsOnceWhileItLasts) {
    const UniqueWindow owner = testing::OpenOwnerWindow();
    const UniqueWindow other = testing::OpenOwnerWindow({1200, 100, 1700, 500});
    ASSERT_TRUE(owner && other);
    // Where the system puts a dialog of the other window, away from both centres.
    RECT otherDialogFrame{};
    {
        const UniqueWindow dialog = ShowPlainDialog(other.get());
        ASSERT_TRUE(dialog);
        otherDialogFrame = FrameOf(dialog.get());
    }
    ASSERT_FALSE(testing::IsCentredOn(otherDialogFrame, other.get()));

    {
        CentreDialogsOn centre(owner.get());
        const UniqueWindow dialog = ShowPlainDialog(owner.get());
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(testing::IsCentredOn(FrameOf(dialog.get()), owner.get()));

        // The player moves it, another window comes to the front, then the dialog again: it
        // stays where the player put it.
        SetWindowPos(dialog.get(), nullptr, 40, 50, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetActiveWindow(other.get());
        ASSERT_EQ(GetActiveWindow(), other.get());
        SetActiveWindow(dialog.get());
        ASSERT_EQ(GetActiveWindow(), dialog.get());
        EXPECT_EQ(FrameOf(dialog.get()).left, 40);
        EXPECT_EQ(FrameOf(dialog.get()).top, 50);

        // Another window's dialog is left where the system puts it.
        const UniqueWindow notOwned = ShowPlainDialog(other.get());
        EXPECT_TRUE(SameRect(FrameOf(notOwned.get()), otherDialogFrame));

        // A scope nested inside serves its owner, and the outer one still serves its own.
        {
            CentreDialogsOn inner(other.get());
            const UniqueWindow innerDialog = ShowPlainDialog(other.get());
            EXPECT_TRUE(testing::IsCentredOn(FrameOf(innerDialog.get()), other.get()));
            const UniqueWindow outerDialog = ShowPlainDialog(owner.get());
            EXPECT_TRUE(testing::IsCentredOn(FrameOf(outerDialog.get()), owner.get()));
        }
        const UniqueWindow afterInner = ShowPlainDialog(other.get());
        EXPECT_TRUE(SameRect(FrameOf(afterInner.get()), otherDialogFrame));
    }

    // Once the scope has ended, the owner's dialogs open where the system puts them again.
    const UniqueWindow after = ShowPlainDialog(owner.get());
    EXPECT_FALSE(testing::IsCentredOn(FrameOf(after.get()), owner.get()));
}

}  // namespace
}  // namespace talvoren
