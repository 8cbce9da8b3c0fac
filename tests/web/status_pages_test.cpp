// The web face's status pages, in a window of its own: texts, buttons, their places, focus,
// and the games button's label and place.
#include <gtest/gtest.h>

#include <windows.h>

#include "support/main_window.h"
#include "support/test_support.h"
#include "support/web_host_stub.h"
#include "ui/window_ids.h"
#include "web/web_face.h"

namespace talvoren {
namespace {

std::wstring opened;
void RecordOpened(HWND, const std::wstring& address) { opened = address; }

// The web face in a window of its own, 900 × 600.
class StatusPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        opened.clear();
        ASSERT_NE(host.frame(), nullptr);
        ASSERT_TRUE(face.Create(host.frame()));
        MoveWindow(face.Window(), 0, 0, w, h, TRUE);
        testing::PumpMessages();
    }
    Box Position(HWND control) const { return testing::PlacedIn(face.Window(), control); }
    const WebParts& f = face.Parts();

    static constexpr int w = 900;
    static constexpr int h = 600;
    testing::StubWebHost host{w, h, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))};
    WebFace face{host, GetModuleHandleW(nullptr), RecordOpened};
};

TEST_F(StatusPagesTest, EveryPageItsTextButtonsPlacesAndFocus) {
    struct Case {
        StatusPage page;
        const wchar_t* text;
        bool retry, runtime;
    };
    const Case cases[] = {
        {StatusPage::Connecting, L"Conectando con TALVOREN…", false, false},
        {StatusPage::StartFailure, L"No se pudo iniciar TALVOREN. Inténtalo de nuevo.", true, false},
        {StatusPage::RuntimeMissing, L"Instala Microsoft Edge WebView2 para abrir TALVOREN.", true,
         true},
        {StatusPage::OpenFailure, L"No se pudo abrir TALVOREN.", true, false},
        {StatusPage::ConnectionError, L"No se pudo conectar con TALVOREN. Comprueba tu conexión.",
         true, false},
        {StatusPage::Crashed, L"TALVOREN se cerró inesperadamente. Puedes volver a abrirlo.", true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::wstring(c.text));
        SetFocus(host.frame());
        face.ShowApplicationPage();
        face.ShowStatusPage(c.page);
        EXPECT_FALSE(f.webContentShown);
        EXPECT_EQ(testing::WindowText(f.statusText), c.text);
        EXPECT_TRUE(IsWindowVisible(f.statusText));
        EXPECT_EQ(IsWindowVisible(f.retryButton) != FALSE, c.retry);
        EXPECT_EQ(IsWindowVisible(f.getRuntimeButton) != FALSE, c.runtime);
        EXPECT_EQ(GetFocus(), c.retry ? f.retryButton : host.frame());
        EXPECT_EQ(testing::WindowText(f.gamesButton), L"Juegos offline");
        EXPECT_TRUE(IsWindowVisible(f.gamesButton));
        const Box status = Position(f.statusText);
        EXPECT_EQ(status.x, 20);
        EXPECT_EQ(status.y, h / 2 - 50);
        EXPECT_EQ(status.width, w - 40);
        // Centred alone, or as a pair with the runtime button.
        EXPECT_EQ(Position(f.retryButton).x, c.runtime ? w / 2 - 138 : w / 2 - 66);
        if (c.runtime) {
            EXPECT_EQ(Position(f.getRuntimeButton).x, w / 2 + 6);
        }
    }
}

TEST_F(StatusPagesTest, TheApplicationPageHidesTheStatusAndRelabelsTheGamesButton) {
    face.ShowStatusPage(StatusPage::ConnectionError);
    face.ShowApplicationPage();
    EXPECT_TRUE(f.webContentShown);
    for (HWND hidden : {f.statusText, f.retryButton, f.getRuntimeButton}) {
        EXPECT_FALSE(IsWindowVisible(hidden));
    }
    // "Juegos" fits the layout's own width.
    EXPECT_EQ(testing::WindowText(f.gamesButton), L"Juegos");
    const Box button = Position(f.gamesButton);
    EXPECT_EQ(button.x, w - 123 - 16);
    EXPECT_EQ(button.width, 123);
    face.ShowStatusPage(StatusPage::ConnectionError);
    EXPECT_EQ(testing::WindowText(f.gamesButton), L"Juegos offline");
}

TEST_F(StatusPagesTest, TheGamesButtonGoesInFullscreenAndDuringAGame) {
    for (const bool game : {false, true}) {
        host.fullscreen = !game;
        host.gameRunning = game;
        face.Layout();
        EXPECT_FALSE(IsWindowVisible(f.gamesButton));
        EXPECT_EQ(f.webViewBounds.bottom, h) << "the web view takes the whole face";
    }
    host.fullscreen = host.gameRunning = false;
    face.Layout();
    EXPECT_TRUE(IsWindowVisible(f.gamesButton));
    EXPECT_EQ(f.webViewBounds.bottom, h - 52);
    SendMessageW(face.Window(), WM_COMMAND, GamesButtonCommand,
                 reinterpret_cast<LPARAM>(f.gamesButton));
    EXPECT_EQ(host.libraryOpenings, 1);
}

TEST_F(StatusPagesTest, WithoutARuntimeTheFaceSaysSoAndOffersIt) {
    // No runtime is registered in the test prefix: the real loader finds none.
    face.StartBrowser();
    EXPECT_EQ(testing::WindowText(f.statusText),
              L"Instala Microsoft Edge WebView2 para abrir TALVOREN.");
    EXPECT_TRUE(IsWindowVisible(f.getRuntimeButton));
    EXPECT_EQ(GetFocus(), f.retryButton);
    EXPECT_FALSE(f.controller);
    SendMessageW(face.Window(), WM_COMMAND, GetRuntimeCommand, 0);
    EXPECT_EQ(opened, L"https://developer.microsoft.com/microsoft-edge/webview2/");
    // "Reintentar" starts over, and finds no runtime again.
    SetWindowTextW(f.statusText, L"");
    SendMessageW(face.Window(), WM_COMMAND, RetryCommand, 0);
    EXPECT_EQ(testing::WindowText(f.statusText),
              L"Instala Microsoft Edge WebView2 para abrir TALVOREN.");
}

}  // namespace
}  // namespace talvoren
