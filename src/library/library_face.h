// The native games library face of the main window: its controls, fonts, cover, layout
// rectangles, page and language options, and the class that runs them.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/game_package.h"
#include "install/file_verification.h"
#include "install/install_progress.h"
#include "install/install_record.h"
#include "install/installed_games.h"
#include "install/uninstall.h"
#include "common/layout_box.h"
#include "common/unique_handle.h"
#include "library/download_progress.h"
#include "library/library_texts.h"
#include "library/library_layout.h"
#include "library/library_notice.h"
#include "ui/face_container.h"
#include "ui/modal_scope.h"

namespace talvoren {

struct LibraryDetailsInput;
struct LibraryDetails;
struct InstallView;

enum LibraryFont : int {
    PageTitleFont,    // Segoe UI 28 bold
    Bold17Font,       // Segoe UI 17 bold
    BodyFont,         // Segoe UI 14
    Title45Font,      // Bahnschrift 45 bold
    Title32Font,      // Bahnschrift 32 bold
    Semibold15Font,   // Segoe UI 15 semibold
    LibraryFontCount,
};

// The face's controls and what it shows: read by its own code, and by tests through Parts().
struct LibraryParts {
    // Controls, in creation order (their z-order, and the order of the Tab key).
    HWND brandIcon = nullptr;
    HWND brandTitle = nullptr;
    HWND libraryTab = nullptr;
    HWND upcomingTab = nullptr;
    HWND pageTitle = nullptr;
    HWND pageText = nullptr;
    HWND folderCaption = nullptr;
    HWND spaceInfo = nullptr;
    HWND languageCaption = nullptr;
    std::array<HWND, libraryLanguageOptions> languageOptions{};
    HWND confirmButton = nullptr;
    HWND pageCancelButton = nullptr;
    HWND libraryCaption = nullptr;
    HWND notice = nullptr;     // under the caption: the catalogue's state or the space freed
    HWND retryLink = nullptr;  // "Reintentar" after a catalogue notice
    HWND gameList = nullptr;
    HWND coverArt = nullptr;
    HWND genreLabel = nullptr;
    HWND gameTitleLabel = nullptr;
    HWND gameStatusLabel = nullptr;
    HWND primaryButton = nullptr;
    HWND playInstalledButton = nullptr;  // "Jugar" beside "Actualizar": the installed version
    HWND controlsButton = nullptr;
    HWND controlsText = nullptr;
    HWND uninstallButton = nullptr;
    HWND verifyButton = nullptr;  // "Verificar archivos", or "Reparar" after damage was found
    HWND backButton = nullptr;
    HWND locationButton = nullptr;
    HWND languageButton = nullptr;
    HWND cancelDownloadButton = nullptr;
    HWND pauseButton = nullptr;
    HWND settingsCaption = nullptr;
    HWND downloadCaption = nullptr;
    HWND downloadDetail = nullptr;
    HWND settingsHint = nullptr;
    HWND progressBar = nullptr;
    HWND progressPercent = nullptr;

    UniqueBitmap coverBitmap;  // the flagship's cover, bitmap resource 2
    std::array<UniqueFont, LibraryFontCount> fonts;
    UINT fontDpi = 0;  // the DPI the fonts were made for
    bool largeTitle = true;  // the game title's font: title 45 (wide) or title 32

    // Written by the layout, read by the painting.
    Box headerRect, heroRect, listPanelRect, sidePanelRect;
    Box noticeDotRect;  // the dot between the notice and its link, when on one line

    // The notice shown (None: its controls are hidden).
    NoticeKind noticeKind = NoticeKind::None;
    bool noticeRetry = false;

    LibraryPage libraryPage = LibraryPage::Library;
    bool updateOffered = false;  // the selected game's card offers an update (its two buttons)
    // What the tabs' underline and the cover were last painted for: a rebuild that changes
    // neither does not paint them again.
    LibraryPage tabsPaintedFor = LibraryPage::Library;
    const void* coverPaintedFor = nullptr;
    int wheelRemainder = 0;
    // Which rows of the list are installed games, as of the last rebuild: their mark.
    std::vector<bool> rowInstalled;
    // Which rows are games whose uninstall is still checking them and moving them aside.
    std::vector<bool> rowUninstalling;
    int languageOptionCount = 0;
    int selectedLanguageOption = -1;
    // An install started from the library is running and its progress view is shown.
    bool installShown = false;
    // The progress view: stage 0 download and check, 1 unpacking; the percent shown (0 to 99).
    int installViewStage = 0;
    int installViewPercent = 0;
    int installStatus = -1;     // the last status of the install shown
    std::wstring transferText;  // "… de … · … MB/s · quedan …" while the package downloads
    // Running, paused, or stopped by a failure that can be tried again.
    InstallViewMode installMode = InstallViewMode::Running;
    bool pauseShown = false;  // the view's pause button is up
    // After a failure the client tries again by itself at this tick (GetTickCount64), unless 0.
    std::uint64_t retryAtMs = 0;
    int failedAttempts = 0;  // download failures in a row, for the growing pause between tries

    // Checking an installed game's files: the verify button is shown (the layout makes room),
    // the verification view is up in the progress view's place, and the install view shown is
    // a repair.
    bool verifyButtonShown = false;
    bool verifyShown = false;
    bool repairShown = false;
    // What the last check or repair of `verifyNoteFor` found, in the settings' hint line until
    // the selection or the page changes; with damage the catalogue can mend, "Reparar".
    std::wstring verifyNote;
    std::wstring verifyNoteFor;
    bool repairOffered = false;
};

// Drawing steps of the library's own.
bool DrawCover(HDC dc, const RECT& rect, HBITMAP bitmap);  // the centred crop, stretched
void FadeCoverEdge(HDC dc, const RECT& rect);  // the left half melts into the card colour
COLORREF NoticeColour(NoticeKind kind);


// The native games library: a container child window of the main window with its controls,
// pages, details, install progress view and painting. What it needs of the window around it
// it asks its Host.
inline constexpr UINT_PTR catalogueRefreshTimerId = 127;  // the container's periodic refresh
inline constexpr UINT catalogueRefreshPeriodMs = 60000;
inline constexpr UINT_PTR installTickTimerId = 128;  // the download's bytes and speed, read again
inline constexpr UINT_PTR freedNoticeTimerId = 130;  // the space-freed notice goes
// Posted to the container: an uninstall refused while the library was away is told now.
inline constexpr UINT WM_UNINSTALL_REFUSED = WM_APP + 1;
// Posted to the container by the frame's verification worker: its result waits.
inline constexpr UINT WM_VERIFICATION_ENDED = WM_APP + 2;
inline constexpr UINT_PTR verifyTickTimerId = 131;  // the check's bytes, read again

class LibraryFace : private ContainerOwner {
public:
    class Host {
    public:
        virtual ModalOwner& Modal() = 0;
        // The main window, which owns message boxes; null once it is gone.
        virtual HWND FrameWindow() const = 0;
        virtual bool GameRunning() const = 0;
        virtual bool InstallRunning() const = 0;
        virtual bool InstallCancelRequested() const = 0;
        // Starts the install whose statuses come back through OnInstallStatus; `recorded` (none
        // for the flagship) goes into the game's install record.
        virtual void StartLibraryInstall(const GamePackage& package,
                                         const std::filesystem::path& folder,
                                         const RecordedGame* recorded) = 0;
        virtual void CancelInstall() = 0;
        // Stops the running install keeping what it downloaded; its end is InstallStatus::Paused.
        virtual void PauseInstall() = 0;
        virtual bool InstallPauseRequested() const = 0;
        // The progress view of a stopped install has closed: nothing of it is shown any more.
        virtual void InstallViewClosed() = 0;
        // The running install's package bytes so far and its size (zero while not known).
        struct Transfer {
            std::uint64_t done = 0;
            std::uint64_t total = 0;
        };
        virtual Transfer InstallTransfer() const = 0;
        // Why the running or just ended install's download failed, if it did.
        virtual DownloadFailure InstallDownloadFailure() const = 0;
        virtual InstallFailureDetail InstallFailure() const = 0;
        virtual int LaunchGame(const GamePackage& package, const std::wstring& folder,
                               std::wstring_view gameId) = 0;
        virtual HRESULT AskForGamesStorage() = 0;
        virtual HRESULT ImportFlagshipContent() = 0;
        virtual void ShowWebFace() = 0;
        // A refreshed catalogue waits to be shown; taken once.
        virtual bool CatalogueWaiting() const = 0;
        virtual std::optional<CatalogueList> TakeCatalogue() = 0;
        virtual void RefreshCatalogue() = 0;
        // Checks a game and moves it aside off this thread; how that ended comes back through
        // OnGameMovedAside. False when no worker could take it.
        virtual bool UninstallInBackground(const GamePackage& package) = 0;
        // Once this catalogue version is installed: moves its game's other version folders aside
        // off this thread, as an uninstall does; how that ended comes back through
        // OnGameMovedAside. False when no worker could take it.
        virtual bool RemoveOtherVersionsInBackground(const GamePackage& package) = 0;
        // Deletes an uninstalled game's moved-aside folder off this thread; what it freed
        // comes back through OnSpaceFreed.
        virtual void DeleteInBackground(MovedAsideGame moved) = 0;
        // Checks the files of the game `gameId` in `folder` against `record` off this thread;
        // its end is WM_VERIFICATION_ENDED posted to the container. False when it cannot start
        // (one runs already, no thread).
        virtual bool StartVerification(std::wstring gameId, const std::filesystem::path& folder,
                                       const InstallRecord& record) = 0;
        virtual void CancelVerification() = 0;
        // The running check's bytes read so far and in all (zero while not known).
        virtual Transfer VerificationTransfer() const = 0;
        // Once ended: the check's result, taken once.
        virtual std::optional<VerificationResult> TakeVerificationResult() = 0;
        // Starts a repair of the installed game in `folder` (the files `found` names) as the
        // library's install: its statuses come back through OnInstallStatus.
        virtual void StartLibraryRepair(const GamePackage& package,
                                        const std::filesystem::path& folder,
                                        const InstallRecord& record,
                                        const VerificationReport& found) = 0;

    protected:
        ~Host() = default;
    };

    LibraryFace(Host& host, HINSTANCE instance);
    ~LibraryFace();
    LibraryFace(const LibraryFace&) = delete;
    LibraryFace& operator=(const LibraryFace&) = delete;

    // The container, hidden, and its controls; false when any could not be made.
    bool Create(HWND parent);
    HWND Window() const noexcept { return container_; }
    bool Shown() const noexcept;
    // Shows the face on its library page, starts its periodic refresh and focuses its main
    // button; Leave hides it and ends the refresh.
    void Open();
    void Leave();
    // Hidden under a game and back after it, rebuilt for what changed meanwhile.
    void Cover();
    void Restore();
    // The texts, controls and places for the selected game and page.
    void Rebuild();
    // A status of the install it started; its end has been joined by the window.
    void OnInstallStatus(int status);
    // The view's cancel button once a cancel has been asked for.
    void ShowCancelling();
    // The internet is reachable again: a download waiting to try again by itself goes on now.
    void OnNetworkBack();
    // The games-location chooser, then the details for the new location.
    void ChangeGamesLocation();
    // How a catalogue refresh ended: the notice says so, and a failure is tried again soon,
    // sooner than the periodic refresh, then less and less often.
    void OnCatalogueRefreshed(const CatalogueState& state);
    // A game's uninstall checks ended: moved aside (its files are deleted next) or refused
    // (it stays installed, and the player is told).
    void OnGameMovedAside(std::wstring_view gameId, std::optional<MovedAsideGame> moved);
    // A background deletion of an uninstalled game ended: the notice tells the space freed.
    void OnSpaceFreed(std::uint64_t bytes);
    // A key pressed on one of its controls (`focus`): arrows among the language options and
    // between the tabs, Enter on the list (the row's main action), Esc (the page's way back).
    // True when the key was used.
    bool HandleKey(HWND focus, WPARAM key);
    HFONT ButtonFont(bool accentOrTab) const;
    void UpdateFonts();
    void DeleteGraphics();

    const LibraryParts& Parts() const noexcept { return f_; }
    const CatalogueList& Entries() const noexcept { return entries_; }
    // The installed games listed after the catalogue's because it does not list them.
    const CatalogueList& UnlistedEntries() const noexcept { return unlisted_; }

private:
    struct Choice {
        const GamePackage* package = nullptr;
        const CatalogueEntry* entry = nullptr;  // none for the flagship
        std::filesystem::path folder;
        bool installed = false;
        bool unlisted = false;  // an installed game the catalogue does not list
        bool playable = false;  // installed with its program there
        // The catalogue lists a version that is not installed while another one is: that one,
        // played until the update is done.
        std::shared_ptr<const CatalogueEntry> older;
        std::filesystem::path olderFolder;
    };

    void Attach(HWND container) override { container_ = container; }
    LRESULT OnContainerMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    UINT Dpi() const noexcept { return DpiOf(container_); }
    bool Busy() const;  // a game, a modal or the frame being gone

    // Controls and layout.
    void CreateControls();
    void SetBrandIcon();
    void Layout();
    bool PlaceLibraryPage(const LibraryLayout& layout);  // true when a control moved
    bool PlaceOtherPage(const LibraryLayout& layout);
    void OnCommand(WORD id, WORD code);
    void SwitchPage(LibraryPage page, HWND focus);
    bool MoveAmongOptions(HWND focus, WPARAM key);
    bool MoveBetweenTabs(HWND focus, WPARAM key);
    bool GoBack();

    // Details and actions.
    void Rebuild(bool rowsToo);
    void ShowSelectedGame();  // a rebuild for another selection
    bool RefillGameList(bool rescan);  // true when the list was filled again
    void NoteInstalledRows();
    const GamePackage* SelectedPackage() const;
    const GamePackage& PackageAtRow(int row) const;
    bool IsUnlisted(const CatalogueEntry* entry) const;
    CatalogueList UnlistedGames(const CatalogueList& listed) const;
    void ReplaceOtherVersions(const GamePackage& package);
    void ReplaceLeftOverVersions();
    void PlayInstalledVersion();
    const CatalogueEntry* EntryOf(const GamePackage& package) const;
    Choice SelectedGame() const;
    LibraryDetailsInput DetailsInputFor(const Choice& choice) const;
    void ApplyDetails(const LibraryDetails& details);
    void RepaintForChoice(const Choice& choice);
    std::wstring InstalledLanguageText(const Choice& choice) const;
    void PlayOrInstall();
    void ShowLanguagePage(LibraryPage page);
    int DefaultLanguageIndex(const CatalogueEntry& entry, const std::filesystem::path& folder) const;
    void ConfirmLanguagePage();
    bool SaveChosenLanguage(const Choice& choice);
    void ConfirmUninstall();
    bool Uninstall(const GamePackage& package);
    bool Uninstalling(const GamePackage& package) const;
    void TellWaitingUninstallFailure();
    void ShowWaitingUninstallFailure();
    void ShowMessage(const wchar_t* text);

    // The notice under the list's caption.
    void ShowNotice();
    void RefreshNotice();
    void ScheduleCatalogueRefresh();
    void EndFreedNotice();

    // Checking and repairing an installed game's files.
    void VerifyOrRepair();
    void StartVerification(const Choice& choice, const std::filesystem::path& folder);
    void StartRepair(const Choice& choice);
    void OnVerificationEnded();
    void OnVerifyTick();
    void CancelVerification();
    void SetVerifyNote(std::wstring_view gameId, std::wstring note);
    void ForgetStaleVerifyNote(const Choice& choice);
    std::filesystem::path VerifiedFolderOf(const Choice& choice) const;
    bool ReadyButDamaged(const Choice& choice) const;

    // Install view.
    void StartInstall(const GamePackage& package, const std::filesystem::path& folder,
                      std::optional<RecordedGame> recorded);
    void ConfirmCancelInstall();
    void PauseOrResume();
    void ResumeInstall();
    void ScheduleRetry();
    void OnInstallTick();
    void ShowRetryCountdown();
    void ShowInstallView(const InstallView& view);
    void EndInstallView(const InstallView& view);

    // Painting.
    bool DrawOwnerItem(const DRAWITEMSTRUCT& item);
    void DrawProgressBar(const DRAWITEMSTRUCT& item);
    void DrawGameListItem(const DRAWITEMSTRUCT& item);
    void DrawCoverArt(const DRAWITEMSTRUCT& item);
    void DrawLanguageOption(const DRAWITEMSTRUCT& item, int index);
    void DrawRetryLink(const DRAWITEMSTRUCT& item);
    void PaintNoticeDot(HDC dc);
    void PaintBackground(HDC dc);
    HBRUSH StaticColours(HDC dc, HWND control);
    COLORREF StaticTextColour(HWND control) const;
    HBITMAP CoverOf(const GamePackage& package) const;

    Host& host_;
    HINSTANCE instance_;
    HWND container_ = nullptr;
    LibraryParts f_;
    CatalogueList entries_;  // the catalogue shown
    // The installed version folders of catalogue games, as the last rebuild of the rows found
    // them, and the games among them the catalogue shown does not list (one row each, after the
    // catalogue's, from their records).
    std::vector<InstalledCatalogueGame> installedFound_;
    CatalogueList unlisted_;
    // The games whose other versions are being moved aside after an update, by id; and those
    // whose older versions could not be, not asked again in this run.
    std::vector<std::wstring> replacing_;
    std::vector<std::wstring> replaceRefused_;
    UniqueBrush libraryBrush_, headerBrush_, cardBrush_, panelBrush_;
    SpeedMeter speed_;  // of the install shown
    // The last catalogue refresh's end (none yet) and the failed ones in a row before it.
    std::optional<CatalogueState> catalogue_;
    int catalogueFailures_ = 0;
    std::optional<std::uint64_t> freedBytes_;  // told until its timer ends it
    // The games whose uninstall checks them and moves them aside on the worker, by id.
    std::vector<std::wstring> uninstalling_;
    // An uninstall was refused while a game covered the library: told once it is back.
    bool uninstallFailureWaiting_ = false;
    // What the install shown installs, so that a pause or a failure can go on from there.
    const GamePackage* installPackage_ = nullptr;
    std::filesystem::path installFolder_;
    std::optional<RecordedGame> installRecorded_;
    // What the offered (or running) repair puts back, and where.
    std::filesystem::path repairFolder_;
    std::optional<InstallRecord> repairRecord_;
    VerificationReport repairFound_;
};

// Whole wheel notches in `delta` plus what was left of earlier ones (toward zero); the rest is
// kept in `remainder`.
int WheelRows(int& remainder, int delta) noexcept;
// Scrolls the list by whole rows, never past its last full page.
void ScrollGameList(HWND list, int& remainder, int delta);

}  // namespace talvoren
