// The library's details pane and actions: what the controls show for the selected game and
// the page, and play, install, language, uninstall and the games location.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "library/library_face.h"
#include "common/disk_space.h"
#include "common/file_checks.h"
#include "install/install_layout.h"
#include "install/installed_games.h"
#include "install/uninstall.h"
#include "launch/flagship_data.h"
#include "launch/game_settings.h"
#include "library/library_details.h"
#include "library/library_texts.h"
#include "ui/child_control.h"

namespace talvoren {
namespace {

constexpr wchar_t launchFailedText[] =
    L"No se pudo iniciar el juego. Comprueba el idioma y vuelve a intentarlo.";
constexpr wchar_t languageNotSavedText[] = L"No se pudo guardar el idioma del juego.";
constexpr wchar_t uninstallFailedText[] =
    L"No se pudo eliminar la carpeta del juego. Cierra cualquier sesión del juego e inténtalo "
    L"de nuevo.";

// The confirmation page's place: the games root, the free space on its drive and whether a
// verified download is kept there.
void GatherInstallPlace(const GamePackage& package, const std::filesystem::path& folder,
                        LibraryDetailsInput& in) {
    if (folder.empty()) return;
    const std::filesystem::path gamesRoot = OwnerFolderOf(package, folder).parent_path();
    in.gamesRoot = gamesRoot.wstring();
    // A plain file, never a link to one.
    in.keptPackage = IsRegularNonLinkFile(VerifiedPackagePath(folder));
    if (!gamesRoot.empty()) in.freeBytes = AvailableDiskSpace(gamesRoot.root_path());
}

bool Contains(const std::vector<std::wstring>& ids, std::wstring_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The newest of a game's installed versions, or nothing.
const InstalledCatalogueGame* NewestVersion(const std::vector<InstalledCatalogueGame>& found,
                                            std::wstring_view id,
                                            std::wstring_view except = {}) {
    const InstalledCatalogueGame* newest = nullptr;
    for (const InstalledCatalogueGame& game : found) {
        if (game.id != id || (!except.empty() && game.version == except)) continue;
        if (newest == nullptr || IsEarlierVersion(newest->version, game.version)) newest = &game;
    }
    return newest;
}

// The same rows: nothing to list again.
bool SameRows(const CatalogueList& a, const CatalogueList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t n = 0; n < a.size(); ++n) {
        if (a[n]->id != b[n]->id || a[n]->version != b[n]->version ||
            a[n]->title != b[n]->title || a[n]->exePath != b[n]->exePath) {
            return false;
        }
    }
    return true;
}

// A message box hands the focus back to the main window itself, not to the control that had
// it: give it back to that control.
void RestoreFocus(HWND window, HWND focus) {
    if (window != nullptr && focus != nullptr && IsChild(window, focus)) SetFocus(focus);
}

}  // namespace

const GamePackage* LibraryFace::SelectedPackage() const {
    const int position = f_.gameList != nullptr
                             ? static_cast<int>(SendMessageW(f_.gameList, LB_GETCURSEL, 0, 0))
                             : 0;
    return &PackageAtRow(position);
}

// The flagship, the catalogue's entries, then the installed games the catalogue lacks.
const GamePackage& LibraryFace::PackageAtRow(int row) const {
    const auto listed = static_cast<int>(entries_.size());
    if (row > listed && row - listed - 1 < static_cast<int>(unlisted_.size())) {
        return unlisted_[static_cast<std::size_t>(row - listed - 1)]->package;
    }
    return PackageAtLibraryPosition(entries_, row);
}

const CatalogueEntry* LibraryFace::EntryOf(const GamePackage& package) const {
    for (const CatalogueList* list : {&entries_, &unlisted_}) {
        for (const auto& entry : *list) {
            if (&entry->package == &package) return entry.get();
        }
    }
    return nullptr;
}

bool LibraryFace::IsUnlisted(const CatalogueEntry* entry) const {
    return entry != nullptr &&
           std::any_of(unlisted_.begin(), unlisted_.end(),
                       [entry](const auto& unlisted) { return unlisted.get() == entry; });
}

LibraryFace::Choice LibraryFace::SelectedGame() const {
    Choice choice;
    choice.package = SelectedPackage();
    choice.entry = EntryOf(*choice.package);
    choice.unlisted = IsUnlisted(choice.entry);
    if (choice.unlisted) {
        // Where the scan found it; the layout's folder may be in another games root.
        for (const InstalledCatalogueGame& game : installedFound_) {
            if (game.id == choice.entry->id && game.version == choice.entry->version) {
                choice.folder = game.folder;
            }
        }
        choice.installed =
            !choice.folder.empty() && IsRegularNonLinkFile(choice.folder / readyMarkerName);
        choice.playable = choice.installed && !choice.entry->exePath.empty() &&
                          IsInstalled(*choice.package, choice.folder);
        return choice;
    }
    choice.folder = ResolveInstallDir(*choice.package, deployment::libraryKey);
    choice.installed = !choice.folder.empty() && IsInstalled(*choice.package, choice.folder);
    choice.playable = choice.installed;
    if (choice.installed || choice.entry == nullptr) return choice;
    if (const InstalledCatalogueGame* older =
            NewestVersion(installedFound_, choice.entry->id, choice.entry->version)) {
        choice.older = EntryOfInstalled(*older, choice.entry, false);
        choice.olderFolder = older->folder;
    }
    return choice;
}

// The installed games the catalogue `listed` lacks, each at its newest installed version.
CatalogueList LibraryFace::UnlistedGames(const CatalogueList& listed) const {
    CatalogueList rows;
    for (const InstalledCatalogueGame& game : installedFound_) {
        const bool inCatalogue = std::any_of(listed.begin(), listed.end(),
                                             [&game](const auto& e) { return e->id == game.id; });
        const bool shown = std::any_of(rows.begin(), rows.end(),
                                       [&game](const auto& e) { return e->id == game.id; });
        if (inCatalogue || shown) continue;
        rows.push_back(EntryOfInstalled(*NewestVersion(installedFound_, game.id), nullptr, true));
    }
    return rows;
}

void LibraryFace::Rebuild() { Rebuild(true); }

void LibraryFace::ShowSelectedGame() { Rebuild(false); }

// `rowsToo`: the games' install states may have changed, not only the selection; the list's
// marks are looked up again then (a few file checks per game).
void LibraryFace::Rebuild(bool rowsToo) {
    // During a game the library stays hidden; the session's end rebuilds it.
    if (!Shown() || f_.gameTitleLabel == nullptr || host_.GameRunning()) return;
    if (rowsToo) installedFound_ = FindInstalledCatalogueGames(deployment::libraryKey);
    if (RefillGameList(rowsToo) || rowsToo) NoteInstalledRows();
    const Choice choice = SelectedGame();
    ForgetStaleVerifyNote(choice);
    const LibraryDetailsInput input = DetailsInputFor(choice);
    f_.updateOffered = input.updateOffered && !input.installed && !f_.installShown &&
                       !f_.verifyShown && f_.libraryPage == LibraryPage::Library;
    const LibraryDetails details = DecideLibraryDetails(input);
    f_.verifyButtonShown = details.verifyButton.shown.value_or(false);
    // The repair offered draws in the accent's face, and is measured in it.
    SetControlFont(f_.verifyButton, ButtonFont(f_.repairOffered));
    ApplyDetails(details);
    ShowNotice();
    RepaintForChoice(choice);
    Layout();
}

// A waiting catalogue, or (`rescan`) installed games the catalogue lacks that came or went
// since: the rows are listed again, the selection kept by id.
bool LibraryFace::RefillGameList(bool rescan) {
    LibraryParts& f = f_;
    if (f.installShown || f.verifyShown || host_.InstallRunning() || host_.GameRunning() ||
        host_.Modal().ModalBusy() || f.libraryPage != LibraryPage::Library ||
        f.gameList == nullptr) {
        return false;
    }
    std::optional<CatalogueList> fresh;
    if (host_.CatalogueWaiting()) fresh = host_.TakeCatalogue();
    if (!fresh && !rescan) return false;
    CatalogueList unlisted = UnlistedGames(fresh ? *fresh : entries_);
    if (!fresh && SameRows(unlisted, unlisted_)) return false;
    // Copied: the old entries, which the selected package points into, are about to go.
    const std::wstring selectedId(SelectedPackage()->id);
    if (fresh) entries_ = std::move(*fresh);
    unlisted_ = std::move(unlisted);
    // A new entry may sit where an old one was: compare no cover with the old ones.
    f.coverPaintedFor = nullptr;

    SendMessageW(f.gameList, WM_SETREDRAW, FALSE, 0);
    SendMessageW(f.gameList, LB_RESETCONTENT, 0, 0);
    int selection = 0;
    std::vector<std::wstring_view> titles = LibraryTitles(entries_);
    for (const auto& entry : unlisted_) titles.push_back(entry->package.title);
    int count = 0;
    for (const std::wstring_view title : titles) {
        SendMessageW(f.gameList, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(std::wstring(title).c_str()));
        if (count > 0 && PackageAtRow(count).id == selectedId) selection = count;
        ++count;
    }
    SendMessageW(f.gameList, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
    SendMessageW(f.gameList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(f.gameList, nullptr, TRUE);
    SetControlText(f.libraryCaption, LibraryCaptionText(count));
    return true;
}

void LibraryFace::NoteInstalledRows() {
    if (f_.gameList == nullptr) return;
    const auto count = static_cast<int>(SendMessageW(f_.gameList, LB_GETCOUNT, 0, 0));
    std::vector<bool> installed;
    std::vector<bool> uninstalling;
    for (int row = 0; row < count; ++row) {
        const GamePackage& package = PackageAtRow(row);
        const std::filesystem::path folder = ResolveInstallDir(package, deployment::libraryKey);
        // A catalogue game counts with any of its versions installed.
        const bool anyVersion =
            package.fromCatalog && NewestVersion(installedFound_, package.id) != nullptr;
        installed.push_back(anyVersion || (!folder.empty() && IsInstalled(package, folder)));
        uninstalling.push_back(Uninstalling(package));
    }
    ReplaceLeftOverVersions();
    if (installed == f_.rowInstalled && uninstalling == f_.rowUninstalling) return;
    f_.rowInstalled = std::move(installed);
    f_.rowUninstalling = std::move(uninstalling);
    InvalidateRect(f_.gameList, nullptr, FALSE);
}

LibraryDetailsInput LibraryFace::DetailsInputFor(const Choice& choice) const {
    const GamePackage& package = *choice.package;
    LibraryDetailsInput in;
    in.flagship = choice.entry == nullptr;
    in.title = package.title;
    if (choice.entry != nullptr) in.version = choice.entry->version;
    in.packageSize = package.packageSize;
    in.installSize = package.installSize;
    in.installed = choice.installed;
    in.unlisted = choice.unlisted;
    in.playable = choice.playable;
    in.updateOffered = choice.older != nullptr;
    in.olderPlayable =
        choice.older != nullptr && IsInstalled(choice.older->package, choice.olderFolder);
    in.uninstalling = Uninstalling(package);
    in.page = f_.libraryPage;
    in.installShown = f_.installShown;
    in.pauseShown = f_.pauseShown;
    in.languageOptionCount = f_.languageOptionCount;
    in.verifyShown = f_.verifyShown;
    in.damagedOnDisk = ReadyButDamaged(choice);
    if (f_.verifyNoteFor == package.id) {
        in.verifyNote = f_.verifyNote;
        in.repairOffered = f_.repairOffered;
    }
    // The files and the drive are asked only for what the page shows.
    if ((choice.installed || choice.older) && !f_.installShown) {
        in.installedLanguage = InstalledLanguageText(choice);
    }
    if (in.page == LibraryPage::InstallConfirm) GatherInstallPlace(package, choice.folder, in);
    return in;
}

void LibraryFace::ApplyDetails(const LibraryDetails& d) {
    const LibraryParts& f = f_;
    std::vector<std::pair<HWND, const ControlDetail*>> controls = {
        {f.brandIcon, &d.brandIcon},
        {f.brandTitle, &d.brandTitle},
        {f.libraryTab, &d.libraryTab},
        {f.upcomingTab, &d.upcomingTab},
        {f.pageTitle, &d.pageTitle},
        {f.pageText, &d.pageText},
        {f.folderCaption, &d.folderCaption},
        {f.spaceInfo, &d.spaceInfo},
        {f.languageCaption, &d.languageCaption},
        {f.confirmButton, &d.confirmButton},
        {f.pageCancelButton, &d.pageCancelButton},
        {f.libraryCaption, &d.libraryCaption},
        {f.gameList, &d.gameList},
        {f.coverArt, &d.coverArt},
        {f.genreLabel, &d.genreLabel},
        {f.gameTitleLabel, &d.gameTitleLabel},
        {f.gameStatusLabel, &d.gameStatusLabel},
        {f.primaryButton, &d.primaryButton},
        {f.playInstalledButton, &d.playInstalledButton},
        {f.controlsButton, &d.controlsButton},
        {f.controlsText, &d.controlsText},
        {f.uninstallButton, &d.uninstallButton},
        {f.verifyButton, &d.verifyButton},
        {f.backButton, &d.backButton},
        {f.locationButton, &d.locationButton},
        {f.languageButton, &d.languageButton},
        {f.pauseButton, &d.pauseButton},
        {f.cancelDownloadButton, &d.cancelDownloadButton},
        {f.settingsCaption, &d.settingsCaption},
        {f.downloadCaption, &d.downloadCaption},
        {f.downloadDetail, &d.downloadDetail},
        {f.settingsHint, &d.settingsHint},
        {f.progressBar, &d.progressBar},
        {f.progressPercent, &d.progressPercent},
    };
    for (std::size_t n = 0; n < f.languageOptions.size(); ++n) {
        controls.emplace_back(f.languageOptions[n], &d.languageOptions[n]);
    }
    // Shows and hides before any disabling, as the page has always been put together: where
    // the focus of a control both hidden and disabled goes depends on that order.
    for (const auto& [control, detail] : controls) {
        if (detail->shown) ShowControl(control, *detail->shown);
    }
    for (const auto& [control, detail] : controls) {
        if (detail->text) SetControlText(control, *detail->text);
    }
    for (const auto& [control, detail] : controls) {
        if (control == nullptr || !detail->enabled) continue;
        if ((IsWindowEnabled(control) != FALSE) == *detail->enabled) continue;
        EnableWindow(control, *detail->enabled);
        // Its frame too: the list's scroll bar is drawn there, greyed or not.
        RedrawWindow(control, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    }
}

void LibraryFace::RepaintForChoice(const Choice& choice) {
    LibraryParts& f = f_;
    // The active tab's underline follows the page.
    if (f.tabsPaintedFor != f.libraryPage) {
        f.tabsPaintedFor = f.libraryPage;
        for (HWND tab : {f.libraryTab, f.upcomingTab}) {
            if (tab != nullptr) InvalidateRect(tab, nullptr, FALSE);
        }
    }
    if (f.coverArt != nullptr && f.coverPaintedFor != choice.package) {
        f.coverPaintedFor = choice.package;
        InvalidateRect(f.coverArt, nullptr, FALSE);
    }
}

std::wstring LibraryFace::InstalledLanguageText(const Choice& choice) const {
    if (choice.entry != nullptr) {
        const auto& languages = choice.entry->languages;
        if (languages.empty()) return {};
        const int index = std::clamp(DefaultLanguageIndex(*choice.entry, choice.folder), 0,
                                     static_cast<int>(languages.size()) - 1);
        return LanguageDisplayName(languages[static_cast<std::size_t>(index)]);
    }
    const auto labels = FlagshipLanguageLabels();
    const int index = CurrentFlagshipLanguage(choice.folder);
    if (index < 0 || index >= static_cast<int>(labels.size())) return std::wstring(labels[0]);
    return std::wstring(labels[static_cast<std::size_t>(index)]);
}

int LibraryFace::DefaultLanguageIndex(const CatalogueEntry& entry,
                                        const std::filesystem::path& folder) const {
    return DefaultLanguagePosition(entry.languages, ReadGameLanguage(entry.package, folder),
                                   IsSpanishUser());
}

void LibraryFace::PlayOrInstall() {
    if (!Shown() || Busy() || host_.InstallRunning() || f_.verifyShown) return;
    Choice choice = SelectedGame();
    // Its uninstall may move it aside at any moment: neither played nor installed over.
    if (choice.folder.empty() || Uninstalling(*choice.package)) return;
    if (!choice.package->fromCatalog && choice.installed && !HasFlagshipContent(choice.folder)) {
        const std::wstring id(choice.package->id);
        if (FAILED(host_.ImportFlagshipContent()) || host_.FrameWindow() == nullptr) return;
        // The chooser ran a message loop: take the selection afresh.
        choice = SelectedGame();
        if (choice.package->id != id || !HasFlagshipContent(choice.folder)) return;
    }
    if (choice.installed) {
        if (!choice.playable) return;  // a game the catalogue lacks, with no known program
        const int result =
            host_.LaunchGame(*choice.package, choice.folder.wstring(), choice.package->id);
        if (result == -1 && host_.FrameWindow() != nullptr) ShowMessage(launchFailedText);
        return;
    }
    if (choice.unlisted || Contains(replacing_, choice.package->id)) return;
    if (choice.older != nullptr && choice.entry != nullptr) {
        // An update: the language and the place were chosen at the first install; the new
        // version goes into a folder of its own beside the one still played.
        StartInstall(*choice.package, choice.folder, RecordedGameOf(*choice.entry));
        if (f_.installShown) SetFocus(f_.progressBar);
        return;
    }
    ShowLanguagePage(LibraryPage::InstallConfirm);
}

// The installed version of a game whose update is on offer.
void LibraryFace::PlayInstalledVersion() {
    if (!Shown() || Busy() || host_.InstallRunning() || f_.installShown) return;
    const Choice choice = SelectedGame();
    if (choice.older == nullptr || Uninstalling(*choice.package)) return;
    if (!IsInstalled(choice.older->package, choice.olderFolder)) return;
    const int result = host_.LaunchGame(choice.older->package, choice.olderFolder.wstring(),
                                        choice.package->id);
    if (result == -1 && host_.FrameWindow() != nullptr) ShowMessage(launchFailedText);
}

// Once a version is installed, the game's other versions go, as an uninstall takes them.
void LibraryFace::ReplaceOtherVersions(const GamePackage& package) {
    const std::wstring id(package.id);
    if (!package.fromCatalog || Contains(replacing_, id) || Contains(uninstalling_, id)) return;
    replacing_.push_back(id);
    if (!host_.RemoveOtherVersionsInBackground(package)) replacing_.pop_back();
}

// Versions left beside the catalogue's installed one (an update cut short before its old
// version went, or folders of an earlier client).
void LibraryFace::ReplaceLeftOverVersions() {
    for (const auto& entry : entries_) {
        if (Contains(replaceRefused_, entry->id) || Contains(replacing_, entry->id)) continue;
        if (NewestVersion(installedFound_, entry->id, entry->version) == nullptr) continue;
        const std::filesystem::path folder =
            ResolveInstallDir(entry->package, deployment::libraryKey);
        if (!folder.empty() && IsInstalled(entry->package, folder)) {
            ReplaceOtherVersions(entry->package);
        }
    }
}

void LibraryFace::ShowLanguagePage(LibraryPage page) {
    LibraryParts& f = f_;
    const Choice choice = SelectedGame();
    const bool onDisk = choice.installed || choice.older != nullptr;
    if (page == LibraryPage::Language && (!onDisk || Uninstalling(*choice.package))) {
        return;
    }
    int count = 0;
    const auto addOption = [&f, &count](const std::wstring& text) {
        if (count >= libraryLanguageOptions) return;
        SetControlText(f.languageOptions[static_cast<std::size_t>(count)], text);
        ++count;
    };
    if (choice.entry != nullptr) {
        for (const std::wstring& locale : choice.entry->languages) {
            addOption(LanguageDisplayName(locale));
        }
    } else {
        for (const std::wstring_view label : FlagshipLanguageLabels()) {
            addOption(std::wstring(label));
        }
    }
    f.languageOptionCount = count;
    int preselected = choice.entry != nullptr ? DefaultLanguageIndex(*choice.entry, choice.folder)
                                              : CurrentFlagshipLanguage(choice.folder);
    if (preselected < 0 || preselected >= count) preselected = 0;
    f.selectedLanguageOption = preselected;
    for (HWND option : f.languageOptions) {
        if (option != nullptr) InvalidateRect(option, nullptr, FALSE);
    }
    if (Shown() && !f.installShown && !host_.Modal().ModalBusy()) {
        f.libraryPage = page;
        Rebuild();
        SetFocus(f.languageOptions[static_cast<std::size_t>(preselected)]);
    }
}

void LibraryFace::ConfirmLanguagePage() {
    LibraryParts& f = f_;
    const LibraryPage page = f.libraryPage;
    if (!IsFormPage(page) || f.installShown || host_.Modal().ModalBusy()) return;
    const std::wstring chosenId(SelectedPackage()->id);
    // The page showed where the game goes, with its own way to change it: confirming it is
    // the choice, so no second chooser opens.
    if (page == LibraryPage::InstallConfirm && !HasCustomGamesStorage() &&
        FAILED(KeepCurrentGamesStorage())) {
        ShowMessage(gamesStorageFailedText);
        return;
    }
    // The chooser ran a message loop and changed where games go: look the game up again.
    const Choice choice = SelectedGame();
    if (choice.package->id != chosenId || f.installShown || host_.Modal().ModalBusy()) return;
    if (!SaveChosenLanguage(choice)) {
        ShowMessage(languageNotSavedText);
        return;
    }
    if (page == LibraryPage::InstallConfirm) {
        // Its first status, at once, turns the page into the progress view.
        std::optional<RecordedGame> recorded;
        if (choice.entry != nullptr) recorded = RecordedGameOf(*choice.entry);
        StartInstall(*choice.package, choice.folder, std::move(recorded));
        // Not on the cancel button: a second press of Enter must not undo the confirmation.
        if (f.installShown) SetFocus(f.progressBar);
        return;
    }
    if (Shown() && !f.installShown && !host_.Modal().ModalBusy()) {
        f.libraryPage = LibraryPage::Library;
        Rebuild();
        SetFocus(f.primaryButton);
    }
}

bool LibraryFace::SaveChosenLanguage(const Choice& choice) {
    const int index = f_.selectedLanguageOption;
    if (choice.folder.empty() || index < 0 || index >= f_.languageOptionCount) return false;
    if (choice.entry != nullptr) {
        const auto& languages = choice.entry->languages;
        if (index >= static_cast<int>(languages.size())) return false;
        return WriteGameLanguage(*choice.package, choice.folder,
                                 languages[static_cast<std::size_t>(index)]);
    }
    return SetFlagshipLanguage(choice.folder, index);
}

void LibraryFace::ConfirmUninstall() {
    if (!Shown() || Busy() || f_.installShown) return;
    const Choice choice = SelectedGame();
    // Its old versions being moved aside after an update: asked again once that has ended.
    if ((!choice.installed && choice.older == nullptr) || Uninstalling(*choice.package) ||
        Contains(replacing_, choice.package->id)) {
        return;
    }
    const std::wstring question = L"¿Desinstalar " + std::wstring(choice.package->title) +
                                  L" de este equipo? Se conservarán las partidas guardadas fuera "
                                  L"de la carpeta de instalación.";
    bool confirmed = false;
    const HWND focus = GetFocus();
    {
        // While the box is up the list is not refilled, so the package stays valid.
        const ModalScope modal(host_.Modal());
        confirmed = MessageBoxW(host_.FrameWindow(), question.c_str(), libraryMessageCaption,
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
        if (confirmed && host_.FrameWindow() != nullptr && !Uninstall(*choice.package)) {
            MessageBoxW(host_.FrameWindow(), uninstallFailedText, libraryMessageCaption,
                        MB_OK | MB_ICONWARNING);
        }
    }
    if (host_.FrameWindow() == nullptr) return;
    Rebuild();
    if (!confirmed) {
        RestoreFocus(container_, focus);
    } else if (IsWindowEnabled(f_.primaryButton) != FALSE) {
        SetFocus(f_.primaryButton);
    } else {
        // The card's buttons wait for the checks; the list's row tells how they go.
        SetFocus(f_.gameList);
    }
}

// The game is checked and moved aside off this thread, and shown as being uninstalled until
// then; its files are deleted after that, which can take long for a large game.
bool LibraryFace::Uninstall(const GamePackage& package) {
    uninstalling_.emplace_back(package.id);
    if (!host_.UninstallInBackground(package)) {
        uninstalling_.pop_back();
        return false;
    }
    // The space an earlier uninstall freed is old news; this one's follows.
    KillTimer(container_, freedNoticeTimerId);
    freedBytes_.reset();
    return true;
}

bool LibraryFace::Uninstalling(const GamePackage& package) const {
    return std::find(uninstalling_.begin(), uninstalling_.end(), package.id) !=
           uninstalling_.end();
}

void LibraryFace::OnGameMovedAside(std::wstring_view gameId,
                                   std::optional<MovedAsideGame> moved) {
    // The old versions after an update: deleted quietly; refused, they stay as they were.
    if (const auto replaced = std::find(replacing_.begin(), replacing_.end(), gameId);
        replaced != replacing_.end()) {
        replacing_.erase(replaced);
        if (moved) {
            host_.DeleteInBackground(std::move(*moved));
        } else {
            replaceRefused_.emplace_back(gameId);
        }
        if (host_.FrameWindow() != nullptr) Rebuild();
        return;
    }
    std::erase(uninstalling_, gameId);
    if (moved) host_.DeleteInBackground(std::move(*moved));
    if (host_.FrameWindow() == nullptr) return;
    // Where the confirmation left the focus: it goes on to the card, as after any uninstall.
    const bool focusOnRow = GetFocus() == f_.gameList && SelectedPackage()->id == gameId;
    Rebuild();
    if (!moved) {
        uninstallFailureWaiting_ = true;
        // Under a game, or behind the web face, it waits for the library to be back.
        if (Shown() && !host_.GameRunning()) ShowWaitingUninstallFailure();
    }
    if (focusOnRow && Shown() && !Busy() && IsWindowEnabled(f_.primaryButton) != FALSE) {
        SetFocus(f_.primaryButton);
    }
}

void LibraryFace::ShowWaitingUninstallFailure() {
    if (!uninstallFailureWaiting_) return;
    uninstallFailureWaiting_ = false;
    ShowMessage(uninstallFailedText);
}

void LibraryFace::ChangeGamesLocation() {
    if (f_.installShown || Busy() || Uninstalling(*SelectedPackage())) return;
    host_.AskForGamesStorage();
    if (host_.FrameWindow() != nullptr) Rebuild();
}

void LibraryFace::ShowMessage(const wchar_t* text) {
    const HWND frame = host_.FrameWindow();
    if (frame == nullptr) return;
    const HWND focus = GetFocus();
    const ModalScope modal(host_.Modal());
    MessageBoxW(frame, text, libraryMessageCaption, MB_OK | MB_ICONWARNING);
    RestoreFocus(container_, focus);
}

}  // namespace talvoren
