// Every text of every library page fits its control, at several DPIs, in the smallest window
// and maximised: measured here with each control's own font, as a player's eye would find a
// cut word or a clipped line.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "common/system_time.h"
#include "app/desktop_window.h"
#include "common/text_encoding.h"
#include "common/unique_handle.h"
#include "install/install_pipeline.h"
#include "library/library_texts.h"
#include "library/verification_texts.h"
#include "support/dialog_closer.h"
#include "support/library_games.h"
#include "support/main_window.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using testing::Click;
using testing::SelectGame;

// A file of this length whose blocks are never written: a large game's data in an instant.
void WriteSparse(const std::filesystem::path& file, std::uint64_t length) {
    const UniqueKernelHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(handle);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    ASSERT_TRUE(SetFilePointerEx(handle.get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(handle.get()));
}

struct Measured {
    int width = 0;   // the widest line
    int height = 0;  // all lines
};

// As the control draws it: one line, or broken at spaces at `wrapAt`.
Measured MeasureIn(HFONT font, const std::wstring& text, int wrapAt) {
    const UniqueScreenDc screen(GetDC(nullptr));
    const UniqueMemoryDc dc(CreateCompatibleDC(screen.get()));
    const HGDIOBJ previous = SelectObject(dc.get(), font);
    RECT r{0, 0, wrapAt, 0};
    const UINT format = wrapAt > 0 ? DT_WORDBREAK | DT_EXPANDTABS : DT_SINGLELINE;
    DrawTextW(dc.get(), text.c_str(), -1, &r, format | DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc.get(), previous);
    return {r.right - r.left, r.bottom - r.top};
}

class TextFitTest : public testing::OpenLibraryTest {
protected:
    int S(int value) const { return MulDiv(value, static_cast<int>(dpi), 96); }

    // Every shown control of the face whose text does not fit, one line each.
    std::string Cut(const char* where) {
        std::ostringstream out;
        for (HWND control = GetWindow(desktop.Library().Window(), GW_CHILD); control != nullptr;
             control = GetWindow(control, GW_HWNDNEXT)) {
            if (!IsWindowVisible(control)) continue;
            const std::wstring text = testing::WindowText(control);
            if (text.empty()) continue;
            RECT r{};
            GetClientRect(control, &r);
            wchar_t name[32] = {};
            GetClassNameW(control, name, 32);
            const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
            const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
            const int id = GetDlgCtrlID(control);
            std::string problem;
            if (lstrcmpiW(name, L"Button") == 0) {
                const bool option = id >= FirstLanguageOptionCommand &&
                                    id < FirstLanguageOptionCommand + libraryLanguageOptions;
                if (option) {
                    // Drawn semibold when chosen, from past the radio circle to a margin.
                    const Measured m = MeasureIn(f.fonts[Semibold15Font].get(), text, 0);
                    if (m.width > r.right - S(36) - S(8)) problem = "option label";
                } else {
                    // Between the focus ring and the painter's padding on each side.
                    const Measured m = MeasureIn(font, text, 0);
                    if (m.width > r.right - 2 * S(3) - 2 * S(6)) problem = "button text";
                }
            } else if (lstrcmpiW(name, L"Static") == 0 && (style & SS_TYPEMASK) <= SS_RIGHT) {
                // Wrapped as the static wraps it: no word wider than the control, no line
                // below its bottom.
                const Measured m = MeasureIn(font, text, r.right);
                if (m.width > r.right) problem = "a word wider than the control";
                if (m.height > r.bottom) problem = "lines below the control's bottom";
            }
            if (!problem.empty()) {
                out << where << ": control " << id << " (" << problem << ") "
                    << EncodeUtf8(text) << " in " << r.right << "x" << r.bottom << "\n";
            }
        }
        return out.str();
    }

    // Each page the library has, checked where it stands.
    void CheckEveryPage(const char* size) {
        const std::string at = std::string(size) + " at " + std::to_string(dpi) + " DPI";
        SelectGame(desktop, 1);  // the long title, not installed
        EXPECT_EQ(Cut((at + ", library").c_str()), "");
        SelectGame(desktop, 2);  // installed
        EXPECT_EQ(Cut((at + ", installed game").c_str()), "");
        // Marked installed by hand, with no record: the longest of the check's findings.
        Click(desktop, VerifyFilesCommand);
        EXPECT_EQ(testing::WindowText(f.settingsHint), verifyUnavailableText);
        EXPECT_EQ(Cut((at + ", files not checkable").c_str()), "");
        Click(desktop, UpcomingTabCommand);
        EXPECT_EQ(Cut((at + ", upcoming").c_str()), "");
        Click(desktop, LibraryTabCommand);
        SelectGame(desktop, 0);
        Click(desktop, ControlsCommand);
        EXPECT_EQ(Cut((at + ", controls").c_str()), "");
        Click(desktop, PageCancelCommand);
        SelectGame(desktop, 1);
        Click(desktop, PrimaryActionCommand);
        ASSERT_EQ(f.libraryPage, LibraryPage::InstallConfirm);
        EXPECT_EQ(Cut((at + ", install page").c_str()), "");
        Click(desktop, PageCancelCommand);
        SelectGame(desktop, 2);
        Click(desktop, LanguageCommand);
        ASSERT_EQ(f.libraryPage, LibraryPage::Language);
        EXPECT_EQ(Cut((at + ", language page").c_str()), "");
        Click(desktop, PageCancelCommand);

        SelectGame(desktop, 1);
        scriptInstalls = true;
        InstallSelectedGame();
        scripted.Report(250);  // unpacking: the longest cancel text
        ASSERT_TRUE(testing::WaitUntil([&] {
            testing::PumpMessages();
            return f.installViewStage == 1;
        }));
        EXPECT_EQ(Cut((at + ", install running").c_str()), "");
        scripted.Report(InstallStatus::Cancelled);
        ASSERT_TRUE(testing::WaitUntil([&] {
            testing::PumpMessages();
            return !desktop.InstallRunning() && !f.installShown;
        }));
        CheckStoppedDownloads(at);
        CheckNotices(at);
    }

    // A paused download, then one stopped by a failure with the longest cause, which the
    // client tries again by itself (its countdown in the caption).
    void CheckStoppedDownloads(const std::string& at) {
        SelectGame(desktop, 1);
        InstallSelectedGame();
        scripted.Report(40);
        Click(desktop, PauseDownloadCommand);
        ASSERT_TRUE(testing::WaitUntil([&] {
            testing::PumpMessages();
            return f.installMode == InstallViewMode::Paused;
        }));
        EXPECT_EQ(Cut((at + ", download paused").c_str()), "");
        Click(desktop, PauseDownloadCommand);  // "Reanudar"
        scripted.Report(60);
        scripted.Fail(static_cast<int>(GameInstallFailure::DownloadFailed),
                      {DownloadProblem::NoConnection, 0});
        ASSERT_TRUE(testing::WaitUntil([&] {
            testing::PumpMessages();
            return f.installMode == InstallViewMode::Failed;
        }));
        EXPECT_EQ(Cut((at + ", download failed").c_str()), "");
        Click(desktop, CancelDownloadCommand);
        ASSERT_FALSE(f.installShown);
    }

    // The notice under the list's caption, each kind with a long text of its kind: its own
    // line or lines, clear of the list, within the list's panel.
    void CheckNotices(const std::string& at) {
        SelectGame(desktop, 0);
        const std::uint64_t twentyDays = 20ull * 24 * 3600 * 10000000;
        const struct {
            const char* what;
            CatalogueState state;
        } catalogueStates[] = {
            {"catalogue not updated", {CatalogueReach::Unreachable}},
            {"kept catalogue", {CatalogueReach::Cached, SystemTimeTicks() - twentyDays}},
        };
        for (const auto& row : catalogueStates) {
            Refresh(CatalogueRefresh{row.state});
            ASSERT_TRUE(IsWindowVisible(f.notice)) << row.what;
            ASSERT_TRUE(IsWindowVisible(f.retryLink)) << row.what;
            EXPECT_EQ(Cut((at + ", " + row.what).c_str()), "");
            ExpectNoticeClear(at + ", " + row.what);
        }
        Refresh(CatalogueRefresh{});
        ASSERT_FALSE(IsWindowVisible(f.notice));

        // A real uninstall of the installed game, made large.
        const GamePackage& installed = desktop.Library().Entries().at(1)->package;
        WriteSparse(testing::LibraryInstallDir(installed) / L"mundo.pak", 12500000000);
        SelectGame(desktop, 2);
        {
            testing::DialogCloser yes(libraryMessageCaption, IDYES);
            Click(desktop, UninstallCommand);
        }
        ASSERT_TRUE(testing::WaitUntil([&] { return IsWindowVisible(f.notice) != FALSE; },
                                       std::chrono::seconds(60)));
        EXPECT_EQ(testing::WindowText(f.notice), L"Se liberaron 12,5\u00A0GB");
        EXPECT_EQ(Cut((at + ", space freed").c_str()), "");
        ExpectNoticeClear(at + ", space freed");
        SendMessageW(desktop.Library().Window(), WM_TIMER, freedNoticeTimerId, 0);
        testing::MarkInstalled(installed);
        SelectGame(desktop, 2);
    }

    void Refresh(CatalogueRefresh refresh) {
        ASSERT_TRUE(testing::WaitUntil([&] { return !desktop.CatalogueRefreshing(); }));
        catalogue.Next(std::move(refresh));
        desktop.StartCatalogueRefresh();
        ASSERT_TRUE(testing::WaitUntil([&] { return !desktop.CatalogueRefreshing(); }));
        testing::PumpMessages();
    }

    void ExpectNoticeClear(const std::string& at) {
        const HWND face = desktop.Library().Window();
        const Box notice = testing::PlacedIn(face, f.notice);
        const Box list = testing::PlacedIn(face, f.gameList);
        const Box caption = testing::PlacedIn(face, f.libraryCaption);
        EXPECT_GE(notice.y, caption.bottom()) << at;
        EXPECT_LE(notice.bottom(), list.y) << at;
        EXPECT_LE(notice.right(), f.listPanelRect.right()) << at;
        if (IsWindowVisible(f.retryLink)) {
            const Box link = testing::PlacedIn(face, f.retryLink);
            EXPECT_LE(link.bottom(), list.y) << at;
            EXPECT_LE(link.right(), f.listPanelRect.right()) << at;
            EXPECT_GE(link.x, f.listPanelRect.x) << at;
            const bool sameLine = link.y < notice.bottom();
            if (sameLine) {
                EXPECT_GE(link.x, notice.right() - S(9)) << at << ": over the text";
            }
        }
    }

    UINT dpi = 96;
};

// Run by EveryPageFitsAtEachDpi in a child process started at the DPI it names.
TEST_F(TextFitTest, AtTheChildsDpi) {
    wchar_t expected[8] = {};
    if (GetEnvironmentVariableW(L"TALVOREN_TEST_EXPECT_DPI", expected, 8) == 0) {
        GTEST_SKIP() << "runs only as the child of EveryPageFitsAtEachDpi";
    }
    dpi = desktop.WindowDpi();
    ASSERT_EQ(dpi, static_cast<UINT>(_wtoi(expected)));
    DeliverCatalogue(testing::MakeCatalogue(
        {{L"largo", L"Skyline Rush IV: Edición Definitiva del Aniversario",
          {L"es-419", L"es-ES", L"en-US", L"fr-FR", L"de-DE", L"it-IT", L"pt-BR", L"ja-JP"}},
         {L"instalado", L"Bosque Umbrío", {L"es-419", L"en-US"}}}));
    testing::MarkInstalled(desktop.Library().Entries().at(1)->package);

    // The smallest window the library allows, then maximised.
    SetWindowPos(desktop.Window(), nullptr, 0, 0, 1, 1, SWP_NOZORDER | SWP_NOMOVE);
    testing::PumpMessages();
    CheckEveryPage("smallest");
    ShowWindow(desktop.Window(), SW_MAXIMIZE);
    testing::PumpMessages();
    CheckEveryPage("maximised");
}

TEST(TextFitDpi, EveryPageFitsAtEachDpi) {
    for (const UINT dpi : {96u, 120u, 144u, 192u}) {
        EXPECT_EQ(testing::RunThisProgramAtDpi(dpi, L"TextFitTest.AtTheChildsDpi"), 0) << dpi;
    }
}

}  // namespace
}  // namespace talvoren
