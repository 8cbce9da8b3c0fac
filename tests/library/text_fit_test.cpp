// Every text of every library page fits its control, at several DPIs, in the smallest window
// and maximised: measured here with each control's own font, as a player's eye would find a
// cut word or a clipped line.
#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>

#include "app/desktop_window.h"
#include "common/text_encoding.h"
#include "common/unique_handle.h"
#include "install/install_pipeline.h"
#include "library/library_texts.h"
#include "support/dialog_closer.h"
#include "support/library_games.h"
#include "support/main_window.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

using testing::Click;
using testing::SelectGame;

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
