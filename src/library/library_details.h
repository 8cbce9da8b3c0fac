// What the library shows for the selected game and page: every control's text, whether it is
// shown and whether it takes input. A plain function of what the window gathered (install
// state, free space, the installed language), so that tables can check it without a window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "library/library_layout.h"

namespace talvoren {

struct LibraryDetailsInput {
    // The selected game: the flagship, or an entry of the catalogue.
    bool flagship = true;
    std::wstring_view title;
    std::wstring_view version;  // a catalogue entry's; the flagship shows the client's own
    std::uint64_t packageSize = 0;
    std::uint64_t installSize = 0;

    bool installed = false;
    // Installed and the catalogue does not list it (dropped, or the catalogue not reached): known
    // from its install record; `playable` when its program is known and there.
    bool unlisted = false;
    bool playable = true;
    // The catalogue lists `version` and another version is installed: the update is offered
    // and the installed one stays playable (`olderPlayable`) until it is done.
    bool updateOffered = false;
    bool olderPlayable = false;
    bool uninstalling = false;  // its uninstall is checking it and moving it aside
    bool keptPackage = false;  // a verified download an earlier attempt left
    std::wstring gamesRoot;    // where games go; empty when there is no place yet
    std::optional<std::uint64_t> freeBytes;  // on the games root's drive; none when unknown
    std::wstring installedLanguage;  // as a player reads it; asked only of an installed game

    LibraryPage page = LibraryPage::Library;
    bool installShown = false;  // the progress view of an install from the library
    bool pauseShown = false;    // ... with its pause button (downloading, or stopped)
    int languageOptionCount = 0;  // the options filled in for the form pages

    // Checking the installed files: the verification view is up (in the progress view's place);
    // what the last check or repair of this game found, told in the settings' hint line until
    // the selection or the page changes; and, damage found with the catalogue listing exactly
    // the installed version, the repair offered on the verify button.
    bool verifyShown = false;
    // A catalogue version's folder finished installing whose program has gone: its files can
    // still be checked, and mended.
    bool damagedOnDisk = false;
    std::wstring_view verifyNote;
    bool repairOffered = false;
};

// One control: what is left empty stays as it is (the progress view owns some texts while it
// is up, and the layout decides the cover on a form page).
struct ControlDetail {
    std::optional<std::wstring> text;
    std::optional<bool> shown;
    std::optional<bool> enabled;
};

// Named after the controls of LibraryParts.
struct LibraryDetails {
    ControlDetail brandIcon, brandTitle, libraryTab, upcomingTab;
    ControlDetail pageTitle, pageText, folderCaption, spaceInfo, languageCaption;
    std::array<ControlDetail, libraryLanguageOptions> languageOptions{};
    ControlDetail confirmButton, pageCancelButton;
    ControlDetail libraryCaption, gameList, coverArt, genreLabel, gameTitleLabel,
        gameStatusLabel, primaryButton, playInstalledButton, controlsButton, controlsText;
    ControlDetail verifyButton;
    ControlDetail uninstallButton, backButton, locationButton, languageButton, pauseButton,
        cancelDownloadButton;
    ControlDetail settingsCaption, downloadCaption, downloadDetail, settingsHint, progressBar,
        progressPercent;
};

LibraryDetails DecideLibraryDetails(const LibraryDetailsInput& input);

}  // namespace talvoren
