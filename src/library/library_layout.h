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

// The texts whose size the layout follows. Button texts are measured on one line with the font
// the button draws them in; the others wrapped at a width.
enum class LibraryText {
    BrandTitle,
    LibraryTab,
    UpcomingTab,
    BackButton,
    PrimaryButton,
    PlayInstalledButton,
    ControlsButton,
    LanguageButton,
    LocationButton,
    UninstallButton,
    VerifyButton,          // the wider of "Verificar archivos" and "Reparar"
    CancelDownloadButton,  // the widest of the texts it can show
    PauseButton,           // the widest of the texts it can show
    ConfirmButton,
    PageCancelButton,
    LanguageOption,        // the widest option's label
    GameTitleLarge,        // the game's title in the large title font, and in the small one
    GameTitleSmall,
    GameStatus,
    SettingsHint,
    DownloadDetail,
    DownloadCaption,
    LibraryCaption,
    Notice,     // the notice line under the list's caption, wrapped
    RetryLink,  // its "Reintentar"
    PageTitle,
    PageText,
    SpaceInfo,
    ControlsText,
};

// Sizes of texts for the layout: the face measures its controls' texts with their own fonts
// at the window's DPI; a table test gives them by hand. Zero: the text needs no more room
// than the layout's own sizes give it.
class LibraryTextMeasure {
public:
    virtual int Width(LibraryText text) const = 0;
    virtual int Height(LibraryText text, int width) const = 0;

protected:
    ~LibraryTextMeasure() = default;
};

struct LibraryLayoutInput {
    int width = 0;   // client size
    int height = 0;
    unsigned dpi = 96;
    LibraryPage page = LibraryPage::Library;
    int listItemCount = 1;
    int languageOptionCount = 0;
    const LibraryTextMeasure* measure = nullptr;  // none: the layout's own sizes
    bool notice = false;       // a notice line under the list's caption
    bool noticeRetry = false;  // ... followed by "Reintentar"
    bool playInstalled = false;  // an update on offer: "Jugar" for the installed version too
    bool verifyFiles = false;    // an installed catalogue game: its files can be checked
    // The progress view's pause button is up; without it the cancel button takes its place.
    bool pauseShown = true;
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
    bool largeTitleFont = false;  // title 45 when wide and it fits, else title 32
    Box genreLabel, gameTitleLabel, gameStatusLabel, primaryButton, controlsButton;
    Box playInstalledButton;  // only with an update on offer; empty otherwise
    Box libraryCaption, gameList;
    // The notice, its "Reintentar" after it on the same line or on the next, and the dot
    // between them (painted by the face; empty when the link has a line of its own).
    Box notice, retryLink, noticeSeparator;
    Box settingsCaption, settingsHint, languageButton, locationButton, uninstallButton;
    Box verifyButton;  // under the settings' buttons; empty when the files cannot be checked
    Box downloadDetail, downloadCaption, progressPercent, progressBar, pauseButton,
        cancelDownloadButton;

    // The other pages (locationButton above is also placed there).
    Box pageTitle, folderCaption, pageText, spaceInfo, languageCaption, confirmButton;
    Box controlsText, pageCancelButton;
    std::array<Box, libraryLanguageOptions> languageOptions{};
    int languageColumns = 2;  // one where the longest option would not fit half the card
};

LibraryLayout PlanLibrary(const LibraryLayoutInput& input) noexcept;

}  // namespace talvoren
