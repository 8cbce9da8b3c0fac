// Painting of the library face, the session bar and the web face's games button: a dark theme
// of plain GDI. Brushes, pens and fonts made here live for one drawing call; what is selected
// into a device context is selected back out before it goes.
#include <algorithm>
#include <vector>

#include "app/desktop_window.h"

namespace talvoren {
namespace {

constexpr COLORREF borderColour = RGB(72, 54, 66);
constexpr COLORREF accentColour = RGB(255, 135, 156);
constexpr COLORREF installColour = RGB(249, 218, 188);
constexpr COLORREF cardStripColour = RGB(208, 47, 78);
constexpr COLORREF secondaryText = RGB(202, 193, 205);
constexpr COLORREF mainText = RGB(250, 247, 250);

enum class ButtonKind { Accent, Tab, Plain };

// Puts an object into a device context for one scope and takes it out again.
class ScopedSelection {
public:
    ScopedSelection(HDC dc, HGDIOBJ object) : dc(dc), previous(SelectObject(dc, object)) {}
    ~ScopedSelection() { SelectObject(dc, previous); }
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;

private:
    HDC dc;
    HGDIOBJ previous;
};

RECT ToRect(const Box& box) { return {box.x, box.y, box.right(), box.bottom()}; }

COLORREF BodyColour(ButtonKind kind, UINT state) {
    if ((state & ODS_DISABLED) != 0) return RGB(52, 46, 55);
    if (kind == ButtonKind::Tab) return headerColour;
    const bool pressed = (state & ODS_SELECTED) != 0;
    if (kind == ButtonKind::Accent) return pressed ? RGB(161, 27, 59) : RGB(207, 38, 77);
    return pressed ? RGB(78, 62, 76) : RGB(53, 47, 57);
}

COLORREF BorderColour(ButtonKind kind, UINT state) {
    if ((state & ODS_FOCUS) != 0) return RGB(255, 226, 231);
    if (kind == ButtonKind::Tab) return headerColour;
    return kind == ButtonKind::Accent ? RGB(229, 70, 108) : borderColour;
}

// The games button's text starts no further left than this, clear of the gamepad (which
// ends at left + 43).
constexpr int gamepadClearance = 47;

void DrawGamepad(HDC dc, const RECT& r) {
    const UniquePen pen(CreatePen(PS_SOLID, 2, RGB(255, 226, 231)));
    const ScopedSelection penIn(dc, pen.get());
    const ScopedSelection noFill(dc, GetStockObject(NULL_BRUSH));
    const int y = (r.top + r.bottom) / 2;
    RoundRect(dc, r.left + 19, y - 7, r.left + 43, y + 7, 9, 9);
    MoveToEx(dc, r.left + 23, y, nullptr);
    LineTo(dc, r.left + 30, y);
    MoveToEx(dc, r.left + 26, y - 3, nullptr);
    LineTo(dc, r.left + 26, y + 4);
    Ellipse(dc, r.left + 34, y - 2, r.left + 38, y + 2);
}

void RoundBody(HDC dc, const RECT& r, COLORREF body, COLORREF border, int penWidth, int corner) {
    const UniqueBrush brush(CreateSolidBrush(body));
    const UniquePen pen(CreatePen(PS_SOLID, penWidth, border));
    if (!brush || !pen) return;
    const ScopedSelection brushIn(dc, brush.get());
    const ScopedSelection penIn(dc, pen.get());
    RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
}

std::wstring TextOf(HWND control) {
    wchar_t text[128] = {};
    GetWindowTextW(control, text, 128);
    return text;
}

// Width of one line of text in the DC's font.
int TextWidth(HDC dc, const std::wstring& text) {
    RECT measured{};
    DrawTextW(dc, text.c_str(), -1, &measured, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    return measured.right - measured.left;
}

}  // namespace

void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    const UniqueBrush brush(CreateSolidBrush(colour));
    if (brush) FillRect(dc, &rect, brush.get());
}

void PaintPanel(HDC dc, const Box& panel) {
    if (panel.width <= 0 || panel.height <= 0) return;
    const RECT outer = ToRect(panel);
    FillSolid(dc, outer, borderColour);
    const RECT inner{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
    FillSolid(dc, inner, panelColour);
}

bool DrawCover(HDC dc, const RECT& rect, HBITMAP bitmap) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (bitmap == nullptr || width < 1 || height <= 0) return false;
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof(info), &info) == 0 || info.bmWidth <= 0 || info.bmHeight == 0) {
        return false;
    }
    const long long w = info.bmWidth;
    const long long h = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    // The centred crop of the rectangle's shape: never distorted.
    const int sourceW = static_cast<int>(std::min(h * width / height, w));
    const int sourceH = static_cast<int>(std::min(w * height / width, h));
    const int sourceX = static_cast<int>((w - sourceW) / 2);
    const int sourceY = static_cast<int>((h - sourceH) / 2);
    const UniqueMemoryDc memory(CreateCompatibleDC(dc));
    if (!memory) return false;
    const ScopedSelection picture(memory.get(), bitmap);
    const int oldMode = SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, rect.left, rect.top, width, height, memory.get(), sourceX, sourceY, sourceW,
               sourceH, SRCCOPY);
    SetStretchBltMode(dc, oldMode);
    return true;
}

void FadeCoverEdge(HDC dc, const RECT& rect) {
    const int n = std::max(1, static_cast<int>(rect.right - rect.left) / 2);
    const int height = rect.bottom - rect.top;
    if (height <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), n, 1, 1, 32, BI_RGB};
    void* bits = nullptr;
    const UniqueBitmap strip(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!strip || bits == nullptr) return;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < n; ++i) {
        const int a = MulDiv(MulDiv(255, n - i, n), n - i, n);
        const std::uint32_t r = GetRValue(cardColour) * a / 255u;
        const std::uint32_t g = GetGValue(cardColour) * a / 255u;
        const std::uint32_t b = GetBValue(cardColour) * a / 255u;
        pixels[i] = static_cast<std::uint32_t>(a) << 24 | r << 16 | g << 8 | b;
    }
    const UniqueMemoryDc memory(CreateCompatibleDC(dc));
    if (!memory) return;
    const ScopedSelection in(memory.get(), strip.get());
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, rect.left, rect.top, n, height, memory.get(), 0, 0, n, 1, blend);
}

HBITMAP DesktopWindow::CoverOf(const GamePackage& package) const {
    if (package.id == flagshipId) return library.coverBitmap.get();
    const CatalogueEntry* entry = EntryOf(package);
    return entry != nullptr ? entry->cover.get() : nullptr;
}

void DesktopWindow::PaintLibraryBackground(HDC dc) {
    const LibraryFace& f = library;
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, libraryBrush.get());
    RECT header = ToRect(f.headerRect);
    FillRect(dc, &header, headerBrush.get());
    const RECT headerLine{0, header.bottom - 1, client.right, header.bottom};
    if (header.bottom > 0) FillSolid(dc, headerLine, borderColour);
    if (f.libraryPage == LibraryPage::Library && f.heroRect.width > 0) {
        const RECT hero = ToRect(f.heroRect);
        FillRect(dc, &hero, cardBrush.get());
        FrameRect(dc, &hero, panelBrush.get());
        const RECT strip{hero.left, hero.top, hero.left + ScaleRounded(3, WindowDpi()),
                         hero.bottom};
        FillSolid(dc, strip, cardStripColour);
        PaintPanel(dc, f.listPanelRect);
    }
    PaintPanel(dc, f.sidePanelRect);
}

HBRUSH DesktopWindow::LibraryStaticColours(HDC dc, HWND control) {
    const LibraryFace& f = library;
    HBRUSH brush = panelBrush.get();
    COLORREF background = panelColour;
    if (control == f.brandTitle || control == f.brandIcon) {
        brush = headerBrush.get();
        background = headerColour;
    } else if (control == f.gameTitleLabel || control == f.gameStatusLabel ||
               control == f.genreLabel) {
        brush = cardBrush.get();
        background = cardColour;
    }
    SetBkColor(dc, background);
    SetTextColor(dc, StaticTextColour(control));
    return brush;
}

COLORREF DesktopWindow::StaticTextColour(HWND control) const {
    const LibraryFace& f = library;
    if (control == nullptr) return mainText;
    if (control == f.genreLabel || control == f.folderCaption ||
        (control == f.languageCaption && f.libraryPage == LibraryPage::InstallConfirm)) {
        return accentColour;
    }
    if (control == f.spaceInfo || control == f.progressPercent) return installColour;
    if (control == f.gameStatusLabel || control == f.pageText || control == f.settingsHint) {
        return secondaryText;
    }
    return mainText;
}

bool DesktopWindow::DrawOwnerItem(const DRAWITEMSTRUCT& item) {
    const LibraryFace& f = library;
    if (item.hwndItem == f.progressBar && f.progressBar != nullptr) {
        DrawProgressBar(item);
        return true;
    }
    if (item.hwndItem == f.gameList && f.gameList != nullptr) {
        DrawGameListItem(item);
        return true;
    }
    if (item.hwndItem == f.coverArt && f.coverArt != nullptr) {
        DrawCoverArt(item);
        return true;
    }
    for (std::size_t n = 0; n < f.languageOptions.size(); ++n) {
        if (item.hwndItem == f.languageOptions[n] && item.hwndItem != nullptr) {
            DrawLanguageOption(item, static_cast<int>(n));
            return true;
        }
    }
    if (item.CtlType != ODT_BUTTON) return false;
    return DrawPushButton(item);
}

bool DesktopWindow::DrawPushButton(const DRAWITEMSTRUCT& item) {
    const LibraryFace& f = library;
    const HWND h = item.hwndItem;
    ButtonKind kind = ButtonKind::Plain;
    HBRUSH corner = panelBrush.get();
    if (h == f.primaryButton || h == f.confirmButton || h == web.gamesButton ||
        h == game.stopButton) {
        kind = ButtonKind::Accent;
    } else if (h == f.libraryTab || h == f.upcomingTab) {
        kind = ButtonKind::Tab;
    } else if (h != f.pageCancelButton && h != f.uninstallButton && h != f.backButton &&
               h != f.cancelDownloadButton && h != f.controlsButton && h != f.locationButton &&
               h != f.languageButton && h != game.fullscreenButton &&
               h != game.gameSettingsButton) {
        return false;
    }
    if (h == game.stopButton || h == game.fullscreenButton || h == game.gameSettingsButton ||
        h == web.gamesButton) {
        corner = baseBrush.get();
    } else if (kind == ButtonKind::Tab || h == f.backButton) {
        corner = headerBrush.get();
    } else if (h == f.primaryButton || h == f.controlsButton) {
        corner = cardBrush.get();
    }
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    FillRect(dc, &r, corner);
    RoundBody(dc, r, BodyColour(kind, item.itemState), BorderColour(kind, item.itemState), 1, 9);
    const bool tab = kind == ButtonKind::Tab;
    const bool activeTab =
        tab && ((h == f.upcomingTab) == (f.libraryPage == LibraryPage::Upcoming));
    if (activeTab) {
        FillSolid(dc, RECT{r.left + 12, r.bottom - 3, r.right - 12, r.bottom}, accentColour);
    }

    const std::wstring text = TextOf(h);
    SetBkMode(dc, TRANSPARENT);
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    SetTextColor(dc, disabled ? RGB(155, 145, 159) : activeTab ? accentColour : RGB(255, 252, 255));
    const ScopedSelection fontIn(dc, ButtonFont(kind != ButtonKind::Plain));
    // A text wider than the button ends in an ellipsis short of the border, not on it.
    RECT textArea = r;
    const int padding = ScaleRounded(6, WindowDpi());
    textArea.left += padding;
    textArea.right -= padding;
    if (h == web.gamesButton) {
        textArea.left = r.left;
        DrawGamepad(dc, r);
        textArea.left += 35;
        // Centred in what is left, but never over the gamepad (which ends at left + 43) when
        // the font is wider than the room.
        const int width = TextWidth(dc, text);
        const LONG clear = r.left + gamepadClearance;
        if (textArea.left + (textArea.right - textArea.left - width) / 2 < clear) {
            textArea.left = clear;
        }
    }
    DrawTextW(dc, text.c_str(), -1, &textArea,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    return true;
}

// Accent buttons and tabs use the semibold face, plain buttons the body face; either falls
// back to the next when it could not be made.
HFONT DesktopWindow::ButtonFont(bool accentOrTab) const {
    HFONT font = accentOrTab ? library.fonts[Semibold15Font].get() : nullptr;
    if (font == nullptr) font = library.fonts[BodyFont].get();
    return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The games button is 123 wide (scaled), and wider when its label would not fit beside the
// gamepad in the font it is drawn with: "Juegos offline" is the face a player without the
// browser runtime sees, and it must read whole.
int DesktopWindow::GamesButtonWidth(UINT dpi) const {
    const int layoutWidth = ScaleForDpi(123, dpi);
    const UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!dc || web.gamesButton == nullptr) return layoutWidth;
    const ScopedSelection fontIn(dc.get(), ButtonFont(true));
    const int padding = ScaleRounded(6, dpi);
    return std::max(layoutWidth,
                    gamepadClearance + TextWidth(dc.get(), TextOf(web.gamesButton)) + 2 * padding);
}

void DesktopWindow::DrawProgressBar(const DRAWITEMSTRUCT& item) {
    const LibraryFace& f = library;
    const RECT& r = item.rcItem;
    const int d = ScaleRounded(3, WindowDpi());
    const int mid = (r.left + r.right) / 2;
    const RECT leftPart{r.left, r.top, mid - d, r.bottom};
    const RECT rightPart{mid + d, r.top, r.right, r.bottom};
    FillSolid(item.hDC, leftPart, borderColour);
    FillSolid(item.hDC, rightPart, borderColour);
    const int leftPercent = f.installViewStage == 1 ? 100 : f.installViewPercent;
    const int leftWidth = (leftPart.right - leftPart.left) * leftPercent / 100;
    FillSolid(item.hDC, RECT{leftPart.left, r.top, leftPart.left + leftWidth, r.bottom},
              accentColour);
    if (f.installViewStage == 1) {
        const int rightWidth = (rightPart.right - rightPart.left) * f.installViewPercent / 100;
        FillSolid(item.hDC, RECT{rightPart.left, r.top, rightPart.left + rightWidth, r.bottom},
                  installColour);
    }
}

void DesktopWindow::DrawGameListItem(const DRAWITEMSTRUCT& item) {
    if (item.itemID == static_cast<UINT>(-1)) return;
    const LibraryFace& f = library;
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillSolid(dc, r, selected ? RGB(67, 44, 57) : RGB(40, 34, 43));
    if (selected) FillSolid(dc, RECT{r.left, r.top, r.left + 4, r.bottom}, accentColour);
    const int h = r.bottom - r.top;
    const RECT thumbnail{r.left + 10, r.top + 7, r.left + h - 7, r.bottom - 7};
    const GamePackage& package =
        PackageAtLibraryPosition(catalogueEntries, static_cast<int>(item.itemID));
    if (!DrawCover(dc, thumbnail, CoverOf(package))) FillSolid(dc, thumbnail, cardColour);
    RECT text{r.left + h + 7, r.top, r.right - 9, r.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(250, 250, 255));
    HFONT font = f.fonts[BodyFont].get();
    const ScopedSelection fontIn(
        dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    const std::wstring title(package.title);
    DrawTextW(dc, title.c_str(), -1, &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if ((item.itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &r);
}

void DesktopWindow::DrawCoverArt(const DRAWITEMSTRUCT& item) {
    if (DrawCover(item.hDC, item.rcItem, CoverOf(*SelectedPackage()))) {
        FadeCoverEdge(item.hDC, item.rcItem);
    } else {
        FillSolid(item.hDC, item.rcItem, cardColour);
    }
}

void DesktopWindow::DrawLanguageOption(const DRAWITEMSTRUCT& item, int index) {
    const LibraryFace& f = library;
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    const UINT dpi = WindowDpi();
    const bool selected = index == f.selectedLanguageOption;
    const bool focus = (item.itemState & ODS_FOCUS) != 0;
    FillRect(dc, &r, panelBrush.get());
    const COLORREF outline = focus      ? RGB(255, 240, 240)
                             : selected ? accentColour
                                        : RGB(71, 55, 67);
    RoundBody(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
              selected ? RGB(77, 43, 60) : RGB(40, 34, 43), outline, selected ? 2 : 1, 12);
    const int d = ScaleRounded(14, dpi);
    const int x = r.left + ScaleRounded(13, dpi);
    const int c = (r.top + r.bottom) / 2;
    {
        const UniquePen pen(CreatePen(PS_SOLID, 1, selected ? accentColour : RGB(154, 141, 153)));
        const ScopedSelection penIn(dc, pen.get());
        const ScopedSelection noFill(dc, GetStockObject(NULL_BRUSH));
        Ellipse(dc, x, c - d / 2, x + d, c + (d + 1) / 2);
    }
    if (selected) {
        const UniqueBrush dot(CreateSolidBrush(accentColour));
        const UniquePen none(CreatePen(PS_NULL, 0, 0));
        const ScopedSelection dotIn(dc, dot.get());
        const ScopedSelection penIn(dc, none.get());
        Ellipse(dc, x + 4, c - d / 2 + 4, x + d - 4, c + (d + 1) / 2 - 4);
    }
    RECT text{x + d + ScaleRounded(9, dpi), r.top, r.right - ScaleRounded(8, dpi), r.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, mainText);
    HFONT font = selected ? f.fonts[Semibold15Font].get() : f.fonts[BodyFont].get();
    const ScopedSelection fontIn(
        dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    const std::wstring label = TextOf(item.hwndItem);
    DrawTextW(dc, label.c_str(), -1, &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

}  // namespace talvoren
