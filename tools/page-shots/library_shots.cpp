// The library's pages in the real main window, wide and narrow, saved as BMP files named
// "<wide|narrow>-<page>.bmp": the game list with covers, an installed game, the upcoming and
// controls pages, the install confirmation, the language page with eight options, an install
// at 40 % of its download and at 50 % of its unpacking, a failed install's message and the
// finished install, and the notice under the list's caption (a catalogue not updated, a kept
// catalogue of 3 h with "Reintentar" focused, the space an uninstall freed), and a check of an
// installed game's files (running, damage found with "Reparar", all correct). Games go to a
// folder of their own under the temporary folder, which is removed at the end; the games
// location value is put back as it was.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "common/system_time.h"
#include "app/client_entry.h"
#include "app/desktop_window.h"
#include "common/client_registry.h"
#include "common/unique_handle.h"
#include "install/install_layout.h"
#include "install/install_pipeline.h"
#include "install/install_record.h"
#include "library/library_texts.h"
#include "library/verification_texts.h"
#include "library_shots.h"
#include "scripted_install.h"
#include "window_capture.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;

// The check of a game's files as the pictures need it: held at 40 % until cancelled, or ended
// at once with damage, or whole.
class ScriptedVerification {
public:
    enum class Mode { Hold, Damage, Whole };
    void Set(Mode mode) { mode_ = mode; }
    VerificationJob::Work Work() {
        return [this](const fs::path&, const InstallRecord&, const std::atomic<bool>& cancel,
                      const VerificationProgress& progress) {
            VerificationResult result{VerificationOutcome::Done, {}};
            switch (mode_.load()) {
            case Mode::Hold:
                progress(2700000000, 6700000000);
                while (!cancel) Sleep(10);
                result.outcome = VerificationOutcome::Cancelled;
                break;
            case Mode::Damage:
                result.report.damaged = {L"bin\\data\\mundo.pak"};
                result.report.missing = {L"bin\\juego.exe"};
                break;
            case Mode::Whole:
                break;
            }
            return result;
        };
    }

private:
    std::atomic<Mode> mode_{Mode::Whole};
};

// A cover: a diagonal blend of two colours with a pale band, 160 × 90.
HBITMAP MakeCover(COLORREF from, COLORREF to) {
    constexpr int width = 160;
    constexpr int height = 90;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    auto* row = static_cast<unsigned char*>(bits);
    const int stride = (width * 3 + 3) & ~3;
    for (int y = 0; y < height; ++y, row += stride) {
        for (int x = 0; x < width; ++x) {
            const int t = (x + y) * 255 / (width + height);
            const bool band = y > 52 && y < 60;
            const auto mix = [t, band](int a, int b) {
                const int value = (a * (255 - t) + b * t) / 255;
                return static_cast<unsigned char>(band ? (value + 255) / 2 : value);
            };
            row[x * 3 + 0] = mix(GetBValue(from), GetBValue(to));
            row[x * 3 + 1] = mix(GetGValue(from), GetGValue(to));
            row[x * 3 + 2] = mix(GetRValue(from), GetRValue(to));
        }
    }
    return bitmap;
}

std::unique_ptr<CatalogueEntry> Entry(const wchar_t* id, const wchar_t* title,
                                      std::vector<std::wstring> languages, COLORREF from,
                                      COLORREF to) {
    CatalogueEntry::Fields fields;
    fields.id = id;
    fields.title = title;
    fields.version = L"1.2.0";
    fields.url = L"https://localhost/paquetes/juego.zip";
    fields.sha256 = std::wstring(64, L'0');
    fields.exePath = L"bin/juego.exe";
    fields.packageSize = 3480000000;
    fields.installSize = 5210000000;
    fields.languages = std::move(languages);
    fields.cover = MakeCover(from, to);
    return std::make_unique<CatalogueEntry>(std::move(fields));
}

CatalogueList ShotCatalogue() {
    CatalogueList list;
    list.push_back(Entry(L"marea-roja", L"Marea Roja", {L"es-419", L"en-US", L"fr-FR"},
                         RGB(120, 20, 40), RGB(230, 120, 60)));
    list.push_back(Entry(L"cielo-de-hierro", L"Cielo de Hierro",
                         {L"es-419", L"es-ES", L"en-US", L"fr-FR", L"de-DE", L"it-IT", L"pt-BR",
                          L"ja-JP"},
                         RGB(20, 40, 90), RGB(90, 170, 210)));
    list.push_back(Entry(L"bosque-umbrio", L"Bosque Umbrío", {L"es-419", L"en-US"},
                         RGB(20, 60, 30), RGB(160, 190, 90)));
    return list;
}

// The program and the ready marker in the library's install folder: installed, as far as the
// library can tell.
void MarkInstalled(const GamePackage& package) {
    const fs::path dir = ResolveInstallDir(package, deployment::libraryKey);
    fs::create_directories(GameExecutable(package, dir).parent_path());
    for (const fs::path& file : {GameExecutable(package, dir), dir / std::wstring(readyMarkerName)}) {
        if (std::FILE* made = _wfopen(file.c_str(), L"wb")) std::fclose(made);
    }
}

// A large file written sparse: a game's gigabytes in an instant.
void WriteSparse(const fs::path& file, std::uint64_t length) {
    const UniqueKernelHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    if (handle && SetFilePointerEx(handle.get(), end, nullptr, FILE_BEGIN)) {
        SetEndOfFile(handle.get());
    }
}

// The refreshes: the pictures' games first, then what a shot asks for, else nothing new.
class ShotCatalogueFeed {
public:
    CatalogueFeed::Fetch Fetch() {
        return [state = state_](const std::atomic<bool>&) {
            const std::lock_guard<std::mutex> hold(state->lock);
            if (!state->served) {
                state->served = true;
                return CatalogueRefresh{{}, ShotCatalogue()};
            }
            return std::exchange(state->next, CatalogueRefresh{});
        };
    }
    void Next(CatalogueRefresh refresh) {
        const std::lock_guard<std::mutex> hold(state_->lock);
        state_->next = std::move(refresh);
    }

private:
    struct State {
        std::mutex lock;
        bool served = false;
        CatalogueRefresh next;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class Shooter {
public:
    Shooter(DesktopWindow& desktop, ScriptedInstall& install, ShotCatalogueFeed& catalogue,
            fs::path folder)
        : desktop_(desktop), install_(install), catalogue_(catalogue), folder_(std::move(folder)) {}

    void Select(int position) {
        const HWND list = desktop_.Library().Parts().gameList;
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(position), 0);
        SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GameListCommand, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    }
    // As a click: to the control's own face.
    void Command(WORD id) {
        const HWND control = desktop_.FindControl(id);
        if (control != nullptr) {
            SendMessageW(GetParent(control), WM_COMMAND, id, reinterpret_cast<LPARAM>(control));
        }
    }
    // The install worker reports the status; a final one is waited for until the worker ends.
    void Status(int status) {
        install_.Report(status);
        if (IsInstallProgressStatus(status)) {
            Pump(300);
            return;
        }
        for (int n = 0; n < 100 && desktop_.InstallRunning(); ++n) Pump(50);
    }

    // "Pausar", and the worker's end.
    void Pause() {
        Command(PauseDownloadCommand);
        for (int n = 0; n < 100 && desktop_.InstallRunning(); ++n) Pump(50);
        Pump(100);
    }
    // The worker ends with this failure.
    void Fail(int status, const DownloadFailure& download) {
        install_.Fail(status, download);
        for (int n = 0; n < 100 && desktop_.InstallRunning(); ++n) Pump(50);
        Pump(100);
    }

    void Save(const std::wstring& name) {
        RedrawWindow(desktop_.Window(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Pump(500);
        if (!SaveWindow(desktop_.Window(), folder_ / (prefix_ + name + L".bmp"))) ++failures_;
    }

    // The final status's message box, saved while it is up, then closed.
    void SaveWithMessage(const std::wstring& name, int status) {
        const HWND window = desktop_.Window();
        const fs::path file = folder_ / (prefix_ + name + L".bmp");
        bool saved = false;
        std::thread closer([window, file, &saved] {
            for (int n = 0; n < 50; ++n) {
                Sleep(100);
                HWND box = FindWindowW(L"#32770", libraryMessageCaption);
                if (box == nullptr || !IsWindowVisible(box)) continue;
                Sleep(400);
                saved = SaveWindow(window, file);
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
        });
        Status(status);
        closer.join();
        if (!saved) ++failures_;
    }

    // A refresh that ends as given, started as the library's timer or "Reintentar" does.
    void Refresh(CatalogueRefresh refresh) {
        catalogue_.Next(std::move(refresh));
        for (int n = 0; n < 100 && desktop_.CatalogueRefreshing(); ++n) Pump(50);
        desktop_.StartCatalogueRefresh();
        for (int n = 0; n < 100 && desktop_.CatalogueRefreshing(); ++n) Pump(50);
        Pump(200);
    }

    // The selected game uninstalled, its confirmation answered yes; then its deletion's end.
    void Uninstall() {
        std::thread answer([] {
            for (int n = 0; n < 50; ++n) {
                Sleep(100);
                const HWND box = FindWindowW(L"#32770", libraryMessageCaption);
                if (box == nullptr || !IsWindowVisible(box)) continue;
                PostMessageW(box, WM_COMMAND, IDYES, 0);
                return;
            }
        });
        Command(UninstallCommand);
        answer.join();
        for (int n = 0; n < 200 && desktop_.FolderRemovalBusy(); ++n) Pump(50);
        Pump(300);
    }

    void Focus(WORD id) {
        SetFocus(desktop_.FindControl(id));
        Pump(100);
    }

    void SetPrefix(std::wstring prefix) { prefix_ = std::move(prefix); }
    int failures() const { return failures_; }

private:
    DesktopWindow& desktop_;
    ScriptedInstall& install_;
    ShotCatalogueFeed& catalogue_;
    fs::path folder_;
    std::wstring prefix_;
    int failures_ = 0;
};

void ShootPages(Shooter& shot) {
    shot.Command(LibraryTabCommand);
    shot.Select(0);
    shot.Save(L"library");
    shot.Select(2);
    shot.Save(L"library-installed");
    shot.Command(UpcomingTabCommand);
    shot.Save(L"upcoming");
    shot.Command(LibraryTabCommand);
    shot.Select(0);
    shot.Command(ControlsCommand);
    shot.Save(L"controls");
    shot.Command(PageCancelCommand);
    shot.Select(1);
    shot.Command(PrimaryActionCommand);
    shot.Save(L"install-confirm");
    shot.Command(PageCancelCommand);
    shot.Select(2);
    shot.Command(LanguageCommand);
    shot.Command(FirstLanguageOptionCommand + 3);
    shot.Save(L"language");
    shot.Command(PageCancelCommand);

    // The progress view of an install started from its page, fed the statuses a worker posts.
    shot.Select(1);
    shot.Command(PrimaryActionCommand);
    shot.Command(ConfirmPageCommand);
    shot.Status(40);
    shot.Save(L"install-download-40");
    shot.Status(250);
    shot.Save(L"install-unpack-50");
    shot.SaveWithMessage(L"install-failed", -7);

    // Paused, then going on, then stopped by the server, waiting to try again.
    shot.Select(1);
    shot.Command(PrimaryActionCommand);
    shot.Command(ConfirmPageCommand);
    shot.Status(60);
    shot.Pause();
    shot.Save(L"install-paused");
    shot.Command(PauseDownloadCommand);
    shot.Status(70);
    shot.Fail(static_cast<int>(GameInstallFailure::DownloadFailed),
              {DownloadProblem::ServerError, 503});
    shot.Save(L"install-failed-retry");
    shot.Command(CancelDownloadCommand);
}

// The notice under the list's caption, each kind.
void ShootNotices(DesktopWindow& desktop, Shooter& shot) {
    constexpr std::uint64_t threeHours = 3ull * 3600 * 10000000;  // FILETIME ticks
    shot.Select(1);
    shot.Refresh(CatalogueRefresh{{CatalogueReach::Unreachable}});
    shot.Save(L"notice-not-updated");
    shot.Refresh(CatalogueRefresh{{CatalogueReach::Cached, SystemTimeTicks() - threeHours}});
    shot.Focus(RetryCatalogueCommand);
    shot.Save(L"notice-kept-catalogue");
    shot.Refresh(CatalogueRefresh{});
    // The second game, installed, made large and uninstalled.
    const GamePackage& installed = desktop.Library().Entries().at(1)->package;
    WriteSparse(ResolveInstallDir(installed, deployment::libraryKey) / L"mundo.pak", 6700000000);
    shot.Select(2);
    shot.Uninstall();
    shot.Save(L"notice-space-freed");
    // Its time up: the next pictures have no notice.
    SendMessageW(desktop.Library().Window(), WM_TIMER, freedNoticeTimerId, 0);
}

// A version folder written by hand: the program, the ready marker and, when given, a record.
void MakeVersionFolder(const fs::path& folder, const InstallRecord* record) {
    fs::create_directories(folder / L"bin");
    for (const fs::path& file :
         {folder / L"bin" / L"juego.exe", folder / std::wstring(readyMarkerName)}) {
        if (std::FILE* made = _wfopen(file.c_str(), L"wb")) std::fclose(made);
    }
    if (record == nullptr) return;
    const std::string bytes = SerializeInstallRecord(*record);
    if (std::FILE* made = _wfopen((folder / std::wstring(installRecordName)).c_str(), L"wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), made);
        std::fclose(made);
    }
}

// The third game installed at an older version than the catalogue's (the update on offer), and
// a game the catalogue does not list, from its record.
// The second game, installed, given a record that lists its files: its check running, the
// damage it found with the repair offered, and all correct.
// A check's end reaches the window through its message queue.
void AwaitVerificationEnd(DesktopWindow& desktop) {
    for (int n = 0; n < 100 && desktop.Library().Parts().verifyShown; ++n) Pump(50);
    Pump(100);
}

void ShootVerification(DesktopWindow& desktop, Shooter& shot, ScriptedVerification& verification) {
    const CatalogueEntry& entry = *desktop.Library().Entries().at(1);
    InstallRecord record;
    MarkInstalled(entry.package);  // uninstalled by the notices' pictures
    record.game = {entry.id, std::wstring(entry.package.title), entry.version, L"bin/juego.exe",
                   std::wstring(64, L'0'), 2100000000, 4300000000, {L"es-419", L"en-US"}, {}};
    record.manifestKnown = true;
    record.files = {InstalledFile{L"bin\\juego.exe", 13, 0}};
    const std::string bytes = SerializeInstallRecord(record);
    const fs::path file =
        ResolveInstallDir(entry.package, deployment::libraryKey) / std::wstring(installRecordName);
    if (std::FILE* made = _wfopen(file.c_str(), L"wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), made);
        std::fclose(made);
    }
    shot.Select(2);
    verification.Set(ScriptedVerification::Mode::Hold);
    shot.Command(VerifyFilesCommand);
    shot.Save(L"verify-running");
    shot.Command(CancelDownloadCommand);
    AwaitVerificationEnd(desktop);
    verification.Set(ScriptedVerification::Mode::Damage);
    shot.Command(VerifyFilesCommand);
    AwaitVerificationEnd(desktop);
    shot.Save(L"verify-damage");
    shot.Select(0);
    shot.Select(2);
    verification.Set(ScriptedVerification::Mode::Whole);
    shot.Command(VerifyFilesCommand);
    AwaitVerificationEnd(desktop);
    shot.Save(L"verify-correct");
    shot.Select(0);
}

void ShootInstalledVersions(Shooter& shot, const fs::path& gamesRoot) {
    const fs::path games = gamesRoot / deployment::libraryKey / L"catalog";
    const fs::path older = games / L"bosque-umbrio" / L"catalog-bosque-umbrio-1.1.0";
    const fs::path unlisted = games / L"isla-perdida" / L"catalog-isla-perdida-2.0.1";
    MakeVersionFolder(older, nullptr);
    InstallRecord record;
    record.game = {L"isla-perdida", L"La Isla Perdida", L"2.0.1", L"bin/juego.exe",
                   std::wstring(64, L'0'), 2100000000, 4300000000, {L"es-419", L"en-US"}, {}};
    MakeVersionFolder(unlisted, &record);
    // A list delivered: the library looks at its installed games again.
    shot.Refresh(CatalogueRefresh{{}, ShotCatalogue()});
    shot.Select(3);
    shot.Save(L"update-offer");
    shot.Select(4);
    shot.Save(L"not-in-catalogue");
    std::error_code ignored;
    fs::remove_all(older.parent_path(), ignored);
    fs::remove_all(unlisted.parent_path(), ignored);
    shot.Refresh(CatalogueRefresh{{}, ShotCatalogue()});
}

int Shoot(DesktopWindow& desktop, Shooter& shot, const fs::path& gamesRoot,
          ScriptedVerification& verification) {
    const UINT dpi = desktop.WindowDpi();
    const auto size = [dpi](int value) { return MulDiv(value, static_cast<int>(dpi), 96); };
    // A window taller than the screen cannot be read back from it: keep the height on it.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int room = work.bottom - work.top - 40;
    struct Size {
        const wchar_t* name;
        int width;
        int height;
    } sizes[] = {{L"wide-", size(1180), std::min(size(760), room)},
                 {L"narrow-", size(470), std::min(size(690), room)}};
    for (const Size& s : sizes) {
        fs::remove_all(gamesRoot);
        fs::create_directories(gamesRoot);
        MarkInstalled(desktop.Library().Entries().at(1)->package);  // the second game

        SetWindowPos(desktop.Window(), nullptr, 20, 20, s.width, s.height, SWP_NOZORDER);
        shot.SetPrefix(s.name);
        ShootPages(shot);
        // The install finished: its game reads "Jugar".
        MarkInstalled(desktop.Library().Entries().at(0)->package);
        shot.Select(1);
        shot.Save(L"install-finished");
        ShootNotices(desktop, shot);
        ShootVerification(desktop, shot, verification);
        ShootInstalledVersions(shot, gamesRoot);
    }
    return shot.failures();
}

}  // namespace

int RunLibraryShots(const fs::path& folder) {
    ComApartment apartment(COINIT_APARTMENTTHREADED);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const fs::path gamesRoot = fs::path(temp) / L"talvoren-library-shots";
    const std::wstring before = ReadGamesStorage();
    WriteGamesStorage(gamesRoot.wstring());

    int failures = 1;
    {
        // The first refresh, started by opening the library, brings the pictures' games;
        // nothing comes from outside.
        ShotCatalogueFeed catalogue;
        FrameWorkers workers;
        workers.catalogue = catalogue.Fetch();
        ScriptedInstall install;
        workers.install = install.Work();
        ScriptedVerification verification;
        workers.verification = verification.Work();
        DesktopWindow desktop(GetModuleHandleW(nullptr), std::move(workers));
        if (!RegisterMainWindowClass(desktop.Instance()) || CreateMainWindow(desktop) == nullptr) {
            std::fprintf(stderr, "no main window\n");
        } else {
            RequestDarkTitleBar(desktop.Window());
            ShowWindow(desktop.Window(), SW_SHOWNORMAL);
            SetForegroundWindow(desktop.Window());
            desktop.OpenLibrary();
            Pump(1500);  // the refresh that opening starts ends at once
            Shooter shot(desktop, install, catalogue, folder);
            failures = Shoot(desktop, shot, gamesRoot, verification);
            DestroyWindow(desktop.Window());
            Pump(200);
        }
    }
    if (before.empty()) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, clientRegistryKey, gamesStorageValue);
    } else {
        WriteGamesStorage(before);
    }
    std::error_code ignored;
    fs::remove_all(gamesRoot, ignored);
    return failures == 0 ? 0 : 1;
}

}  // namespace talvoren
