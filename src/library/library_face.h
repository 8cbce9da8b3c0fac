// The native games library face of the main window: its controls, fonts, cover, layout
// rectangles, page and language options.
#pragma once

#include <windows.h>

#include <array>
#include <vector>

#include "common/layout_box.h"
#include "common/unique_handle.h"
#include "library/library_layout.h"

namespace talvoren {

enum LibraryFont : int {
    PageTitleFont,    // Segoe UI 28 bold
    Bold17Font,       // Segoe UI 17 bold
    BodyFont,         // Segoe UI 14
    Title45Font,      // Bahnschrift 45 bold
    Title32Font,      // Bahnschrift 32 bold
    Semibold15Font,   // Segoe UI 15 semibold
    LibraryFontCount,
};

struct LibraryFace {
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
    HWND gameList = nullptr;
    HWND coverArt = nullptr;
    HWND genreLabel = nullptr;
    HWND gameTitleLabel = nullptr;
    HWND gameStatusLabel = nullptr;
    HWND primaryButton = nullptr;
    HWND controlsButton = nullptr;
    HWND controlsText = nullptr;
    HWND uninstallButton = nullptr;
    HWND backButton = nullptr;
    HWND locationButton = nullptr;
    HWND languageButton = nullptr;
    HWND cancelDownloadButton = nullptr;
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

    LibraryPage libraryPage = LibraryPage::Library;
    // What the tabs' underline and the cover were last painted for: a rebuild that changes
    // neither does not paint them again.
    LibraryPage tabsPaintedFor = LibraryPage::Library;
    const void* coverPaintedFor = nullptr;
    int wheelRemainder = 0;
    int languageOptionCount = 0;
    int selectedLanguageOption = -1;
    // An install started from the library is running and its progress view is shown.
    bool libraryInstallActive = false;
    // The progress view: stage 0 download and check, 1 unpacking; the percent shown (0 to 99).
    int installViewStage = 0;
    int installViewPercent = 0;
};

// The surfaces of the window's theme: the brushes the window keeps and the painting share them.
inline constexpr COLORREF baseColour = RGB(11, 11, 16);
inline constexpr COLORREF libraryColour = RGB(20, 19, 23);
inline constexpr COLORREF headerColour = RGB(29, 23, 30);
inline constexpr COLORREF cardColour = RGB(46, 26, 34);
inline constexpr COLORREF panelColour = RGB(34, 29, 36);

// Drawing steps of the library's theme.
void FillSolid(HDC dc, const RECT& rect, COLORREF colour);
void PaintPanel(HDC dc, const Box& panel);  // a one-pixel border around the panel colour
bool DrawCover(HDC dc, const RECT& rect, HBITMAP bitmap);  // the centred crop, stretched
void FadeCoverEdge(HDC dc, const RECT& rect);  // the left half melts into the card colour

// Whole wheel notches in `delta` plus what was left of earlier ones (toward zero); the rest is
// kept in `remainder`.
int WheelRows(int& remainder, int delta) noexcept;
// Scrolls the list by whole rows, never past its last full page.
void ScrollGameList(HWND list, int& remainder, int delta);

}  // namespace talvoren
