// The library tells what its catalogue is: the real main window refreshing from the loopback
// HTTPS server, a server that refuses, the kept copy and its age, "Reintentar" by keyboard and
// by click, and the retries that find the server again by themselves.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/system_time.h"
#include "app/client_entry.h"
#include "app/desktop_window.h"
#include "common/text_encoding.h"
#include "common/unique_handle.h"
#include "support/https_test_server.h"
#include "support/library_games.h"
#include "support/main_window.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::WindowText;

constexpr std::uint64_t minute = 600000000;  // FILETIME ticks
constexpr char refused[] = R"([{"status":503,"times":0}])";

std::string Fixture(const wchar_t* name) {
    return testing::ReadFile(testing::BinaryDir().parent_path() / L"test-fixtures" /
                             L"catalogue" / name);
}

// A key as the message loop meets it: the window's own handling first, else the control's.
void Press(DesktopWindow& desktop, WPARAM key) {
    MSG message{GetFocus(), WM_KEYDOWN, key, 0};
    if (!HandleNavigationKey(desktop, message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    testing::PumpMessages();
}

// What the screen shows at a point of a control.
COLORREF ScreenPixel(HWND control, int x, int y) {
    POINT at{x, y};
    ClientToScreen(control, &at);
    const UniqueScreenDc screen(GetDC(nullptr));
    return GetPixel(screen.get(), at.x, at.y);
}

class CatalogueNoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.available());
        testing::SetGamesLocation(gamesRoot.path());
        site.Put("cat.txt", Fixture(L"good.txt"));
    }
    void TearDown() override { testing::CloseMainWindow(desktop); }

    // The library opened, and the refresh that opening starts ended.
    void Open() {
        ASSERT_TRUE(testing::OpenMainWindow(desktop));
        SetForegroundWindow(desktop.Window());
        desktop.OpenLibrary();
        ASSERT_EQ(desktop.CurrentFace(), Face::Library);
        WaitForRefresh();
    }
    void WaitForRefresh() {
        ASSERT_TRUE(testing::WaitUntil([&] { return !desktop.CatalogueRefreshing(); }));
        testing::PumpMessages();
    }
    CatalogueSource Source() const {
        const std::string path = site.Path("cat.txt");
        return CatalogueSource{L"localhost", 443, std::wstring(path.begin(), path.end())};
    }
    int ListCount() const { return static_cast<int>(SendMessageW(f.gameList, LB_GETCOUNT, 0, 0)); }
    std::wstring SelectedId() const {
        const auto row = static_cast<int>(SendMessageW(f.gameList, LB_GETCURSEL, 0, 0));
        return std::wstring(PackageAtLibraryPosition(desktop.Library().Entries(), row).id);
    }
    std::string Notice() const { return EncodeUtf8(WindowText(f.notice)); }

    testing::ScopedUserRegistry registry;
    testing::TempDir gamesRoot;
    testing::ServerSite site;
    testing::TempDir folder;
    const fs::path cache = folder / L"TALVOREN" / L"windows-games-catalog-v1.txt";
    DesktopWindow desktop{GetModuleHandleW(nullptr),
                          FrameWorkers{CatalogueFetchFrom(Source(), cache), {}}};
    const LibraryParts& f = desktop.Library().Parts();
};

TEST_F(CatalogueNoticeTest, ARefusedRefreshSaysSoAndReintentarByKeyboardBringsTheGames) {
    site.Script("cat.txt", refused);
    Open();
    EXPECT_EQ(ListCount(), 1) << "only the built-in game";
    ASSERT_TRUE(IsWindowVisible(f.notice));
    EXPECT_EQ(Notice(), "No se pudo actualizar el catálogo");
    ASSERT_TRUE(IsWindowVisible(f.retryLink));
    EXPECT_EQ(WindowText(f.retryLink), L"Reintentar");

    // In the Tab order after the tabs, its focus ring drawn.
    SetFocus(f.upcomingTab);
    Press(desktop, VK_TAB);
    ASSERT_EQ(GetFocus(), f.retryLink);
    RedrawWindow(f.retryLink, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    testing::PumpMessages();
    RECT link{};
    GetClientRect(f.retryLink, &link);
    EXPECT_EQ(ScreenPixel(f.retryLink, 1, link.bottom / 2), accentColour) << "the focus ring";

    // The server is back; Enter starts a refresh at once, not at the next timer tick.
    site.Script("cat.txt", "[]");
    const std::size_t asked = site.Requests("cat.txt").size();
    Press(desktop, VK_RETURN);
    EXPECT_TRUE(desktop.CatalogueRefreshing());
    WaitForRefresh();
    EXPECT_EQ(site.Requests("cat.txt").size(), asked + 1);
    EXPECT_EQ(ListCount(), 4);
    EXPECT_FALSE(IsWindowVisible(f.notice)) << "fresh: no notice";
    EXPECT_FALSE(IsWindowVisible(f.retryLink));
    EXPECT_EQ(GetFocus(), f.gameList) << "the focus went on with the link";
}

TEST_F(CatalogueNoticeTest, TheKeptCopyShowsItsAgeAndAClickedReintentarKeepsTheSelectedGame) {
    fs::create_directories(cache.parent_path());
    testing::WriteFile(cache, Fixture(L"good.txt"));
    testing::SetWriteTime(cache, SystemTimeTicks() - 3 * 60 * minute - 5 * minute);
    site.Script("cat.txt", refused);
    Open();
    ASSERT_EQ(ListCount(), 4) << "the kept copy's games";
    EXPECT_EQ(WindowText(f.notice), L"Catálogo de hace 3\u00A0h");
    EXPECT_TRUE(IsWindowVisible(f.retryLink));
    testing::SelectGame(desktop, 3);
    ASSERT_EQ(SelectedId(), L"prueba-3");

    // A new game comes first in the server's list: the selected game keeps its selection by
    // what it is, not by its row.
    site.Put("cat.txt", Fixture(L"more.txt"));
    site.Script("cat.txt", "[]");
    testing::Click(desktop, RetryCatalogueCommand);
    EXPECT_TRUE(desktop.CatalogueRefreshing());
    WaitForRefresh();
    EXPECT_EQ(ListCount(), 5);
    EXPECT_EQ(SelectedId(), L"prueba-3");
    EXPECT_EQ(SendMessageW(f.gameList, LB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(WindowText(f.gameTitleLabel), L"Prueba Tres");
    EXPECT_FALSE(IsWindowVisible(f.notice));
}

TEST_F(CatalogueNoticeTest, AFailedRefreshIsTriedAgainSoonUntilTheServerAnswers) {
    site.Script("cat.txt", refused);
    Open();
    ASSERT_EQ(Notice(), "No se pudo actualizar el catálogo");
    // Untouched, the library asks again well before its one-minute refresh would.
    ASSERT_TRUE(testing::WaitUntil([&] { return site.Requests("cat.txt").size() >= 2; },
                                   std::chrono::seconds(30)));
    WaitForRefresh();
    EXPECT_TRUE(IsWindowVisible(f.notice)) << "still refused";
    site.Script("cat.txt", "[]");
    ASSERT_TRUE(testing::WaitUntil([&] { return !IsWindowVisible(f.notice); },
                                   std::chrono::seconds(40)))
        << "the network came back and a retry found it";
    EXPECT_EQ(ListCount(), 4);
}

}  // namespace
}  // namespace talvoren
