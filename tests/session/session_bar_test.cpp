// The session bar's decisions without a window: the one language of a session's texts, and
// where the bar's controls go for texts of given widths at a DPI.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "session/session_bar_layout.h"
#include "session/session_texts.h"

namespace talvoren {
namespace {

// Gives a failed comparison a readable word instead of a raw enum value. Any value other than
// English comes out as "Spanish", so a third language would have to be added here before a test
// could tell the two apart.
const char* Name(SessionLanguage language) {
    return language == SessionLanguage::English ? "English" : "Spanish";
}

TEST(SessionLanguage, EnglishOnlyForAnEnglishPlayerWhenEveryTextHasATwin) {
    struct Case {
        bool playerSpanish;
        bool everyTextHasTwin;
        SessionLanguage expected;
    };
    // The rows are the whole truth table of the two flags. English needs both an English-speaking
    // player and a twin for every text; the second row shows that a missing twin alone turns an
    // English player's session Spanish.
    const Case cases[] = {
        {false, true, SessionLanguage::English},
        {false, false, SessionLanguage::Spanish},
        {true, true, SessionLanguage::Spanish},
        {true, false, SessionLanguage::Spanish},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Name(SessionLanguageFor(c.playerSpanish, c.everyTextHasTwin)), Name(c.expected))
            << "player Spanish " << c.playerSpanish << ", every text has a twin "
            << c.everyTextHasTwin;
    }
}

// Every text one session's frame can show, from one SessionTexts value.
struct FrameTexts {
    // The views do not own their characters. In the expected values they point at string literals,
    // which live as long as the program, so a FrameTexts can be copied and partly changed, as the
    // test below does, without leaving a dangling text.
    std::wstring_view stop, fullscreen, exitFullscreen, settings;
    std::wstring opening, ready, closing;
    std::wstring_view saved, notSaved, didNotLoad;
};

FrameTexts AllTexts(const SessionTexts& texts, bool flagship, std::wstring_view title) {
    // The braces fill FrameTexts by position, so this order has to follow the member order; two
    // swapped entries of the same type would still compile.
    return {texts.StopButton(),
            texts.FullscreenButton(false),
            texts.FullscreenButton(true),
            texts.SettingsButton(),
            texts.Loading(SessionPhase::Opening, title),
            texts.ReadyStatus(flagship, title),
            std::wstring(texts.ClosingStatus()),
            texts.SettingsSaved(),
            texts.SettingsNotSaved(),
            texts.DidNotFinishLoading()};
}

TEST(SessionLanguage, EachSessionsFrameSpeaksOneLanguageThroughout) {
    const FrameTexts spanishPlain = {
        L"Detener y volver a Juegos", L"Pantalla completa", L"Salir de pantalla completa",
        L"Ratón…", L"Abriendo Prueba…", L"TALVOREN · Prueba",
        L"TALVOREN · Cerrando el juego…",
        L"TALVOREN · Ajustes guardados para el próximo inicio",
        L"No se pudieron guardar los ajustes.",
        L"El juego no terminó de cargar. Puedes volver a abrirlo desde Juegos."};
    const FrameTexts englishPlain = {
        L"Stop and return to Games", L"Fullscreen", L"Exit fullscreen", L"Mouse…",
        L"Opening Prueba…", L"TALVOREN · Prueba", L"TALVOREN · Closing the game…",
        L"TALVOREN · Settings saved for the next launch", L"Could not save settings.",
        L"The game did not finish loading. You can reopen it from Games."};
    // The copies replace just what differs. The flagship's other texts are expected to equal the
    // plain game's, so its settings button reads "Ratón…" as well.
    FrameTexts spanishFlagship = spanishPlain;
    spanishFlagship.opening = L"Abriendo Ashfall 2…";
    spanishFlagship.ready =
        L"TALVOREN · Ashfall 2 · F10 opciones y salida · Tab salta la cinemática";
    FrameTexts englishFlagship = englishPlain;
    englishFlagship.opening = L"Opening Ashfall 2…";
    englishFlagship.ready = L"TALVOREN · Ashfall 2 · F10 controls · Tab skips cutscenes";
    // Its button and the keys on its status line exist only in Spanish: all of it is Spanish.
    FrameTexts skyline = spanishPlain;
    skyline.settings = L"Gráficos…";
    skyline.opening = L"Abriendo Skyline IV…";
    skyline.ready = L"TALVOREN · Skyline IV · N para Trucos · F10 para volver a Juegos";

    struct Case {
        const char* name;
        bool playerSpanish;
        // This flag goes into SessionTexts::For with the player's language, while flagship and
        // title reach the texts only through AllTexts. The two Skyline rows share one expected
        // frame: once graphicsSettings is true, the player's language must make no difference.
        bool graphicsSettings;
        bool flagship;
        std::wstring_view title;
        SessionLanguage language;
        const FrameTexts* expected;
    };
    const Case cases[] = {
        {"plain game, English player", false, false, false, L"Prueba", SessionLanguage::English,
         &englishPlain},
        {"plain game, Spanish player", true, false, false, L"Prueba", SessionLanguage::Spanish,
         &spanishPlain},
        {"flagship, English player", false, false, true, L"Ashfall 2", SessionLanguage::English,
         &englishFlagship},
        {"flagship, Spanish player", true, false, true, L"Ashfall 2", SessionLanguage::Spanish,
         &spanishFlagship},
        {"Skyline IV, English player", false, true, false, L"Skyline IV",
         SessionLanguage::Spanish, &skyline},
        {"Skyline IV, Spanish player", true, true, false, L"Skyline IV",
         SessionLanguage::Spanish, &skyline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionTexts texts = SessionTexts::For(c.playerSpanish, c.graphicsSettings);
        EXPECT_EQ(Name(texts.Language()), Name(c.language));
        const FrameTexts seen = AllTexts(texts, c.flagship, c.title);
        const FrameTexts& want = *c.expected;
        EXPECT_EQ(seen.stop, want.stop);
        EXPECT_EQ(seen.fullscreen, want.fullscreen);
        EXPECT_EQ(seen.exitFullscreen, want.exitFullscreen);
        EXPECT_EQ(seen.settings, want.settings);
        EXPECT_EQ(seen.opening, want.opening);
        EXPECT_EQ(seen.ready, want.ready);
        EXPECT_EQ(seen.closing, want.closing);
        EXPECT_EQ(seen.saved, want.saved);
        EXPECT_EQ(seen.notSaved, want.notSaved);
        EXPECT_EQ(seen.didNotLoad, want.didNotLoad);
    }
    EXPECT_EQ(Name(SessionTexts().Language()), "Spanish") << "before any session";
}

// --- The bar's layout ------------------------------------------------------------------------

TEST(SessionBarLayout, WideAndNarrowAtNinetySixAndOneHundredFortyFourDpi) {
    struct Case {
        int width, height;
        unsigned dpi;
        SessionBarLayout expected;
    };
    // Boxes are x, y, width, height, in the order status, settings, fullscreen, stop, host. From
    // the right at 1000 wide: the stop button ends at 1000 - 8 = 992 and starts at 992 - 197 =
    // 795; the others start at 795 - 6 - 162 = 627 and 627 - 6 - 86 = 535. The status line ends at
    // 527, 8 before them.
    const Case cases[] = {
        // Wide: the buttons at the right with 6-pixel gaps, the stop button 8 from the edge.
        {1000, 700, 96,
         {{12, 12, 515, 34}, {535, 5, 86, 38}, {627, 5, 162, 38}, {795, 5, 197, 38},
          {0, 48, 1000, 652}}},
        {1500, 900, 144,
         {{18, 18, 772, 51}, {802, 8, 129, 57}, {940, 8, 243, 57}, {1192, 8, 296, 57},
          {0, 72, 1500, 828}}},
        // Narrow: the buttons give up what their (here empty) texts do not need, in proportion
        // to what each can spare, and fill the bar between its edges; the status line gets no
        // width.
        {400, 500, 96,
         {{12, 12, 0, 34}, {8, 5, 73, 38}, {87, 5, 135, 38}, {228, 5, 164, 38},
          {0, 48, 400, 452}}},
        {600, 500, 144,
         {{18, 18, 0, 51}, {12, 8, 110, 57}, {131, 8, 203, 57}, {343, 8, 245, 57},
          {0, 72, 600, 428}}},
        // Smaller than the bar: nothing gets a negative size.
        {20, 30, 96,
         {{12, 12, 0, 34}, {8, 5, 0, 38}, {14, 5, 0, 38}, {20, 5, 0, 38}, {0, 48, 20, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.dpi);
        // No texts are passed, so the default ones apply: empty, with the settings button shown.
        // At 400 wide, margins and gaps leave 400 - 16 - 12 = 372 pixels for buttons that want 86
        // + 162 + 197 = 445. The missing 73 are taken as 13, 27 and 33, which gives 73, 135 and
        // 164.
        const SessionBarLayout layout = PlanSessionBar(c.width, c.height, c.dpi);
        EXPECT_EQ(layout.status, c.expected.status);
        EXPECT_EQ(layout.gameSettings, c.expected.gameSettings);
        EXPECT_EQ(layout.fullscreen, c.expected.fullscreen);
        EXPECT_EQ(layout.stop, c.expected.stop);
        // The host takes what is left under the 48-pixel bar, 700 - 48 = 652. Its height stops at
        // 0 in a window lower than the bar, such as 20x30.
        EXPECT_EQ(layout.host, c.expected.host);
    }
}

TEST(SessionBarLayout, ATextWiderThanItsButtonWidensItAndAHiddenButtonTakesNoRoom) {
    struct Case {
        const char* name;
        SessionBarTexts texts;
        Box status, gameSettings, fullscreen, stop;
    };
    // A button is as wide as the larger of its layout width and its text plus 24 pixels of padding
    // at 96 DPI: 150 + 24 = 174 replaces 162, while 100 + 24 = 124 changes nothing. The status
    // line pays for the growth: 506 - 8 - 12 = 486. A hidden settings button has width 0 at the
    // fullscreen button's x and no gap of its own, so the status line gets 578.
    const Case cases[] = {
        {"texts within the layout widths", {50, 100, 150, true},
         {12, 12, 515, 34}, {535, 5, 86, 38}, {627, 5, 162, 38}, {795, 5, 197, 38}},
        {"two texts wider", {50, 150, 190, true},
         {12, 12, 486, 34}, {506, 5, 86, 38}, {598, 5, 174, 38}, {778, 5, 214, 38}},
        {"no settings button", {50, 150, 190, false},
         {12, 12, 578, 34}, {598, 5, 0, 38}, {598, 5, 174, 38}, {778, 5, 214, 38}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionBarLayout layout = PlanSessionBar(1000, 700, 96, c.texts);
        EXPECT_EQ(layout.status, c.status);
        EXPECT_EQ(layout.gameSettings, c.gameSettings);
        EXPECT_EQ(layout.fullscreen, c.fullscreen);
        EXPECT_EQ(layout.stop, c.stop);
    }
}

// Text widths near what the client's fonts give the bar's texts at 96 DPI, scaled to `dpi`.
SessionBarTexts TextsAt(unsigned dpi, int settings, int fullscreen, int stop, bool settingsShown) {
    return {ScaleRounded(settings, dpi), ScaleRounded(fullscreen, dpi), ScaleRounded(stop, dpi),
            settingsShown};
}

// The least client width at which every shown button holds its text with padding.
int RoomFor(const SessionBarTexts& texts, unsigned dpi) {
    // Here padding covers both sides of one button. For the English flagship at 96 DPI, margins of
    // 16, texts of 85 + 168, two paddings of 24 and a gap of 6 make 323; the settings button adds
    // 44 + 24 + 6, so 397.
    const int padding = 2 * SessionButtonPadding(dpi);
    int width = 2 * ScaleRounded(8, dpi) + texts.fullscreen + texts.stop + 2 * padding +
                ScaleRounded(6, dpi);
    if (texts.gameSettingsShown) width += texts.gameSettings + padding + ScaleRounded(6, dpi);
    return width;
}

TEST(SessionBarLayout, EveryButtonHoldsItsTextAndNothingOverlapsOrLeavesTheBar) {
    struct Texts {
        const char* name;
        int settings, fullscreen, stop;
        bool settingsShown;
    };
    const Texts texts[] = {
        {"Spanish flagship", 42, 150, 172, true},
        {"English flagship", 44, 85, 168, true},
        {"Skyline IV", 56, 150, 172, true},
        {"plain game", 42, 150, 172, false},
        {"long texts", 120, 260, 300, true},
    };
    const unsigned dpis[] = {96, 144, 192};
    for (const unsigned dpi : dpis) {
        for (const Texts& t : texts) {
            const SessionBarTexts widths =
                TextsAt(dpi, t.settings, t.fullscreen, t.stop, t.settingsShown);
            const int room = RoomFor(widths, dpi);
            // The widths around room stand on both sides of the point where the texts stop
            // fitting. 470 falls on either side depending on the texts: at 96 DPI the Spanish
            // flagship needs 464 and fits, Skyline IV needs 478 and does not.
            const int widthsToTry[] = {ScaleRounded(470, dpi), ScaleRounded(1280, dpi), room,
                                       room + 1, room - 1, ScaleRounded(200, dpi)};
            for (const int width : widthsToTry) {
                SCOPED_TRACE(::testing::Message() << t.name << ", " << width << " wide at " << dpi);
                const SessionBarLayout layout = PlanSessionBar(width, 600, dpi, widths);
                const int padding = SessionButtonPadding(dpi);
                std::vector<std::pair<Box, int>> buttons;  // shown, left to right, with text
                // A hidden settings button is left out, so front() is the leftmost shown button
                // and the hidden one's empty box is not taken for an overlap.
                if (t.settingsShown) buttons.emplace_back(layout.gameSettings, widths.gameSettings);
                buttons.emplace_back(layout.fullscreen, widths.fullscreen);
                buttons.emplace_back(layout.stop, widths.stop);

                // Never past either edge while the edges' margins fit.
                EXPECT_GE(buttons.front().first.x, 0);
                EXPECT_LE(buttons.back().first.right(), width);
                EXPECT_GE(layout.status.width, 0);
                if (layout.status.width > 0) {  // an empty status line shows nothing
                    EXPECT_LE(layout.status.right(), buttons.front().first.x) << "overlap";
                }
                for (std::size_t i = 1; i < buttons.size(); ++i) {
                    // Strictly less, so neighbours keep at least a pixel between them even when
                    // they are squeezed.
                    EXPECT_LT(buttons[i - 1].first.right(), buttons[i].first.x) << "overlap";
                }
                const bool hasRoom = width >= room;
                for (const auto& [box, text] : buttons) {
                    EXPECT_GE(box.width, 0);
                    if (hasRoom) {
                        EXPECT_GE(box.width, text + 2 * padding) << "text cut";
                    }
                }
                if (width >= ScaleRounded(1280, dpi)) {
                    // Wide: at least the layout's widths, the stop button 8 from the edge.
                    EXPECT_GE(layout.stop.width, ScaleRounded(197, dpi));
                    EXPECT_GE(layout.fullscreen.width, ScaleRounded(162, dpi));
                    if (t.settingsShown) {
                        EXPECT_GE(layout.gameSettings.width, ScaleRounded(86, dpi));
                    }
                    EXPECT_EQ(layout.stop.right(), width - ScaleRounded(8, dpi));
                    EXPECT_GT(layout.status.width, 0);
                }
                // One pixel short of room is enough to get here. The buttons must then span the
                // bar from margin to margin exactly, so pixels lost to rounding while they shrink
                // may not leave a hole at the right.
                if (!hasRoom) {
                    // Too narrow for the texts: the buttons fill the bar between its margins.
                    EXPECT_EQ(buttons.front().first.x, ScaleRounded(8, dpi));
                    EXPECT_EQ(layout.stop.right(), width - ScaleRounded(8, dpi));
                    EXPECT_EQ(layout.status.width, 0);
                }
            }
        }
    }
}

TEST(SessionBarLayout, TheOverlayIsCentredAndNoWiderThanTheGameArea) {
    // The first four arguments are the edges of the game area, not a position and a size. The
    // middle is (600, 550), so a 280x42 overlay starts at 600 - 140 = 460 and 550 - 21 = 529. At
    // 144 DPI the top would be 518.5 and is cut to 518. An area 200 wide holds the width to 200.
    EXPECT_EQ(PlanLoadingOverlay(100, 200, 1100, 900, 96), (Box{460, 529, 280, 42}));
    EXPECT_EQ(PlanLoadingOverlay(100, 200, 1100, 900, 144), (Box{390, 518, 420, 63}));
    EXPECT_EQ(PlanLoadingOverlay(0, 0, 200, 100, 96), (Box{0, 29, 200, 42}));
}

TEST(SessionBarLayout, ScalingRoundsAsTheSystemDoes) {
    // Odd values at 144 DPI land on halves: 5 * 144 / 96 is 7.5, which MulDiv makes 8, and -5
    // gives -8. Plain truncation would fail here.
    const int values[] = {0, 1, 5, 7, 14, 197, 86, 162, 280, 42, -5, -197};
    const int dpis[] = {96, 120, 144, 168, 192};
    for (int value : values) {
        for (int dpi : dpis) {
            EXPECT_EQ(MultiplyDivide(value, dpi, 96), MulDiv(value, dpi, 96))
                << value << "@" << dpi;
        }
    }
    // These calls leave the divisor of 96. 372 and 445 are the room and the wanted sum of the
    // 400-wide bar above. In the last call the minus sign comes from the divisor, and the
    // quotient, -7.5, is again a half.
    EXPECT_EQ(MultiplyDivide(197, 372, 445), MulDiv(197, 372, 445));
    EXPECT_EQ(MultiplyDivide(5, 3, -2), MulDiv(5, 3, -2));
}

}  // namespace
}  // namespace talvoren
