// Installs started from the library, in the real main window with real packages from the
// loopback HTTPS server: the progress view at every status, the cancel button, and the end
// shown once.
#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/desktop_window.h"
#include "common/text_encoding.h"
#include "install/install_layout.h"
#include "install/install_pipeline.h"
#include "launch/game_settings.h"
#include "library/library_texts.h"
#include "support/dialog_closer.h"
#include "support/https_test_server.h"
#include "support/library_games.h"
#include "support/main_window.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::Click;
using testing::IsEnabled;
using testing::IsShown;
using testing::WindowText;

// What the window showed right after it handled one install status.
struct ViewSample {
    // The status number as the message carried it: a percentage, a later stage or an end.
    int status = 0;
    std::wstring gameStatus, caption, detail, percent, cancelText;
    bool cancelEnabled = false;
    int barPercent = 0;
    bool progressShown = false;
    // Read from the game's saved settings and not from a control, so it tells when the choice was
    // really stored.
    bool languageSaved = false;
};

class LibraryInstallTest : public testing::OpenLibraryTest {
protected:
    // Entry 0 is the game at list row 1, because the built-in game holds row 0. It needs a
    // delivered catalogue: `at` throws on an empty one.
    const GamePackage& Game() const { return desktop.Library().Entries().at(0)->package; }

    // Lists the entry, selects it and confirms its install page with the second language.
    void StartFromConfirmation(std::unique_ptr<CatalogueEntry> entry) {
        // The entry's ownership passes through the list to the library, so tests reach the package
        // through Game() from here on.
        CatalogueList list;
        list.push_back(std::move(entry));
        DeliverCatalogue(std::move(list));
        testing::SelectGame(desktop, 1);
        Click(desktop, PrimaryActionCommand);
        // A failed ASSERT here leaves only this helper, not the test that called it; the clicks
        // below are then skipped.
        ASSERT_EQ(desktop.Library().Parts().libraryPage, LibraryPage::InstallConfirm);
        // The option commands are consecutive, so +1 is the second language, the en-US that
        // Sample() looks for.
        Click(desktop, FirstLanguageOptionCommand + 1);
        Click(desktop, ConfirmPageCommand);
    }

    // Must run on the window's thread right after a status was handled, before another message can
    // change the controls.
    ViewSample Sample(int status) const {
        return {status,
                WindowText(f.gameStatusLabel),
                WindowText(f.downloadCaption),
                WindowText(f.downloadDetail),
                WindowText(f.progressPercent),
                WindowText(f.cancelDownloadButton),
                IsEnabled(f.cancelDownloadButton),
                f.installViewPercent,
                IsShown(f.progressBar),
                ReadGameLanguage(Game(), testing::LibraryInstallDir(Game())) == L"en-US"};
    }

    // Runs the message loop until the install has ended, sampling the view after each status;
    // `onStatus` may act between statuses (a click on cancel).
    std::vector<ViewSample> RunInstall(const std::function<void(int)>& onStatus = {}) {
        std::vector<ViewSample> samples;
        // One minute for the whole install. The loop also ends at the deadline, so callers check
        // the last sample or the window's state to know that the install really finished.
        const auto deadline = GetTickCount64() + 60000;
        while (desktop.Library().Parts().installShown && GetTickCount64() < deadline) {
            MSG message{};
            if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                // Sleeps until a message arrives, but 50 ms at most, so that the loop's deadline
                // is still checked when the worker goes silent.
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
            // Checked after the dispatch, when the window has already applied the status. A status
            // dispatched by a nested loop, such as that of a message box, passes outside this one
            // and leaves no sample.
            if (message.hwnd == desktop.Window() && message.message == WM_INSTALL_STATUS) {
                const int status = static_cast<int>(message.lParam);
                // Sampled before the callback runs: a click made for status 3 shows in the next
                // sample, not in that of status 3.
                samples.push_back(Sample(status));
                if (onStatus) onStatus(status);
            }
        }
        return samples;
    }

    testing::ServerSite site;
};

TEST_F(LibraryInstallTest, InstallFromTheConfirmationPageShowsEveryStageAndEndsReadyToPlay) {
    std::vector<ViewSample> samples;
    std::vector<testing::DialogCloser::Seen> seen;
    {
        // Watching starts before the confirmation and ends after the last status, so a box at any
        // point of the install would be recorded.
        testing::DialogCloser closer;
        StartFromConfirmation(testing::ServedEntry(site, "plain-game.zip", L"prueba",
                                                   L"Juego de Prueba", L"bin/game.exe"));
        // Status 0 was shown before the worker's first message.
        EXPECT_TRUE(f.installShown);
        // The confirmation page is already gone although no worker message has been handled yet:
        // the click alone switches the view.
        EXPECT_EQ(f.libraryPage, LibraryPage::Library);
        EXPECT_EQ(WindowText(f.progressPercent), L"0%");
        EXPECT_EQ(WindowText(f.cancelDownloadButton), L"Cancelar descarga");
        EXPECT_EQ(GetFocus(), f.progressBar) << "a control from which no key undoes the confirmation";
        for (HWND hidden : {f.primaryButton, f.settingsCaption, f.locationButton}) {
            EXPECT_FALSE(IsShown(hidden));
        }
        for (HWND disabled : {f.gameList, f.libraryTab, f.upcomingTab, f.backButton}) {
            EXPECT_FALSE(IsEnabled(disabled));
        }
        // The command is sent directly, as a disabled button would not send it, to show that the
        // window itself refuses it and not just the button.
        Click(desktop, ReturnToWebCommand);
        EXPECT_EQ(desktop.CurrentFace(), Face::Library) << "no way back to the web face during the install";
        samples = RunInstall();
        seen = closer.seen();
    }
    ASSERT_FALSE(samples.empty());
    EXPECT_TRUE(samples.front().languageSaved) << "the language is saved before the download";
    // Download percentages, 100, unpack percentages from 101, 300, then the end.
    std::vector<int> order;
    // Turns the statuses into stages and keeps one of each run: 5, 40, 100, 101, 180, 300 become
    // 0, 1, 2, 300. The number of percentages received depends on timing, the order of the stages
    // does not.
    for (const ViewSample& s : samples) {
        // Installed is compared by name so that it keeps its own value and is not taken for an
        // unpack percentage.
        const int kind = s.status < 100    ? 0
                         : s.status == 100 ? 1
                         : s.status < 300 && s.status != InstallStatus::Installed ? 2
                                                                                  : s.status;
        if (order.empty() || order.back() != kind) order.push_back(kind);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 300, InstallStatus::Installed}));
    for (const ViewSample& s : samples) {
        SCOPED_TRACE(s.status);
        const std::optional<InstallViewTexts> expected = InstallViewFor(s.status);
        // A status without view texts is an end: by then the progress controls are hidden and the
        // checks below would not apply.
        if (!expected) continue;
        EXPECT_TRUE(s.progressShown);
        EXPECT_EQ(s.gameStatus, expected->gameStatus);
        EXPECT_EQ(s.caption, expected->caption);
        EXPECT_EQ(s.detail, expected->detail);
        // The label and the bar are both held against the same overall percentage, so they can't
        // drift apart.
        EXPECT_EQ(s.percent, std::to_wstring(OverallInstallPercent(s.status)) + L"%");
        EXPECT_EQ(s.barPercent, OverallInstallPercent(s.status));
        // Stage 0 is the download; from the next stage on the button speaks of the installation.
        EXPECT_EQ(s.cancelText, expected->stage == 0 ? L"Cancelar descarga" : L"Cancelar instalación");
        EXPECT_TRUE(s.cancelEnabled);
    }
    // Status 100 closes the download and gets a view of its own while the package is verified.
    const auto checked = std::find_if(samples.begin(), samples.end(),
                                      [](const ViewSample& s) { return s.status == 100; });
    // Guards the two reads through the iterator that follow.
    ASSERT_NE(checked, samples.end()) << "the check of the download was shown";
    EXPECT_EQ(checked->caption, L"Verificando descarga");
    EXPECT_EQ(checked->percent, L"50%") << "the download is half of the whole install";
    // One bar for the whole install: it never goes back from one stage to the next.
    for (std::size_t n = 1; n + 1 < samples.size(); ++n) {
        EXPECT_GE(samples[n].barPercent, samples[n - 1].barPercent) << samples[n].status;
    }
    // The last but one sample is the final stage still on screen, just before the end closes the
    // view.
    EXPECT_EQ(samples[samples.size() - 2].caption, L"Finalizando instalación");

    // The end: worker joined, install forgotten, the game ready to play, nothing started.
    EXPECT_FALSE(desktop.InstallRunning());
    EXPECT_EQ(desktop.InstallPackageShown(), nullptr);
    // The streamed text is evaluated only when the check fails, so `front()` is not called on an
    // empty vector.
    EXPECT_TRUE(seen.empty()) << seen.front().texts;
    EXPECT_FALSE(desktop.IsSessionActive());
    // Asks the disk, while the lines around it ask the window: both must agree that the game is
    // there.
    EXPECT_TRUE(IsInstalled(Game(), testing::LibraryInstallDir(Game())));
    EXPECT_EQ(WindowText(f.primaryButton), L"Jugar");
    EXPECT_EQ(WindowText(f.gameStatusLabel), L"Instalado en este equipo");
    EXPECT_EQ(WindowText(f.settingsHint), LanguageDisplayName(L"en-US"));
    EXPECT_TRUE(IsShown(f.primaryButton));
    EXPECT_FALSE(IsShown(f.progressBar));
    EXPECT_TRUE(IsEnabled(f.gameList));
    EXPECT_EQ(GetFocus(), f.primaryButton);
}

// A download failure keeps the progress view open and writes the reason in it. The view closes
// only when the player leaves it.
TEST_F(LibraryInstallTest, AFailedDownloadIsToldInThePanelNotInABox) {
    auto entry = testing::ServedEntry(site, "plain-game.zip", L"prueba", L"Juego de Prueba",
                                      L"bin/game.exe");
    site.Script("plain-game.zip", R"([{"status":404,"times":0}])");
    std::vector<testing::DialogCloser::Seen> seen;
    {
        testing::DialogCloser closer(libraryMessageCaption);
        StartFromConfirmation(std::move(entry));
        // Waits for the mode and not for the view to close, because a failed download leaves the
        // view shown.
        ASSERT_TRUE(testing::WaitUntil([&] { return f.installMode == InstallViewMode::Failed; },
                                       std::chrono::seconds(30)));
        EXPECT_EQ(f.installStatus, static_cast<int>(GameInstallFailure::DownloadFailed));
        // The detail joins two texts: the general sentence for this failure, and then the
        // particular cause, here the server's 404.
        const std::wstring detail = WindowText(f.downloadDetail);
        EXPECT_TRUE(detail.starts_with(L"No se pudo completar o verificar la descarga. Inténtalo "
                                       L"nuevamente."));
        EXPECT_NE(detail.find(L"El servidor de descargas respondió con un error (404)."),
                  std::wstring::npos)
            << "and what happened";
        EXPECT_FALSE(desktop.InstallRunning());
        // The player leaves it: the view goes, with nothing more to say.
        Click(desktop, CancelDownloadCommand);
        // Lets posted messages run before the closer is read, so a box that came late would still
        // be counted.
        testing::PumpMessages();
        seen = closer.seen();
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(f.installShown);
    EXPECT_EQ(WindowText(desktop.Library().Parts().primaryButton), L"Instalar");
    EXPECT_EQ(GetFocus(), desktop.Library().Parts().primaryButton);
    // Leaving the failed view must also free the window for other dialogs and commands.
    EXPECT_FALSE(desktop.ModalBusy());
}

// No download takes place here. A scripted worker reports one final status per round, which
// reaches ends that would be hard to provoke with a real package.
TEST_F(LibraryInstallTest, EveryFinalStatusEndsTheViewAndOnlyFailuresSpeak) {
    DeliverCatalogue(testing::MakeCatalogue({{L"uno", L"Juego Uno"}}));
    struct Case {
        int status;
        // Searched for anywhere in the box's texts, so it need not be the first text of the
        // dialog.
        const wchar_t* messageStart;  // null: no message
    };
    // The last three rows end in silence: an install that worked, one that the player cancelled,
    // and -4.
    const Case cases[] = {
        {-1, L"No se pudo preparar la instalación."},
        {-5, L"No hay suficiente espacio en la unidad seleccionada."},
        {-6, L"No se pudo acceder a la carpeta de instalación."},
        {-8, L"No se pudo desempaquetar el juego."},
        {-9, L"No se pudo finalizar la instalación."},
        {-10, L"Ya hay una instalación abierta para este juego"},
        {InstallStatus::Installed, nullptr},
        {InstallStatus::Cancelled, nullptr},
        {-4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::vector<testing::DialogCloser::Seen> seen;
        {
            // A new closer for each row keeps the count of boxes to that row alone.
            testing::DialogCloser closer(libraryMessageCaption);
            // Set before the install starts, so that the status comes from `scripted` and not from
            // a real worker.
            scriptInstalls = true;
            InstallSelectedGame();
            ASSERT_TRUE(IsShown(f.progressBar));
            scripted.Report(c.status);  // the worker's end, as it posts it
            // The wait runs the message loop, which is what handles the reported status.
            // InstallRunning turns false only when the window has dealt with the end.
            ASSERT_TRUE(testing::WaitUntil([&] { return !desktop.InstallRunning(); }));
            seen = closer.seen();
        }
        EXPECT_FALSE(f.installShown);
        EXPECT_TRUE(IsShown(f.primaryButton));
        EXPECT_FALSE(IsShown(f.progressBar));
        if (c.messageStart == nullptr) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        // Exactly one box for each failure; the ASSERT also protects the `seen[0]` below.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_NE(seen[0].texts.find(c.messageStart), std::wstring::npos) << seen[0].texts;
    }
}

// Cancelling only asks the worker to stop. Until its end arrives, progress may still come in, and
// none of it may restore the button's text or enable it again.
TEST_F(LibraryInstallTest, CancelKeepsTheButtonDisabledUntilTheWorkerEnds) {
    auto entry = testing::ServedEntry(site, "large-game.zip", L"grande", L"Juego Grande",
                                      L"bin/game.exe");
    // About 64 MiB in 1 MiB pieces every 100 ms: seconds of download to cancel in.
    site.Script("large-game.zip", R"([{"trickle_bytes":1048576,"trickle_ms":100}])");
    bool clicked = false;
    std::vector<ViewSample> samples;
    std::vector<testing::DialogCloser::Seen> seen;
    {
        // The cancel's question, answered yes.
        testing::DialogCloser closer(libraryMessageCaption, IDYES);
        StartFromConfirmation(std::move(entry));
        samples = RunInstall([&](int status) {
            // Clicks once, at the first percentage from 3 to 99: the download is then surely under
            // way and not yet complete.
            if (clicked || status < 3 || status > 99) return;
            clicked = true;
            Click(desktop, CancelDownloadCommand);
            // The question is asked and answered inside Click, so the button has already changed
            // when it returns.
            EXPECT_EQ(WindowText(desktop.Library().Parts().cancelDownloadButton), L"Cancelando…");
            EXPECT_FALSE(IsEnabled(desktop.Library().Parts().cancelDownloadButton));
        });
        seen = closer.seen();
    }
    // Without a click the checks below would prove nothing. It also means that there is at least
    // one sample for `back()`.
    ASSERT_TRUE(clicked);
    bool afterClick = false;
    // Finds the moment of the click again with the callback's own range. The flag is set after the
    // check, because the clicked sample was taken before the click: with 1, 3, 4, the first one
    // checked is 4.
    for (const ViewSample& s : samples) {
        if (afterClick && IsInstallProgressStatus(s.status)) {
            EXPECT_EQ(s.cancelText, L"Cancelando…") << s.status;
            EXPECT_FALSE(s.cancelEnabled) << s.status;
        }
        afterClick = afterClick || (s.status >= 3 && s.status <= 99);
    }
    EXPECT_EQ(samples.back().status, InstallStatus::Cancelled);
    ASSERT_EQ(seen.size(), 1u) << "the question only: a cancel's end says nothing";
    EXPECT_NE(seen[0].texts.find(L"¿Cancelar la descarga? Tu progreso se conserva."),
              std::wstring::npos);
    EXPECT_FALSE(desktop.InstallRunning());
    EXPECT_EQ(WindowText(desktop.Library().Parts().primaryButton), L"Instalar");
    // Stopping a download part way must not leave a game that counts as installed.
    EXPECT_FALSE(IsInstalled(Game(), testing::LibraryInstallDir(Game())));
}

// The time left needs about 3 s of samples before the speed is steady, and 64 pieces at 100 ms
// last about 6,4 s, so there is room for it to appear.
TEST_F(LibraryInstallTest, TheDownloadShowsItsBytesSpeedAndTimeLeft) {
    auto entry = testing::ServedEntry(site, "large-game.zip", L"grande", L"Juego Grande",
                                      L"bin/game.exe");
    // About 64 MiB in 1 MiB pieces every 100 ms: several seconds of a steady download.
    site.Script("large-game.zip", R"([{"trickle_bytes":1048576,"trickle_ms":100}])");
    std::vector<std::wstring> details;
    bool cancelled = false;
    {
        testing::DialogCloser yes(libraryMessageCaption, IDYES);
        StartFromConfirmation(std::move(entry));
        RunInstall([&](int status) {
            // Only download percentages show bytes and speed. After the cancel nothing more is
            // collected, so the button is clicked once.
            if (status < 0 || status > 99 || cancelled) return;
            details.push_back(WindowText(desktop.Library().Parts().downloadDetail));
            if (details.back().find(L"quedan") != std::wstring::npos) {
                cancelled = true;  // seen all of it: no need to wait for the rest
                Click(desktop, CancelDownloadCommand);
            }
        });
    }
    ASSERT_FALSE(details.empty());
    // Searches all the lines collected, since the first ones have no speed or time left yet.
    const auto anyHas = [&](const wchar_t* piece) {
        return std::any_of(details.begin(), details.end(), [piece](const std::wstring& d) {
            return d.find(piece) != std::wstring::npos;
        });
    };
    // The no-break space before the unit is part of the search, so an ordinary space there would
    // fail. "B/s" below matches both KB/s and MB/s.
    EXPECT_TRUE(anyHas(L"\u00A0MB de ")) << "bytes done of the package's size";
    EXPECT_TRUE(anyHas(L"B/s")) << "the speed";
    EXPECT_TRUE(anyHas(L"quedan")) << "the time left, once the speed is steady";
    EXPECT_TRUE(cancelled);
}

// Runs the window until `done` holds; false when it did not within the time.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return testing::WaitUntil(done, limit);
}

std::uint64_t FileSize(const fs::path& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    // A missing file counts as 0 bytes, which lets the tests poll for the partial package before
    // the worker has created it.
    return error ? 0 : size;
}

// The first byte a request asked for: "bytes=123-" is 123; none is 0.
std::uint64_t RangeStart(const std::string& range) {
    if (!range.starts_with("bytes=")) return 0;
    // `stoull` stops at the dash, so only the start of the range is read. A request without a
    // range starts from byte 0, as a download from scratch does.
    return std::stoull(range.substr(6));
}

// Follows the bytes through a pause: the size of the partial file once stopped must be the offset
// of the first request after resuming.
TEST_F(LibraryInstallTest, APausedDownloadKeepsItsBytesAndResumesFromThem) {
    auto entry = testing::ServedEntry(site, "large-game.zip", L"grande", L"Juego Grande",
                                      L"bin/game.exe");
    site.Script("large-game.zip", R"([{"trickle_bytes":1048576,"trickle_ms":100,"times":0}])");
    StartFromConfirmation(std::move(entry));
    // Taken after the start, because Game() needs the catalogue that StartFromConfirmation
    // delivers.
    const fs::path partial = PartialPackagePath(testing::LibraryInstallDir(Game()));
    EXPECT_TRUE(IsShown(f.pauseButton));
    EXPECT_EQ(WindowText(f.pauseButton), L"Pausar");
    // Waits for 3 MiB on disk, 3145728 bytes, so the pause has something to keep and a restart
    // from 0 could not pass for a resume.
    ASSERT_TRUE(RunUntil([&] { return FileSize(partial) >= 3 * 1048576; }, std::chrono::seconds(30)));

    Click(desktop, PauseDownloadCommand);
    // The click only asks for the pause; the mode changes when the worker has stopped, which the
    // next line checks.
    ASSERT_TRUE(RunUntil([&] { return f.installMode == InstallViewMode::Paused; },
                         std::chrono::seconds(20)));
    EXPECT_FALSE(desktop.InstallRunning());
    EXPECT_TRUE(f.installShown) << "the view stays, stopped";
    EXPECT_EQ(WindowText(f.pauseButton), L"Reanudar");
    EXPECT_TRUE(IsEnabled(f.pauseButton));
    EXPECT_EQ(GetFocus(), f.pauseButton);
    EXPECT_EQ(WindowText(f.downloadCaption), L"Descarga en pausa");
    EXPECT_NE(WindowText(f.downloadDetail).find(L" descargados"), std::wstring::npos)
        << EncodeUtf8(WindowText(f.downloadDetail));
    EXPECT_EQ(WindowText(f.cancelDownloadButton), L"Cancelar descarga");
    // A paused install still holds the library: the list and the ways out stay disabled as while
    // it runs.
    for (HWND still : {f.gameList, f.libraryTab, f.backButton}) EXPECT_FALSE(IsEnabled(still));
    // Read once the worker has ended, so this is the final size and can be compared with the later
    // request.
    const std::uint64_t kept = FileSize(partial);
    EXPECT_GE(kept, 3u * 1048576) << "the bytes stay on disk";
    // Paused means stopped: nothing more comes.
    Sleep(400);
    testing::PumpMessages();
    // The 400 ms wait is time for about four more pieces of 1 MiB, so a worker still reading would
    // have made the file grow.
    EXPECT_EQ(FileSize(partial), kept);

    // Takes away the slow script, so the rest of the package comes at full speed.
    site.Script("large-game.zip", "[]");
    // Counted before the click: index `before` is then the first request that the resumed download
    // makes.
    const std::size_t before = site.Requests("large-game.zip").size();
    // The same command pauses, resumes and retries; what it does depends on the mode the view is
    // in.
    Click(desktop, PauseDownloadCommand);
    EXPECT_TRUE(desktop.InstallRunning());
    EXPECT_EQ(f.installMode, InstallViewMode::Running);
    EXPECT_EQ(WindowText(f.pauseButton), L"Pausar");
    EXPECT_NE(GetFocus(), f.pauseButton) << "a second Enter must not pause it again";
    ASSERT_TRUE(RunUntil([&] { return !f.installShown; }, std::chrono::seconds(60)));
    EXPECT_TRUE(IsInstalled(Game(), testing::LibraryInstallDir(Game())));
    const std::vector<testing::ServerRequest> requests = site.Requests("large-game.zip");
    // Guards the index below, which would be out of range if resuming had sent no request.
    ASSERT_GT(requests.size(), before);
    EXPECT_EQ(RangeStart(requests[before].range), kept) << "resumed where the pause left it";
}

// Here nobody clicks: after a lost connection the view counts down and starts the download again,
// from the bytes already on disk.
TEST_F(LibraryInstallTest, ALostConnectionIsTriedAgainByItselfFromWhereItStopped) {
    auto entry = testing::ServedEntry(site, "large-game.zip", L"grande", L"Juego Grande",
                                      L"bin/game.exe");
    // Every attempt of the first download loses its connection after 1 MiB more.
    site.Script("large-game.zip", R"([{"drop_after":1048576,"times":4}])");
    std::vector<testing::DialogCloser::Seen> seen;
    {
        testing::DialogCloser closer;
        StartFromConfirmation(std::move(entry));
        // The first download gives up after its attempts are spent; the failed mode is what shows
        // the countdown and the retry button.
        ASSERT_TRUE(RunUntil([&] { return f.installMode == InstallViewMode::Failed; },
                             std::chrono::seconds(30)));
        EXPECT_TRUE(f.installShown);
        EXPECT_EQ(WindowText(f.pauseButton), L"Reintentar");
        EXPECT_EQ(GetFocus(), f.pauseButton);
        const std::wstring detail = WindowText(f.downloadDetail);
        EXPECT_TRUE(detail.starts_with(L"No se pudo completar o verificar la descarga."));
        EXPECT_NE(detail.find(L"Se perdió la conexión durante la descarga. Tu progreso se conserva."),
                  std::wstring::npos);
        EXPECT_NE(WindowText(f.downloadCaption).find(L"nuevo intento en"), std::wstring::npos)
            << "it says that it waits";
        // The size and the request count are both taken before the next wait, while the view is
        // still counting down, so they describe the state before the automatic retry.
        const std::uint64_t kept =
            FileSize(PartialPackagePath(testing::LibraryInstallDir(Game())));
        // Four attempts with 1 MiB each make at least 4194304 bytes, which holds only if each
        // attempt went on from the one before.
        EXPECT_GE(kept, 4u * 1048576);
        const std::size_t before = site.Requests("large-game.zip").size();
        // The server is back (its script is used up): the client goes on by itself.
        ASSERT_TRUE(RunUntil([&] { return f.installMode == InstallViewMode::Running; },
                             std::chrono::seconds(15)));
        ASSERT_TRUE(RunUntil([&] { return !f.installShown; }, std::chrono::seconds(60)));
        const std::vector<testing::ServerRequest> requests = site.Requests("large-game.zip");
        // Proves that the retry asked the server again, and makes the index below valid.
        ASSERT_GT(requests.size(), before);
        EXPECT_EQ(RangeStart(requests[before].range), kept);
        seen = closer.seen();
    }
    EXPECT_TRUE(seen.empty()) << "no box: the panel said it";
    EXPECT_TRUE(IsInstalled(Game(), testing::LibraryInstallDir(Game())));
}

// Unlike a lost connection, an error answered by the server starts no countdown: the download
// waits for the player to ask.
TEST_F(LibraryInstallTest, AServerErrorOffersRetryWithoutTryingByItself) {
    auto entry = testing::ServedEntry(site, "plain-game.zip", L"prueba", L"Juego de Prueba",
                                      L"bin/game.exe");
    site.Script("plain-game.zip", R"([{"status":404,"times":0}])");
    StartFromConfirmation(std::move(entry));
    ASSERT_TRUE(RunUntil([&] { return f.installMode == InstallViewMode::Failed; },
                         std::chrono::seconds(30)));
    EXPECT_NE(WindowText(f.downloadDetail).find(L"(404)"), std::wstring::npos);
    EXPECT_EQ(WindowText(f.downloadCaption), L"Descarga detenida") << "no countdown";
    // Zero means that no retry is planned.
    EXPECT_EQ(f.retryAtMs, 0u);
    // The server must answer normally before the click, because the retry sends its request at
    // once.
    site.Script("plain-game.zip", "[]");
    Click(desktop, PauseDownloadCommand);  // "Reintentar"
    ASSERT_TRUE(RunUntil([&] { return !f.installShown; }, std::chrono::seconds(60)));
    EXPECT_TRUE(IsInstalled(Game(), testing::LibraryInstallDir(Game())));
}

// With the worker already gone there is nothing to interrupt, so cancelling takes effect within
// the click, without the question that a running download asks.
TEST_F(LibraryInstallTest, CancellingAStoppedDownloadClosesTheViewAndKeepsTheBytes) {
    auto entry = testing::ServedEntry(site, "large-game.zip", L"grande", L"Juego Grande",
                                      L"bin/game.exe");
    site.Script("large-game.zip", R"([{"trickle_bytes":1048576,"trickle_ms":100,"times":0}])");
    StartFromConfirmation(std::move(entry));
    const fs::path partial = PartialPackagePath(testing::LibraryInstallDir(Game()));
    ASSERT_TRUE(RunUntil([&] { return FileSize(partial) >= 2 * 1048576; }, std::chrono::seconds(30)));
    Click(desktop, PauseDownloadCommand);
    // The pause must be complete first: a click on cancel while the worker still runs would take
    // the path with the question.
    ASSERT_TRUE(RunUntil([&] { return f.installMode == InstallViewMode::Paused; },
                         std::chrono::seconds(20)));
    // Nothing runs: no question, the view goes and the list is the player's again.
    testing::DialogCloser closer;
    Click(desktop, CancelDownloadCommand);
    // Read right after the click, with no wait: the view below is expected to be closed by then
    // too.
    EXPECT_TRUE(closer.seen().empty());
    EXPECT_FALSE(f.installShown);
    EXPECT_TRUE(IsShown(f.primaryButton));
    EXPECT_TRUE(IsEnabled(f.gameList));
    EXPECT_FALSE(IsShown(f.pauseButton));
    // Cancelling closes the view but does not delete the partial package, so at least the 2 MiB
    // waited for above are still there.
    EXPECT_GE(FileSize(partial), 2u * 1048576) << "kept for the next install";
}

}  // namespace
}  // namespace talvoren
