// The notice line under the library's list caption: the catalogue's state after each refresh
// with its "Reintentar", the space a background uninstall freed, and the refresh schedule
// that follows a failed refresh.
#include <algorithm>
#include <string>

#include "common/system_time.h"
#include "library/library_face.h"
#include "library/library_texts.h"
#include "ui/child_control.h"
#include "ui/text_measure.h"
#include "ui/theme.h"

namespace talvoren {
void LibraryFace::OnCatalogueRefreshed(const CatalogueState& state) {
    const bool wasFresh = !catalogue_ || catalogue_->reach == CatalogueReach::Fetched;
    catalogue_ = state;
    catalogueFailures_ = state.reach == CatalogueReach::Fetched ? 0 : catalogueFailures_ + 1;
    ScheduleCatalogueRefresh();
    if (host_.CatalogueWaiting()) {
        Rebuild();  // the new list, and the notice with it
    } else if (!wasFresh || state.reach != CatalogueReach::Fetched) {
        RefreshNotice();  // a kept copy's age moves on too
    }
}

// After a failure the next refresh comes within seconds, then less and less often, so that a
// network that comes back is seen soon; the periodic refresh otherwise.
void LibraryFace::ScheduleCatalogueRefresh() {
    if (!Shown()) return;  // leaving the face ended its refreshes
    const UINT delayMs =
        catalogueFailures_ == 0
            ? catalogueRefreshPeriodMs
            : static_cast<UINT>(std::min(RetryDelaySeconds(catalogueFailures_) * 1000,
                                         static_cast<int>(catalogueRefreshPeriodMs)));
    SetTimer(container_, catalogueRefreshTimerId, delayMs, nullptr);
}

void LibraryFace::OnSpaceFreed(std::uint64_t bytes) {
    freedBytes_ = bytes;
    if (container_ != nullptr) SetTimer(container_, freedNoticeTimerId, freedNoticeMs, nullptr);
    RefreshNotice();
}

void LibraryFace::EndFreedNotice() {
    KillTimer(container_, freedNoticeTimerId);
    freedBytes_.reset();
    RefreshNotice();
}

// The notice alone, and the places it moves; a rebuild shows it too.
void LibraryFace::RefreshNotice() {
    if (!Shown() || host_.GameRunning()) return;
    ShowNotice();
    Layout();
}

void LibraryFace::ShowNotice() {
    LibraryParts& f = f_;
    LibraryNotice notice;
    if (f.libraryPage == LibraryPage::Library) {
        notice = DecideLibraryNotice({catalogue_, SystemTimeTicks(), freedBytes_});
    }
    const bool shown = notice.kind != NoticeKind::None;
    // No refresh starts while the library's own install runs.
    const bool retry = shown && notice.retry && !f.installShown;
    // A link that goes away hands its focus on to the list after it, never to nobody.
    if (!retry && f.retryLink != nullptr && GetFocus() == f.retryLink) {
        SetFocus(IsWindowEnabled(f.gameList) ? f.gameList : f.primaryButton);
    }
    const bool recoloured = f.noticeKind != notice.kind;
    f.noticeKind = notice.kind;
    f.noticeRetry = retry;
    if (!SetControlText(f.notice, notice.text) && recoloured && f.notice != nullptr) {
        InvalidateRect(f.notice, nullptr, TRUE);
    }
    ShowControl(f.notice, shown);
    ShowControl(f.retryLink, retry);
}

COLORREF NoticeColour(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::CatalogueCached:
        return secondaryText;
    case NoticeKind::CatalogueNotUpdated:
    case NoticeKind::SpaceFreed:
    case NoticeKind::None:
        break;
    }
    return installColour;
}

// Text in the accent colour, underlined; the focus ring around it when focused.
void LibraryFace::DrawRetryLink(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    const UINT dpi = Dpi();
    if ((item.itemState & ODS_FOCUS) != 0) {
        DrawFocusRing(dc, r, panelColour, dpi, 8);
    } else {
        FillSolid(dc, r, panelColour);
    }
    const std::wstring text = ControlText(item.hwndItem);
    const ScopedSelection fontIn(dc, ControlFont(item.hwndItem));
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const COLORREF colour = pressed ? installColour : accentColour;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    RECT area = r;
    DrawTextW(dc, text.c_str(), -1, &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SIZE size{};
    TEXTMETRICW metrics{};
    if (!GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size) ||
        !GetTextMetricsW(dc, &metrics)) {
        return;
    }
    const int width = std::min<int>(size.cx, r.right - r.left);
    const int left = (r.left + r.right - width) / 2;
    const int line = (r.top + r.bottom - size.cy) / 2 + metrics.tmAscent + ScaleRounded(1, dpi);
    FillSolid(dc, RECT{left, line, left + width, line + std::max(1, ScaleRounded(1, dpi))},
              colour);
}

// The dot between the notice and "Reintentar" on one line.
void LibraryFace::PaintNoticeDot(HDC dc) {
    const LibraryParts& f = f_;
    if (f.libraryPage != LibraryPage::Library || !f.noticeRetry || f.noticeDotRect.width <= 0) {
        return;
    }
    RECT dot = ToRect(f.noticeDotRect);
    const ScopedSelection fontIn(dc, ControlFont(f.notice));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, secondaryText);
    DrawTextW(dc, L"·", -1, &dot, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace talvoren
