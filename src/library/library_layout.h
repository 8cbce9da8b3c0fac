// Where every control of the native library goes for a client size, a DPI and a page: a plain
// function from sizes to rectangles, so that tables can check it without a window.
#pragma once

#include <array>
#include <cstdint>

#include "common/layout_box.h"

namespace talvoren {

enum class LibraryPage : std::int32_t {
    Library = 0,
    Upcoming = 1,
    Controls = 2,
    InstallConfirm = 3,
    Language = 4,
};

// The two pages that are forms: a card of choices with a confirm and a cancel button.
constexpr bool IsFormPage(LibraryPage page) noexcept {
    return page == LibraryPage::InstallConfirm || page == LibraryPage::Language;
}

inline constexpr int libraryLanguageOptions = 8;

struct LibraryLayoutInput {
    int width = 0;   // client size
    int height = 0;
    unsigned dpi = 96;
    LibraryPage page = LibraryPage::Library;
    int listItemCount = 1;
    int languageOptionCount = 0;
};

// What happens to the cover control on a page.
enum class CoverPlacement { Place, Hide, Leave };

struct LibraryLayout {
    bool laidOut = false;  // false for an empty client area (a minimised window): change nothing
    bool wide = false;

    // Every page.
    Box header;  // the header band
    Box brandIcon, brandTitle, backButton, libraryTab, upcomingTab;
    Box hero;       // the game card (page Library); empty elsewhere
    Box listPanel;  // page Library; empty elsewhere
    Box sidePanel;  // settings or download panel; on other pages the page card

    CoverPlacement coverPlacement = CoverPlacement::Leave;
    Box coverArt;

    // Page Library.
    int listItemHeight = 0;
    bool largeTitleFont = false;  // title 45 when wide, title 32 when narrow
    Box genreLabel, gameTitleLabel, gameStatusLabel, primaryButton, controlsButton;
    Box libraryCaption, gameList;
    Box settingsCaption, settingsHint, languageButton, locationButton, uninstallButton;
    Box downloadDetail, downloadCaption, progressPercent, progressBar, cancelDownloadButton;

    // The other pages (locationButton above is also placed there).
    Box pageTitle, folderCaption, pageText, spaceInfo, languageCaption, confirmButton;
    Box controlsText, pageCancelButton;
    std::array<Box, libraryLanguageOptions> languageOptions{};
};

LibraryLayout PlanLibrary(const LibraryLayoutInput& input) noexcept;

}  // namespace talvoren
