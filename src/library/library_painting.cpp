// Painting of the library face in the theme's plain GDI. Brushes, pens and fonts made here
// live for one drawing call; what is selected into a device context is selected back out
// before it goes.
#include <algorithm>
#include <vector>

#include "install/install_pipeline.h"
#include "library/install_view_state.h"
#include "library/library_face.h"
#include "ui/child_control.h"
#include "ui/text_measure.h"
#include "ui/theme.h"
#include "ui/themed_button.h"
#include "ui/window_ids.h"

namespace talvoren {

// False means nothing was painted: no bitmap, an empty rectangle, an unreadable or empty bitmap,
// or no memory device context. Callers then fill the rectangle with a flat colour themselves.
bool DrawCover(HDC dc, const RECT& rect, HBITMAP bitmap) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (bitmap == nullptr || width < 1 || height <= 0) return false;
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof(info), &info) == 0 || info.bmWidth <= 0 || info.bmHeight == 0) {
        return false;
    }
    // 64-bit so that the products of picture and target sizes below cannot overflow; the sign of a
    // negative bitmap height is dropped.
    const long long w = info.bmWidth;
    const long long h = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    // The centred crop of the rectangle's shape: never distorted.
    const int sourceW = static_cast<int>(std::min(h * width / height, w));
    // Each side is what the other would need for the target's shape, capped at what the picture
    // has. A 600 by 900 picture in a 300 by 300 target keeps its width of 600, takes 600 of its
    // height and starts at row 150.
    const int sourceH = static_cast<int>(std::min(w * height / width, h));
    const int sourceX = static_cast<int>((w - sourceW) / 2);
    const int sourceY = static_cast<int>((h - sourceH) / 2);
    const UniqueMemoryDc memory(CreateCompatibleDC(dc));
    if (!memory) return false;
    // Declared after the memory context, so it is destroyed first: the caller's bitmap is selected
    // out before the context is deleted.
    const ScopedSelection picture(memory.get(), bitmap);
    // HALFTONE averages source pixels, which keeps a shrunken cover smooth. The brush origin has
    // to be set after choosing this mode, or the halftone pattern can be misaligned.
    const int oldMode = SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, rect.left, rect.top, width, height, memory.get(), sourceX, sourceY, sourceW,
               sourceH, SRCCOPY);
    SetStretchBltMode(dc, oldMode);
    return true;
}

// Lays the card colour over the left half of a cover, solid at the left edge and fading out to the
// right. It needs only one row of pixels, which AlphaBlend stretches to the full height. When a
// step fails the cover simply stays without its fade.
void FadeCoverEdge(HDC dc, const RECT& rect) {
    // At least one column, so that the bitmap has a valid width and the loop never divides by
    // zero.
    const int n = std::max(1, static_cast<int>(rect.right - rect.left) / 2);
    const int height = rect.bottom - rect.top;
    if (height <= 0) return;
    BITMAPINFO info{};
    // 32 bits to the pixel leave no padding in a row, and with a single row the bottom-up order
    // does not matter, so the loop can index the pixels directly.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), n, 1, 1, 32, BI_RGB};
    void* bits = nullptr;
    const UniqueBitmap strip(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!strip || bits == nullptr) return;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < n; ++i) {
        // The opacity falls with the square of the distance, not in a straight line. With n at
        // 100, column 0 gets 255, column 50 gets 128 and then 64, and column 99 rounds to 0.
        const int a = MulDiv(MulDiv(255, n - i, n), n - i, n);
        // AC_SRC_ALPHA expects colours already multiplied by their alpha; plain card colour here
        // would come out too bright where the strip should be nearly clear.
        const std::uint32_t r = GetRValue(cardColour) * a / 255u;
        const std::uint32_t g = GetGValue(cardColour) * a / 255u;
        const std::uint32_t b = GetBValue(cardColour) * a / 255u;
        // The bitmap keeps blue in the lowest byte, the reverse of a COLORREF, so the channels are
        // put together by hand.
        pixels[i] = static_cast<std::uint32_t>(a) << 24 | r << 16 | g << 8 | b;
    }
    const UniqueMemoryDc memory(CreateCompatibleDC(dc));
    if (!memory) return;
    const ScopedSelection in(memory.get(), strip.get());
    // The constant alpha of 255 changes nothing, which leaves the fade to the alpha of each pixel.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, rect.left, rect.top, n, height, memory.get(), 0, 0, n, 1, blend);
}

// The handle is only lent: it stays owned by the library's parts or by the catalogue entry, so
// callers must not delete it. It is null when there is no entry or no cover, which DrawCover
// answers with false.
HBITMAP LibraryFace::CoverOf(const GamePackage& package) const {
    if (package.id == flagshipId) return f_.coverBitmap.get();
    const CatalogueEntry* entry = EntryOf(package);
    return entry != nullptr ? entry->cover.get() : nullptr;
}

// Paints from back to front: the window, the header and its line, the cards, then the panels. Each
// fill covers what lies under it, so the order matters.
void LibraryFace::PaintBackground(HDC dc) {
    const LibraryParts& f = f_;
    RECT client{};
    GetClientRect(container_, &client);
    FillRect(dc, &client, libraryBrush_.get());
    RECT header = ToRect(f.headerRect);
    FillRect(dc, &header, headerBrush_.get());
    const RECT headerLine{0, header.bottom - 1, client.right, header.bottom};
    // The line is the last pixel row of the header but runs across the whole client width. Without
    // a laid-out header it would fall at row -1, hence the test.
    if (header.bottom > 0) FillSolid(dc, headerLine, borderColour);
    if (f.libraryPage == LibraryPage::Library && f.heroRect.width > 0) {
        const RECT hero = ToRect(f.heroRect);
        FillRect(dc, &hero, cardBrush_.get());
        FrameRect(dc, &hero, panelBrush_.get());
        // Drawn after the frame, so the coloured strip covers the frame's left side.
        const RECT strip{hero.left, hero.top, hero.left + ScaleRounded(3, Dpi()),
                         hero.bottom};
        FillSolid(dc, strip, cardStripColour);
        PaintPanel(dc, f.listPanelRect);
        PaintNoticeDot(dc);
    }
    PaintPanel(dc, f.sidePanelRect);
}

// Brush and background colour are chosen as a pair: one fills the control, the other goes behind
// its letters, and a mismatch would show as boxes around the text. The brush stays owned by the
// face.
HBRUSH LibraryFace::StaticColours(HDC dc, HWND control) {
    const LibraryParts& f = f_;
    HBRUSH brush = panelBrush_.get();
    COLORREF background = panelColour;
    if (control == f.brandTitle || control == f.brandIcon) {
        brush = headerBrush_.get();
        background = headerColour;
    } else if (control == f.gameTitleLabel || control == f.gameStatusLabel ||
               control == f.genreLabel) {
        brush = cardBrush_.get();
        background = cardColour;
    }
    SetBkColor(dc, background);
    SetTextColor(dc, StaticTextColour(control));
    return brush;
}

COLORREF LibraryFace::StaticTextColour(HWND control) const {
    const LibraryParts& f = f_;
    // Must come first: a label that has not been created has a null handle too, and a null control
    // would match it and take its colour.
    if (control == nullptr) return mainText;
    // The language caption is accented only on the install confirmation page; elsewhere it falls
    // through to the main text colour.
    if (control == f.genreLabel || control == f.folderCaption ||
        (control == f.languageCaption && f.libraryPage == LibraryPage::InstallConfirm)) {
        return accentColour;
    }
    if (control == f.spaceInfo || control == f.progressPercent) return installColour;
    if (control == f.notice) return NoticeColour(f.noticeKind);
    if (control == f.gameStatusLabel || control == f.pageText || control == f.settingsHint) {
        return secondaryText;
    }
    return mainText;
}

// Finds the painter by window handle and falls back to the themed buttons; false means that
// nothing was drawn. The null tests keep an item without a window from matching a control that
// does not exist yet.
bool LibraryFace::DrawOwnerItem(const DRAWITEMSTRUCT& item) {
    const LibraryParts& f = f_;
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
    // The position in this list is the option's index, which DrawLanguageOption compares with the
    // selected one.
    for (std::size_t n = 0; n < f.languageOptions.size(); ++n) {
        if (item.hwndItem == f.languageOptions[n] && item.hwndItem != nullptr) {
            DrawLanguageOption(item, static_cast<int>(n));
            return true;
        }
    }
    if (item.hwndItem == f.retryLink && f.retryLink != nullptr) {
        DrawRetryLink(item);
        return true;
    }
    if (item.CtlType != ODT_BUTTON) return false;
    std::optional<ButtonLook> look = LookOf(static_cast<WORD>(item.CtlID));
    if (!look) return false;
    // "Reparar": the way on after damage was found.
    if (item.hwndItem == f.verifyButton && f.repairOffered) look->kind = ButtonKind::Accent;
    // Compares two yes-or-no answers: the upcoming tab is active on the upcoming page, and any
    // other tab on every other page. On the confirmation page the library's tab therefore stays
    // active.
    const bool activeTab = look->kind == ButtonKind::Tab &&
                           ((item.hwndItem == f.upcomingTab) ==
                            (f.libraryPage == LibraryPage::Upcoming));
    DrawThemedButton(item, *look, ControlFont(item.hwndItem), activeTab, Dpi());
    return true;
}

// Accent buttons and tabs use the semibold face, plain buttons the body face; either falls
// back to the next when it could not be made.
HFONT LibraryFace::ButtonFont(bool accentOrTab) const {
    HFONT font = accentOrTab ? f_.fonts[Semibold15Font].get() : nullptr;
    if (font == nullptr) font = f_.fonts[BodyFont].get();
    // A stock object needs no deleting, and the other fonts stay owned by the library's parts, so
    // callers never free the result.
    return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void LibraryFace::DrawProgressBar(const DRAWITEMSTRUCT& item) {
    const LibraryParts& f = f_;
    const UINT dpi = Dpi();
    // The bar is a band in the middle of the control; the room around it holds the focus ring.
    if (GetFocus() == item.hwndItem) {
        DrawFocusRing(item.hDC, item.rcItem, panelColour, dpi, 8);
    } else {
        FillSolid(item.hDC, item.rcItem, panelColour);
    }
    // Room for the focus ring and a small gap, kept without focus too, so that the bar does not
    // change size when focus comes or goes.
    const int inset = FocusRingInset(dpi) + ScaleRounded(2, dpi);
    const int centre = (item.rcItem.top + item.rcItem.bottom) / 2;
    const int band = ScaleRounded(10, dpi);
    // The bottom is counted from the top, not from the centre, so an odd height is kept whole: a
    // band of 13 has 6 pixels above the centre and 7 below.
    const RECT r{item.rcItem.left + inset, centre - band / 2, item.rcItem.right - inset,
                 centre - band / 2 + band};
    // One track for the whole install: the download's colour while it downloads and checks,
    // the install's once unpacking.
    // Every pixel of the control is painted here: the container clips its children, so what is
    // left would keep whatever the screen held.
    FillSolid(item.hDC, r, borderColour);
    // Clamped so that the fill cannot leave the track, and multiplied before dividing to keep the
    // precision: 250 pixels at 33 percent give 82.
    const int filled = (r.right - r.left) * std::clamp(f.installViewPercent, 0, 100) / 100;
    FillSolid(item.hDC, RECT{r.left, r.top, r.left + filled, r.bottom},
              f.installViewStage == 1 ? installColour : accentColour);
}

void LibraryFace::DrawGameListItem(const DRAWITEMSTRUCT& item) {
    // Windows sends this index for an empty list that has the focus; there is no package to look
    // up.
    if (item.itemID == static_cast<UINT>(-1)) return;
    const LibraryParts& f = f_;
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    const UINT dpi = Dpi();
    const auto row = static_cast<int>(item.itemID);
    // A disabled list (an install runs) is dimmed, its selection too.
    const bool enabled = IsWindowEnabled(item.hwndItem) != FALSE;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillSolid(dc, r, selected ? (enabled ? RGB(67, 44, 57) : RGB(50, 42, 50)) : RGB(40, 34, 43));
    if (selected) {
        FillSolid(dc, RECT{r.left, r.top, r.left + ScaleRounded(4, dpi), r.bottom},
                  enabled ? accentColour : RGB(120, 104, 116));
    }
    const int h = r.bottom - r.top;
    const int inset = ScaleRounded(7, dpi);
    // The width follows the row's height, so the text can start at a fixed distance after it. In
    // unscaled pixels a row 64 high has its picture from 10 to 57 and its text from 71.
    const RECT thumbnail{r.left + ScaleRounded(10, dpi), r.top + inset, r.left + h - inset,
                         r.bottom - inset};
    const GamePackage& package = PackageAtRow(row);
    if (!DrawCover(dc, thumbnail, CoverOf(package))) FillSolid(dc, thumbnail, cardColour);
    SetBkMode(dc, TRANSPARENT);
    HFONT font = f.fonts[BodyFont].get();
    // Stays selected until the function returns, so the state text is measured below in the same
    // font that draws it.
    const ScopedSelection fontIn(
        dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    RECT text{r.left + h + ScaleRounded(7, dpi), r.top, r.right - ScaleRounded(12, dpi), r.bottom};

    // The row's state under its title: the running install's percent and bar, its uninstall, or
    // the installed mark; a row without one has its title in the middle.
    const bool installing = f.installShown && selected;
    // There is one percent for the whole view, so it belongs to the selected row alone; other rows
    // must not show it.
    const int percent = f.installViewPercent;
    const auto marked = [row](const std::vector<bool>& rows) {
        // A row past the end of the marks counts as unmarked, so a mark list shorter than the game
        // list is never read out of range.
        return static_cast<std::size_t>(row) < rows.size() && rows[static_cast<std::size_t>(row)];
    };
    const std::wstring state = GameRowStateText(
        {installing, percent, marked(f.rowUninstalling), marked(f.rowInstalled)});
    RECT titleArea = text;
    if (!state.empty()) {
        // Title and state meet just below the middle, the title resting on that line and the state
        // hanging from it. In a row 64 high, unscaled, that line is at 34.
        const int middle = (r.top + r.bottom) / 2;
        titleArea.bottom = middle + ScaleRounded(2, dpi);
        RECT stateArea{text.left, middle + ScaleRounded(2, dpi), text.right, r.bottom};
        SetTextColor(dc, installing ? accentColour : installColour);
        DrawTextW(dc, state.c_str(), -1, &stateArea,
                  DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        if (installing) {
            // The whole install's progress beside its percent.
            SIZE size{};
            GetTextExtentPoint32W(dc, state.c_str(), static_cast<int>(state.size()), &size);
            const int barH = ScaleRounded(4, dpi);
            // Centres the bar on the text's line: with text 20 high and a bar of 4 it starts 8
            // below the top.
            const int barY = stateArea.top + size.cy / 2 - barH / 2;
            const RECT track{stateArea.left + size.cx + ScaleRounded(8, dpi), barY,
                             stateArea.right, barY + barH};
            // A long state text or a narrow list can leave no room, and then the bar is left out.
            if (track.right > track.left) {
                FillSolid(dc, track, borderColour);
                FillSolid(dc, RECT{track.left, track.top,
                                   track.left + (track.right - track.left) * percent / 100,
                                   track.bottom},
                          accentColour);
            }
        }
    }
    SetTextColor(dc, enabled ? RGB(250, 250, 255) : RGB(155, 145, 159));
    const std::wstring title(package.title);
    DrawTextW(dc, title.c_str(), -1, &titleArea,
              DT_LEFT | (state.empty() ? DT_VCENTER : DT_BOTTOM) | DT_SINGLELINE | DT_NOPREFIX |
                  DT_END_ELLIPSIS);
    // Painted last so that the frame lies over the picture and the text.
    if ((item.itemState & ODS_FOCUS) != 0 && GetFocus() == item.hwndItem) {
        FrameSolid(dc, r, accentColour, ScaleRounded(2, dpi));
    }
}

// A game must be selected when this runs, as its package is dereferenced at once. The fade is only
// for a real picture: the plain fill already has the card's colour.
void LibraryFace::DrawCoverArt(const DRAWITEMSTRUCT& item) {
    if (DrawCover(item.hDC, item.rcItem, CoverOf(*SelectedPackage()))) {
        FadeCoverEdge(item.hDC, item.rcItem);
    } else {
        FillSolid(item.hDC, item.rcItem, cardColour);
    }
}

void LibraryFace::DrawLanguageOption(const DRAWITEMSTRUCT& item, int index) {
    const LibraryParts& f = f_;
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    const UINT dpi = Dpi();
    const bool selected = index == f.selectedLanguageOption;
    const bool focus = (item.itemState & ODS_FOCUS) != 0;
    // The focus ring around the option, clear of the selected option's accent outline.
    if (focus) {
        DrawFocusRing(dc, r, panelColour, dpi, 16);
    } else {
        FillRect(dc, &r, panelBrush_.get());
    }
    // The body is drawn inside the ring's inset with or without focus, so the option keeps its
    // size.
    RoundBody(dc, Inset(r, FocusRingInset(dpi)), selected ? RGB(77, 43, 60) : RGB(40, 34, 43),
              selected ? accentColour : RGB(71, 55, 67), selected ? 2 : 1, 12);
    const int d = ScaleRounded(14, dpi);
    const int x = r.left + ScaleRounded(13, dpi);
    const int c = (r.top + r.bottom) / 2;
    {
        // The braces end the selections before the pen is deleted, since a pen still selected into
        // a context must not be deleted. The null brush leaves the circle's inside as painted.
        const UniquePen pen(CreatePen(PS_SOLID, 1, selected ? accentColour : RGB(154, 141, 153)));
        const ScopedSelection penIn(dc, pen.get());
        const ScopedSelection noFill(dc, GetStockObject(NULL_BRUSH));
        // The extra one keeps an odd diameter whole: 15 gives 7 pixels above the centre and 8
        // below.
        Ellipse(dc, x, c - d / 2, x + d, c + (d + 1) / 2);
    }
    if (selected) {
        const UniqueBrush dot(CreateSolidBrush(accentColour));
        // Without a null pen the dot would get an outline in whatever pen the context holds.
        const UniquePen none(CreatePen(PS_NULL, 0, 0));
        const ScopedSelection dotIn(dc, dot.get());
        const ScopedSelection penIn(dc, none.get());
        Ellipse(dc, x + 4, c - d / 2 + 4, x + d - 4, c + (d + 1) / 2 - 4);
    }
    RECT text{x + d + ScaleRounded(9, dpi), r.top, r.right - ScaleRounded(8, dpi), r.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, mainText);
    // Unlike ButtonFont, a missing semibold font goes straight to the stock font here, not to the
    // body font.
    HFONT font = selected ? f.fonts[Semibold15Font].get() : f.fonts[BodyFont].get();
    const ScopedSelection fontIn(
        dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    const std::wstring label = ControlText(item.hwndItem);
    DrawTextW(dc, label.c_str(), -1, &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

}  // namespace talvoren
