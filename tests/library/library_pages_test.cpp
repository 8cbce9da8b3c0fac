// The library's details pane and actions in the real main window: the list taking a refreshed
// catalogue over, the game card, the pages, the language, uninstall, the games location and
// play on a flagship without its content.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/desktop_window.h"
#include "common/client_registry.h"
#include "common/disk_space.h"
#include "install/install_layout.h"
#include "launch/game_settings.h"
#include "library/library_texts.h"
#include "support/dialog_closer.h"
#include "support/library_games.h"
#include "support/main_window.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::Click;
using testing::IsEnabled;
using testing::IsShown;
using testing::MakeCatalogue;
using testing::SelectGame;
using testing::WindowText;

// Drives the library through its window commands and reads the outcome back from the controls, the
// page state and the disk. Row 0 is the flagship, there even with an empty catalogue, and
// delivered entries follow in their order. MarkInstalled changes the disk behind the window, so a
// selection or rebuild has to follow before the controls are expected to show it. A dialog opened
// by a click needs its DialogCloser made before that click.
class LibraryPagesTest : public testing::OpenLibraryTest {
protected:
    int ListCount() const { return static_cast<int>(SendMessageW(f.gameList, LB_GETCOUNT, 0, 0)); }
    // LB_GETCURSEL gives -1 when no row is selected, so a lost selection cannot pass for row 0.
    int Selection() const { return static_cast<int>(SendMessageW(f.gameList, LB_GETCURSEL, 0, 0)); }
    // Leaves the page and opens it again, as a player does to see it afresh.
    void ReopenPage() {
        Click(desktop, PageCancelCommand);
        Click(desktop, PrimaryActionCommand);
        // A failed ASSERT leaves this helper but not the test that called it; the caller's next
        // checks still run.
        ASSERT_EQ(f.libraryPage, LibraryPage::InstallConfirm);
    }
    // Position is the row in the list. Ask again after each delivery instead of keeping the
    // result, since the same position can then name another game.
    const GamePackage& Listed(int position) const {
        return PackageAtLibraryPosition(desktop.Library().Entries(), position);
    }
};

// Entries that arrive at a bad moment are held back, and CatalogueWaiting tells so. Three such
// moments are tried in turn: another page, an open dialog and a running install. The row count
// shows when the list takes over: 1, then 2, then 3.
TEST_F(LibraryPagesTest, NewCatalogueWaitsUntilTheLibraryIsIdleAndKeepsTheSelectionById) {
    EXPECT_EQ(ListCount(), 1);
    EXPECT_EQ(WindowText(f.libraryCaption), L"Tu biblioteca") << "no refresh result yet";

    // On another page the new entries wait, until the library tab is back.
    Click(desktop, UpcomingTabCommand);
    DeliverCatalogue(MakeCatalogue({{L"uno", L"Juego Uno"}}));
    EXPECT_EQ(ListCount(), 1);
    EXPECT_TRUE(desktop.CatalogueWaiting());
    Click(desktop, LibraryTabCommand);
    EXPECT_EQ(ListCount(), 2);
    EXPECT_EQ(GetFocus(), f.libraryTab);

    // Under a dialog and during an install they wait too, until the library is idle.
    {
        const ModalScope modal(desktop);
        DeliverCatalogue(MakeCatalogue({{L"uno", L"Juego Uno"}, {L"dos", L"Juego Dos"}}));
    }
    // Three rows are due by now, the flagship, uno and dos, but the list still holds the earlier
    // two when the install begins.
    EXPECT_EQ(ListCount(), 2);
    scriptInstalls = true;
    InstallSelectedGame();
    SelectGame(desktop, 0);  // a rebuild during the install
    EXPECT_EQ(ListCount(), 2);
    EXPECT_TRUE(desktop.CatalogueWaiting());
    {
        // Cancelling asks for confirmation first, so the closer must already stand ready to answer
        // yes when the click opens the question.
        testing::DialogCloser yes(libraryMessageCaption, IDYES);
        Click(desktop, CancelDownloadCommand);
    }
    // The install does not have to be over when the click returns. The checks below would mean
    // nothing while it runs, hence the wait and the ASSERT.
    ASSERT_TRUE(testing::WaitUntil([&] { return !desktop.InstallRunning(); }));
    EXPECT_FALSE(f.installShown);
    EXPECT_EQ(ListCount(), 3) << "refilled once idle";
    EXPECT_FALSE(desktop.CatalogueWaiting());
    // The caption counts the flagship too: two delivered entries make 3 juegos.
    EXPECT_EQ(WindowText(f.libraryCaption), L"Tu biblioteca · 3 juegos");

    SelectGame(desktop, 2);
    EXPECT_EQ(WindowText(f.gameTitleLabel), L"Juego Dos");
    // "dos" moves up a place: the selection follows it.
    DeliverCatalogue(MakeCatalogue({{L"dos", L"Juego Dos"}, {L"tres", L"Juego Tres"}}));
    EXPECT_EQ(Selection(), 1);
    EXPECT_EQ(WindowText(f.gameTitleLabel), L"Juego Dos");
    // "dos" is gone: back to the flagship.
    DeliverCatalogue(MakeCatalogue({{L"uno", L"Juego Uno"}}));
    EXPECT_EQ(Selection(), 0);
    EXPECT_EQ(WindowText(f.gameTitleLabel), L"Ashfall 2");
    EXPECT_EQ(WindowText(f.libraryCaption), L"Tu biblioteca · 2 juegos");
    // An empty catalogue still counts as a refresh result: the flagship alone gives the singular
    // "1 juego", not the plain caption from before the first delivery.
    DeliverCatalogue(CatalogueList{});
    EXPECT_EQ(WindowText(f.libraryCaption), L"Tu biblioteca · 1 juego");
}

TEST_F(LibraryPagesTest, GameCardFollowsTheSelectedGameAndWhetherItIsInstalled) {
    DeliverCatalogue(MakeCatalogue({{L"uno", L"Juego Uno"}, {L"dos", L"Juego Dos"}}));
    // Game and language are put on disk before row 2 is selected, so the card has to pick up both
    // when it is built.
    testing::MarkInstalled(Listed(2));
    // The stored language wins over the player's.
    ASSERT_TRUE(WriteGameLanguage(Listed(2), testing::LibraryInstallDir(Listed(2)), L"en-US"));

    // The flagship's package size is the deployment's.
    const std::wstring flagshipStatus = DownloadStatusText(Listed(0).packageSize, L"0.4.11");
    struct Case {
        int position;
        const wchar_t* title;
        std::wstring status;
        std::wstring hint;
        const wchar_t* genre;
        const wchar_t* primary;
        bool installed;
    };
    const Case cases[] = {
        {0, L"Ashfall 2", flagshipStatus,
         L"Gráficos automáticos al iniciar", L"ACCIÓN  /  WINDOWS", L"Instalar", false},
        {1, L"Juego Uno", L"1,05 GB de descarga  ·  Versión\u00A01.0.0", L"Elige el idioma al instalar",
         L"JUEGO PARA WINDOWS", L"Instalar", false},
        {2, L"Juego Dos", L"Instalado en este equipo", LanguageDisplayName(L"en-US"),
         L"JUEGO PARA WINDOWS", L"Jugar", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SelectGame(desktop, c.position);
        EXPECT_EQ(WindowText(f.gameTitleLabel), c.title);
        EXPECT_EQ(WindowText(f.gameStatusLabel), c.status);
        EXPECT_EQ(WindowText(f.settingsHint), c.hint);
        EXPECT_EQ(WindowText(f.genreLabel), c.genre);
        EXPECT_EQ(WindowText(f.primaryButton), c.primary);
        // Language and uninstall work on an installed game and follow its state. The primary
        // button stays enabled either way, because it turns from install to play.
        EXPECT_EQ(IsEnabled(f.languageButton), c.installed);
        EXPECT_EQ(IsEnabled(f.uninstallButton), c.installed);
        EXPECT_TRUE(IsEnabled(f.primaryButton));
        for (HWND shown : {f.gameList, f.coverArt, f.primaryButton, f.settingsCaption,
                           f.locationButton, f.uninstallButton}) {
            EXPECT_TRUE(IsShown(shown));
        }
        for (HWND hidden : {f.progressBar, f.cancelDownloadButton, f.pageTitle, f.confirmButton}) {
            EXPECT_FALSE(IsShown(hidden));
        }
    }

    // An installed flagship names its language label and the automatic graphics.
    testing::MarkInstalled(Listed(0));
    // The flagship keeps an index counted from 0, so 2 is its third label, Français.
    ASSERT_TRUE(SetFlagshipLanguage(testing::LibraryInstallDir(Listed(0)), 2));
    // Selecting the row again makes the card read the new install and language from disk.
    SelectGame(desktop, 0);
    EXPECT_EQ(WindowText(f.settingsHint), L"Français (francés)  ·  Gráficos automáticos");
    EXPECT_EQ(WindowText(f.primaryButton), L"Jugar");
}

TEST_F(LibraryPagesTest, PagesShowTheirOwnControlsAndTexts) {
    Click(desktop, ControlsCommand);
    EXPECT_EQ(f.libraryPage, LibraryPage::Controls);
    EXPECT_EQ(WindowText(f.pageTitle), L"Controles de Ashfall 2");
    EXPECT_EQ(WindowText(f.controlsText), flagshipControlsText);
    EXPECT_EQ(WindowText(f.pageCancelButton), L"Volver a la biblioteca");
    // The page hides the library's controls, so the focus must move to one that is visible;
    // leaving the page gives it to the primary button.
    EXPECT_EQ(GetFocus(), f.pageCancelButton);
    for (HWND shown : {f.pageTitle, f.controlsText, f.pageCancelButton, f.backButton}) {
        EXPECT_TRUE(IsShown(shown));
    }
    for (HWND hidden : {f.gameList, f.primaryButton, f.coverArt, f.confirmButton, f.pageText}) {
        EXPECT_FALSE(IsShown(hidden));
    }
    Click(desktop, PageCancelCommand);
    EXPECT_EQ(f.libraryPage, LibraryPage::Library);
    EXPECT_EQ(GetFocus(), f.primaryButton);

    DeliverCatalogue(MakeCatalogue({{L"uno", L"Juego Uno"}}));
    SelectGame(desktop, 1);
    // The same command shows another text here, since the page follows the selected row.
    Click(desktop, ControlsCommand);
    EXPECT_EQ(WindowText(f.controlsText), catalogueControlsText);
    Click(desktop, UpcomingTabCommand);
    EXPECT_EQ(f.libraryPage, LibraryPage::Upcoming);
    EXPECT_EQ(WindowText(f.pageTitle), L"Próximas experiencias");
    EXPECT_EQ(WindowText(f.pageText), L"Aún no hay próximos juegos anunciados.");
    EXPECT_FALSE(IsShown(f.pageCancelButton));
    EXPECT_FALSE(IsShown(f.controlsText));

    // The language page needs an installed game; its option clicks need a form page.
    Click(desktop, LibraryTabCommand);
    // Juego Uno is not installed, so the command leaves the library page in place.
    Click(desktop, LanguageCommand);
    EXPECT_EQ(f.libraryPage, LibraryPage::Library);
    Click(desktop, FirstLanguageOptionCommand + 1);
    // -1 stands for no option chosen; a click that belongs to a form page must not set one from
    // the library page.
    EXPECT_EQ(f.selectedLanguageOption, -1);
    // While a library install runs, the page commands are refused.
    scriptInstalls = true;
    InstallSelectedGame();
    for (WORD id : {ControlsCommand, UpcomingTabCommand}) {
        Click(desktop, id);
        EXPECT_EQ(f.libraryPage, LibraryPage::Library) << id;
    }
    testing::DialogCloser yes(libraryMessageCaption, IDYES);
    Click(desktop, CancelDownloadCommand);
    // The closer above lives to the end of the test, and the wait keeps the test from ending while
    // the install still runs.
    EXPECT_TRUE(testing::WaitUntil([&] { return !desktop.InstallRunning(); }));
}

// A choice lives in selectedLanguageOption until the page is confirmed; the confirmation writes it
// to the install folder and returns to the library with the hint updated.
TEST_F(LibraryPagesTest, LanguagePageSavesTheChosenLanguage) {
    DeliverCatalogue(
                     MakeCatalogue({{L"uno", L"Juego Uno", {L"es-419", L"en-US", L"fr-FR"}}}));
    testing::MarkInstalled(Listed(1));
    SelectGame(desktop, 1);
    Click(desktop, LanguageCommand);
    ASSERT_EQ(f.libraryPage, LibraryPage::Language);
    EXPECT_EQ(WindowText(f.pageTitle), L"Idioma de Juego Uno");
    EXPECT_EQ(WindowText(f.languageCaption), L"Idioma del juego");
    EXPECT_EQ(WindowText(f.confirmButton), L"Guardar idioma");
    EXPECT_EQ(f.languageOptionCount, 3);
    EXPECT_EQ(WindowText(f.languageOptions[2]), LanguageDisplayName(L"fr-FR"));
    EXPECT_TRUE(IsShown(f.languageOptions[2]));
    // The option controls outnumber this game's languages. With 3 languages the slots 0 to 2 are
    // used and slot 3 must stay hidden.
    EXPECT_FALSE(IsShown(f.languageOptions[3]));
    // The preselection depends on the Windows user running the test: es-419 at index 0 for a
    // Spanish user, otherwise en-US at index 1. A fixed number would fail on some machines.
    const int preselected = IsSpanishUser() ? 0 : 1;
    EXPECT_EQ(f.selectedLanguageOption, preselected);
    EXPECT_EQ(GetFocus(), f.languageOptions[static_cast<std::size_t>(preselected)]);

    Click(desktop, FirstLanguageOptionCommand + 5);  // no sixth option
    EXPECT_EQ(f.selectedLanguageOption, preselected);
    Click(desktop, FirstLanguageOptionCommand + 2);
    EXPECT_EQ(f.selectedLanguageOption, 2);
    // An empty result means that no language is stored for this game.
    EXPECT_EQ(ReadGameLanguage(Listed(1), testing::LibraryInstallDir(Listed(1))), L"")
        << "nothing is saved before the confirmation";
    Click(desktop, ConfirmPageCommand);
    EXPECT_EQ(ReadGameLanguage(Listed(1), testing::LibraryInstallDir(Listed(1))), L"fr-FR");
    EXPECT_EQ(f.libraryPage, LibraryPage::Library);
    EXPECT_EQ(GetFocus(), f.primaryButton);
    EXPECT_EQ(WindowText(f.settingsHint), LanguageDisplayName(L"fr-FR"));

    // The flagship offers its three labels and stores the index.
    testing::MarkInstalled(Listed(0));
    SelectGame(desktop, 0);
    Click(desktop, LanguageCommand);
    EXPECT_EQ(f.languageOptionCount, 3);
    EXPECT_EQ(WindowText(f.languageOptions[1]), L"English (inglés)");
    Click(desktop, FirstLanguageOptionCommand + 2);
    Click(desktop, ConfirmPageCommand);
    // The flagship stores the index 2, where the catalogue game above stores the tag fr-FR.
    EXPECT_EQ(CurrentFlagshipLanguage(testing::LibraryInstallDir(Listed(0))), 2);
}

TEST_F(LibraryPagesTest, InstallConfirmationShowsTheGamesRootAndTheSpace) {
    // 5 GB to download, 6 GB installed: with the package 11,3 GB, without it 6,3 GB.
    testing::EntrySpec spec{L"uno", L"Juego Uno"};
    spec.packageSize = 5000000000;
    spec.installSize = 6000000000;
    DeliverCatalogue(MakeCatalogue({spec}));
    SelectGame(desktop, 1);
    Click(desktop, PrimaryActionCommand);
    ASSERT_EQ(f.libraryPage, LibraryPage::InstallConfirm);
    EXPECT_EQ(WindowText(f.pageTitle), L"Instalar Juego Uno");
    // The page names the games root itself, not the folder of the single game.
    EXPECT_EQ(WindowText(f.pageText), gamesRoot.path().wstring());
    EXPECT_EQ(WindowText(f.languageCaption), L"02  /  IDIOMA DEL JUEGO");
    EXPECT_EQ(WindowText(f.locationButton), L"Cambiar carpeta");
    EXPECT_EQ(WindowText(f.confirmButton), L"Confirmar y descargar");
    // This entry sets no languages of its own, so the two options come from the defaults of
    // EntrySpec.
    EXPECT_EQ(f.languageOptionCount, 2);
    for (HWND shown : {f.folderCaption, f.spaceInfo, f.locationButton, f.confirmButton,
                       f.pageCancelButton, f.languageOptions[1]}) {
        EXPECT_TRUE(IsShown(shown));
    }
    const std::wstring space = WindowText(f.spaceInfo);
    // 5 GB and 6 GB make 11 GB, and the page asks for 0,3 GB on top. The search starts behind the
    // free amount, which differs from machine to machine.
    EXPECT_NE(space.find(L" GB disponibles  ·  hasta 11,3 GB necesarios"), std::wstring::npos)
        << space;

    // A verified download kept beside the folder: checked, not downloaded again.
    const fs::path dir = testing::LibraryInstallDir(Listed(1));
    // Four bytes are enough here: when the page opens, a file at this path counts as a kept
    // download whatever it holds.
    testing::WriteFile(VerifiedPackagePath(dir), "kept");
    ReopenPage();
    EXPECT_EQ(WindowText(f.confirmButton), L"Verificar y continuar");
    // The 5 GB package no longer counts, so 6 GB and the same 0,3 GB remain.
    EXPECT_NE(WindowText(f.spaceInfo).find(L"hasta 6,3 GB necesarios\r\nDescarga local encontrada"),
              std::wstring::npos)
        << WindowText(f.spaceInfo);
    // A folder of that name is no kept download.
    fs::remove(VerifiedPackagePath(dir));
    fs::create_directories(VerifiedPackagePath(dir));
    ReopenPage();
    EXPECT_EQ(WindowText(f.confirmButton), L"Confirmar y descargar");

    // More than the drive holds: it says so before anything is downloaded.
    const std::optional<std::uint64_t> free = AvailableDiskSpace(gamesRoot.path().root_path());
    // The next entry's size is derived from this value, so the test cannot go on without it.
    ASSERT_TRUE(free.has_value());
    // The page has to be left first: a catalogue delivered while another page is open would wait.
    // The selection is kept by id, so no new SelectGame is needed afterwards.
    Click(desktop, PageCancelCommand);
    // The installed size alone is one byte more than was free. The 5 GB package comes on top, so
    // small changes in free space during the test do not turn the result.
    spec.installSize = *free + 1;
    DeliverCatalogue(MakeCatalogue({spec}));
    Click(desktop, PrimaryActionCommand);
    EXPECT_NE(WindowText(f.spaceInfo).find(L"\r\nNo cabe en esta unidad"), std::wstring::npos)
        << WindowText(f.spaceInfo);
}

TEST_F(LibraryPagesTest, UninstallAnsweredNoKeepsEverythingAndYesRemovesTheGame) {
    DeliverCatalogue(MakeCatalogue({{L"uno", L"Juego Uno"}}));
    testing::MarkInstalled(Listed(1));
    SelectGame(desktop, 1);
    // The focus is set on the button so that the answer no can be seen to bring it back there.
    SetFocus(f.uninstallButton);
    std::vector<testing::DialogCloser::Seen> seen;
    {
        testing::DialogCloser closer(libraryMessageCaption, IDNO);
        Click(desktop, UninstallCommand);
        // The record is copied out while the closer still exists, because the checks follow after
        // its scope.
        seen = closer.seen();
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].owner, desktop.Window());
    EXPECT_NE(seen[0].texts.find(L"¿Desinstalar Juego Uno de este equipo? Se conservarán las "
                                 L"partidas guardadas fuera de la carpeta de instalación."),
              std::wstring::npos)
        << seen[0].texts;
    EXPECT_TRUE(IsInstalled(Listed(1), testing::LibraryInstallDir(Listed(1))));
    EXPECT_EQ(GetFocus(), f.uninstallButton);
    EXPECT_FALSE(desktop.ModalBusy());

    {
        testing::DialogCloser closer(libraryMessageCaption, IDYES);
        Click(desktop, UninstallCommand);
        // Checked and moved aside off the window's thread.
        EXPECT_EQ(WindowText(f.gameStatusLabel), uninstallingText);
        // The button's text changing back marks the end of the removal, which outlasts the click;
        // hence the long limit.
        ASSERT_TRUE(testing::WaitUntil([&] { return WindowText(f.primaryButton) == L"Instalar"; },
                                       std::chrono::seconds(60)));
        // The closer stays through the whole wait, so a failure message under the same caption
        // would be answered and recorded as a second dialog.
        seen = closer.seen();
    }
    EXPECT_EQ(seen.size(), 1u) << "the question and no failure";
    EXPECT_FALSE(fs::exists(testing::LibraryInstallDir(Listed(1))));
    EXPECT_EQ(WindowText(f.primaryButton), L"Instalar");
    EXPECT_FALSE(IsEnabled(f.uninstallButton));
    // The uninstall button is disabled now and cannot take the focus back, so it goes to the
    // primary button.
    EXPECT_EQ(GetFocus(), f.primaryButton);
}

TEST_F(LibraryPagesTest, ChangingTheGamesLocationToAnEmptyFolderShowsTheGameNotInstalled) {
    DeliverCatalogue(MakeCatalogue({{L"uno", L"Juego Uno"}}));
    testing::MarkInstalled(Listed(1));
    SelectGame(desktop, 1);
    ASSERT_EQ(WindowText(f.primaryButton), L"Jugar");
    testing::TempDir elsewhere;
    {
        testing::DialogCloser chooser(gamesStorageTitle, IDOK, elsewhere.path().wstring());
        Click(desktop, GamesLocationCommand);
    }
    // rfind with position 0 tests for a prefix: the stored path must begin with the chosen folder
    // but may go on below it.
    EXPECT_EQ(ReadGamesStorage().rfind(elsewhere.path().wstring(), 0), 0u) << ReadGamesStorage();
    // The game was marked as installed under the old root, and the card now looks under the new
    // one.
    EXPECT_EQ(WindowText(f.primaryButton), L"Instalar");
    EXPECT_EQ(WindowText(f.gameStatusLabel), L"1,05 GB de descarga  ·  Versión\u00A01.0.0");
}

TEST_F(LibraryPagesTest, TheListMarksTheInstalledGamesRows) {
    DeliverCatalogue(MakeCatalogue({{L"uno", L"Juego Uno"}, {L"dos", L"Juego Dos"}}));
    // One flag for each row: the flagship, uno and dos.
    EXPECT_EQ(f.rowInstalled, (std::vector<bool>{false, false, false}));
    // rowInstalled keeps what the last whole rebuild saw. Code that installs or removes a game
    // must cause such a rebuild, or the marks go stale.
    testing::MarkInstalled(Listed(2));
    SelectGame(desktop, 1);  // another selection only: no file is looked at for the rows
    EXPECT_EQ(f.rowInstalled, (std::vector<bool>{false, false, false}));
    Click(desktop, LibraryTabCommand);  // a whole rebuild looks again
    EXPECT_EQ(f.rowInstalled, (std::vector<bool>{false, false, true}));
}

TEST_F(LibraryPagesTest, TheInstallPageKeepsTheChosenLanguageWhenTheFolderChanges) {
    DeliverCatalogue(MakeCatalogue({{L"uno", L"Juego Uno", {L"es-419", L"en-US", L"fr-FR"}}}));
    SelectGame(desktop, 1);
    Click(desktop, PrimaryActionCommand);
    ASSERT_EQ(f.libraryPage, LibraryPage::InstallConfirm);
    // Index 2 is neither of the two possible preselections, 0 and 1, so falling back to the
    // default would be noticed.
    Click(desktop, FirstLanguageOptionCommand + 2);
    ASSERT_EQ(f.selectedLanguageOption, 2);
    testing::TempDir elsewhere;
    {
        testing::DialogCloser chooser(gamesStorageTitle, IDOK, elsewhere.path().wstring());
        // The page stays open while the folder changes, so its controls are filled anew around the
        // choice already made.
        Click(desktop, GamesLocationCommand);  // "Cambiar carpeta"
    }
    ASSERT_EQ(ReadGamesStorage().rfind(elsewhere.path().wstring(), 0), 0u);
    EXPECT_EQ(f.libraryPage, LibraryPage::InstallConfirm);
    EXPECT_EQ(f.selectedLanguageOption, 2) << "the player's choice, not the default again";
    EXPECT_EQ(WindowText(f.pageText).rfind(elsewhere.path().wstring(), 0), 0u)
        << "the page shows the new folder";
}

TEST_F(LibraryPagesTest, PlayOnAFlagshipWithoutItsContentOffersTheImportFirst) {
    testing::MarkInstalled(Listed(0));  // program and marker, no game content
    std::vector<testing::DialogCloser::Seen> seen;
    {
        // No caption is given here, so the one dialog that appears is recorded and its caption
        // checked below.
        testing::DialogCloser closer;
        Click(desktop, PrimaryActionCommand);
        seen = closer.seen();
    }
    ASSERT_EQ(seen.size(), 1u) << "the chooser, then nothing";
    EXPECT_EQ(seen[0].caption, L"TALVOREN Oficial · Agregar copia de Ashfall 2");
    EXPECT_FALSE(desktop.IsSessionActive());
    EXPECT_FALSE(desktop.ModalBusy());

    // A file that is neither a disc image nor a game folder: the page's message.
    const testing::TempDir folder;
    testing::WriteFile(folder / L"notas.txt", "nada");
    {
        // One click opens both dialogs, first the chooser and then the message, so both closers
        // must exist before it. Their captions tell them apart.
        testing::DialogCloser chooser(L"TALVOREN Oficial · Agregar copia de Ashfall 2", IDOK,
                                      (folder / L"notas.txt").wstring());
        testing::DialogCloser message(L"TALVOREN");
        Click(desktop, PrimaryActionCommand);
        seen = message.seen();
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].texts.find(L"Elige la ISO de Ashfall 2 o su default.xex junto a AshenGame."),
              std::wstring::npos)
        << seen[0].texts;
    EXPECT_FALSE(desktop.IsSessionActive());
}

}  // namespace
}  // namespace talvoren

namespace talvoren {
namespace {

// Tells whether the window or a visible descendant has an area waiting to be painted. Child
// windows have update regions of their own, so asking the top window alone would miss them.
// GetUpdateRect with FALSE asks without erasing. A hidden child is skipped together with
// everything below it.
bool NeedsPainting(HWND window) {
    if (GetUpdateRect(window, nullptr, FALSE)) return true;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsWindowVisible(child) && NeedsPainting(child)) return true;
    }
    return false;
}

// Each page is opened, painted to the end and then opened again by the same command; the second
// click must leave no update region behind. Setting a text or position again without comparing it
// first is the kind of change that would fail here.
TEST_F(LibraryPagesTest, ARebuildThatChangesNothingPaintsNothing) {
    DeliverCatalogue(MakeCatalogue({{L"uno", L"Juego Uno"}}));
    // A page command for the page already shown rebuilds it with nothing changed.
    for (WORD page : {LibraryTabCommand, UpcomingTabCommand, ControlsCommand}) {
        SCOPED_TRACE(page);
        Click(desktop, page);
        // These flags paint what is already pending and invalidate nothing new, which gives the
        // second click a known start.
        RedrawWindow(desktop.Window(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        testing::PumpMessages();
        // Paint left over from the first click would otherwise be blamed on the rebuild.
        ASSERT_FALSE(NeedsPainting(desktop.Window()));
        Click(desktop, page);
        EXPECT_FALSE(NeedsPainting(desktop.Window()));
        if (page == ControlsCommand) Click(desktop, PageCancelCommand);
    }
    // A selection change repaints the card.
    Click(desktop, LibraryTabCommand);
    RedrawWindow(desktop.Window(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    SelectGame(desktop, 1);
    // This must be asked before the paint is handled, since painting empties the update region and
    // the change would no longer show.
    EXPECT_TRUE(GetUpdateRect(f.coverArt, nullptr, FALSE));
}

}  // namespace
}  // namespace talvoren
