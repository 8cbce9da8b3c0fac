// The native games library face: its container and controls, fonts, opening and leaving it,
// placing the controls for a page, and the game list's wheel.
#include "library/library_face.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/child_control.h"
#include "library/library_texts.h"
#include "library/verification_texts.h"
#include "ui/text_measure.h"
#include "ui/theme.h"
#include "ui/themed_button.h"
#include "ui/window_ids.h"

namespace talvoren {
namespace {

constexpr wchar_t containerClass[] = L"TalvorenLibraryFace";
// Windows tells subclasses apart by procedure and id together, so the removal in GameListWheel
// must use the same id it was installed with; Windows hands that id back as a parameter.
constexpr UINT_PTR wheelSubclassId = 1;
// One full wheel notch moves the list one row. Finer wheels and touchpads send smaller deltas,
// which WheelRows adds up until they make a notch.
constexpr int wheelNotch = WHEEL_DELTA;

// One row of the font table. The size is unscaled; UpdateFonts scales it to the window's DPI when
// it makes the font.
struct FontSpec {
    const wchar_t* face;
    int size;
    int weight;
};
// In the order of the LibraryFont values: UpdateFonts makes font n from row n, and the rest of the
// face picks fonts by enumerator. A row moved here without its enumerator gives controls the wrong
// face.
constexpr FontSpec fontSpecs[LibraryFontCount] = {
    {L"Segoe UI", 28, FW_BOLD},    {L"Segoe UI", 17, FW_BOLD},     {L"Segoe UI", 14, FW_NORMAL},
    {L"Bahnschrift", 45, FW_BOLD}, {L"Bahnschrift", 32, FW_BOLD}, {L"Segoe UI", 15, FW_SEMIBOLD},
};

// Owner-drawn, so the container gets WM_DRAWITEM for each of these buttons, and in the Tab order.
// The id comes back in WM_COMMAND, where OnCommand dispatches on it.
HWND MakeButton(HWND parent, HINSTANCE instance, const wchar_t* text, int id) {
    return CreateChildControl(parent, instance, L"BUTTON", text, BS_OWNERDRAW | WS_TABSTOP, id);
}

// The list scrolls by whole rows; part notches are kept for the next message.
LRESULT CALLBACK GameListWheel(HWND list, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR id, DWORD_PTR data) {
    // The last message a window gets. The subclass comes off here, and the message still goes on
    // down the chain so that the list box can clean up.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(list, GameListWheel, id);
        return DefSubclassProc(list, message, wParam, lParam);
    }
    // Both wheel directions are taken and share one remainder; everything else is the list box's
    // own business.
    if (message != WM_MOUSEWHEEL && message != WM_MOUSEHWHEEL) {
        return DefSubclassProc(list, message, wParam, lParam);
    }
    // The pointer CreateControls gave with the subclass, to the face's own f_. It stays valid
    // because the face's destructor destroys the windows before its members go.
    auto& face = *reinterpret_cast<LibraryParts*>(data);
    ScrollGameList(list, face.wheelRemainder, GET_WHEEL_DELTA_WPARAM(wParam));
    return 0;
}

// The face's texts measured as its controls draw them: each with its own font at the window's
// DPI (the fonts are made for it).
class FaceTextMeasure final : public LibraryTextMeasure {
public:
    // Keeps a reference and copies nothing, so a measure is for one layout pass: Layout makes it
    // on the stack after the fonts are up to date.
    explicit FaceTextMeasure(const LibraryParts& f) : f_(f) {}

    // The width of a text on one line. Where a button's label changes with the state, the widest
    // of its labels counts, so that the button need not change size when the label does.
    int Width(LibraryText text) const override {
        switch (text) {
        case LibraryText::CancelDownloadButton: {
            const HFONT font = ControlFont(f_.cancelDownloadButton);
            int widest = 0;
            for (const std::wstring_view label :
                 {CancelInstallButtonText(false, 0), CancelInstallButtonText(false, 1),
                  CancelInstallButtonText(true, 0)}) {
                widest = std::max(widest, LineWidth(font, label));
            }
            return widest;
        }
        case LibraryText::PauseButton: {
            const HFONT font = ControlFont(f_.pauseButton);
            int widest = 0;
            for (const std::wstring_view label :
                 {PauseButtonText(InstallViewMode::Running, false),
                  PauseButtonText(InstallViewMode::Running, true),
                  PauseButtonText(InstallViewMode::Paused, false),
                  PauseButtonText(InstallViewMode::Failed, false)}) {
                widest = std::max(widest, LineWidth(font, label));
            }
            return widest;
        }
        case LibraryText::LanguageOption: {
            // The chosen option's label is drawn semibold: the wider of the two.
            int widest = 0;
            for (int n = 0; n < f_.languageOptionCount; ++n) {
                const std::wstring label =
                    FullControlText(f_.languageOptions[static_cast<std::size_t>(n)]);
                widest = std::max(widest, LineWidth(Font(Semibold15Font), label));
            }
            return widest;
        }
        case LibraryText::VerifyButton:
            // "Reparar" draws in the accent's semibold face: both measured in it.
            return std::max(LineWidth(Font(Semibold15Font), verifyButtonText),
                            LineWidth(Font(Semibold15Font), repairButtonText));
        // The two title sizes are measured by name, not in the font the label holds now: the plan
        // has to compare them before it picks one, and its choice comes back as largeTitleFont.
        case LibraryText::GameTitleLarge:
            return LineWidth(Font(Title45Font), FullControlText(f_.gameTitleLabel));
        case LibraryText::GameTitleSmall:
            return LineWidth(Font(Title32Font), FullControlText(f_.gameTitleLabel));
        // The remaining texts are measured as they stand, in the control's current font. A control
        // that could not be made, or a text ControlOf does not map, takes no width.
        default: {
            const HWND control = ControlOf(text);
            return control != nullptr ? LineWidth(ControlFont(control), FullControlText(control))
                                      : 0;
        }
        }
    }

    // The height of a text wrapped into the given width. The small title is asked for by its own
    // font because the label may be holding the large one at that moment; an unmapped text or
    // missing control gives 0.
    int Height(LibraryText text, int width) const override {
        if (text == LibraryText::GameTitleSmall) {
            return WrappedHeight(Font(Title32Font), FullControlText(f_.gameTitleLabel), width);
        }
        const HWND control = ControlOf(text);
        if (control == nullptr) return 0;
        return WrappedHeight(ControlFont(control), FullControlText(control), width);
    }

private:
    // A font that could not be made falls back to the stock GUI font, so measuring goes on with a
    // usable handle. Stock objects belong to Windows and are not deleted.
    HFONT Font(LibraryFont which) const {
        HFONT font = f_.fonts[which].get();
        return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }

    // Maps only the texts measured in their control's current font. Those with a case of their own
    // in Width, such as the two title sizes and the language options, end in the default here.
    HWND ControlOf(LibraryText text) const {
        switch (text) {
        case LibraryText::BrandTitle: return f_.brandTitle;
        case LibraryText::LibraryTab: return f_.libraryTab;
        case LibraryText::UpcomingTab: return f_.upcomingTab;
        case LibraryText::BackButton: return f_.backButton;
        case LibraryText::PrimaryButton: return f_.primaryButton;
        case LibraryText::ControlsButton: return f_.controlsButton;
        case LibraryText::PlayInstalledButton: return f_.playInstalledButton;
        case LibraryText::LanguageButton: return f_.languageButton;
        case LibraryText::LocationButton: return f_.locationButton;
        case LibraryText::UninstallButton: return f_.uninstallButton;
        case LibraryText::ConfirmButton: return f_.confirmButton;
        case LibraryText::PageCancelButton: return f_.pageCancelButton;
        case LibraryText::GameStatus: return f_.gameStatusLabel;
        case LibraryText::SettingsHint: return f_.settingsHint;
        case LibraryText::DownloadDetail: return f_.downloadDetail;
        case LibraryText::DownloadCaption: return f_.downloadCaption;
        case LibraryText::LibraryCaption: return f_.libraryCaption;
        case LibraryText::Notice: return f_.notice;
        case LibraryText::RetryLink: return f_.retryLink;
        case LibraryText::PageTitle: return f_.pageTitle;
        case LibraryText::PageText: return f_.pageText;
        case LibraryText::SpaceInfo: return f_.spaceInfo;
        case LibraryText::ControlsText: return f_.controlsText;
        default: return nullptr;
        }
    }

    const LibraryParts& f_;
};

}  // namespace

// Adds a wheel delta to what is left over and returns the whole notches, keeping the rest. With 50
// left and a delta of 100 the total is 150: one notch, 30 kept. Division rounds towards zero, so
// the rest keeps the total's sign: 80 left and a delta of -120 give no notch and -40 kept.
int WheelRows(int& remainder, int delta) noexcept {
    const int total = remainder + delta;
    const int notches = total / wheelNotch;
    remainder = total - notches * wheelNotch;
    return notches;
}

// Moves the list's first visible row by the whole notches in the delta, within the rows there are.
// The selection does not change, so no other game gets shown.
void ScrollGameList(HWND list, int& remainder, int delta) {
    const int notches = WheelRows(remainder, delta);
    // Less than a notch so far: the delta is already in the remainder and counts with the next
    // message.
    if (notches == 0) return;
    const auto itemHeight = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    // A failed query gives a negative height, and zero could not be divided by below.
    if (itemHeight <= 0) return;
    RECT client{};
    GetClientRect(list, &client);
    // Whole rows that fit, and at least one even in a list lower than a row. A client height of
    // 300 with rows of 60 gives 5; with 8 games the last allowed top row is then 3.
    const int visible = std::max(1, static_cast<int>(client.bottom) / itemHeight);
    const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    // Not below zero when all rows fit: std::clamp needs its upper bound to be no less than its
    // lower one.
    const int last = std::max(0, count - visible);
    const auto top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
    // Turning the wheel forward gives positive notches and shows earlier rows, hence the
    // subtraction. With a last top row of 3, going back two notches from row 2 asks for 4 and gets
    // 3.
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(std::clamp(top - notches, 0, last)), 0);
}

// The brushes are made once and kept for the face's life. The list box is handed the panel brush
// for each colour request, and Windows does not free a brush returned that way.
LibraryFace::LibraryFace(Host& host, HINSTANCE instance)
    : host_(host),
      instance_(instance),
      libraryBrush_(CreateSolidBrush(libraryColour)),
      headerBrush_(CreateSolidBrush(headerColour)),
      cardBrush_(CreateSolidBrush(cardColour)),
      panelBrush_(CreateSolidBrush(panelColour)) {}

// Destroying the container destroys its child controls too, and the list drops its wheel subclass
// on the way. This must happen while f_ still exists, as the subclass points into it.
LibraryFace::~LibraryFace() {
    if (container_ != nullptr) DestroyWindow(container_);
}

// Makes the container and then its controls, and returns false if the face cannot be used. A
// failed attempt leaves no half-made container behind.
bool LibraryFace::Create(HWND parent) {
    if (CreateFaceContainer(parent, instance_, containerClass, false, *this) == nullptr) {
        return false;
    }
    CreateControls();
    const LibraryParts& f = f_;
    // The face does not open without these controls. Others, such as the game list, may be
    // missing, which is why code that uses them checks for null.
    if (f.gameStatusLabel && f.primaryButton && f.uninstallButton && f.backButton &&
        f.cancelDownloadButton && f.pauseButton) {
        return true;
    }
    DestroyWindow(container_);  // tried again on the next opening
    return false;
}

// Handles what Windows sends to the container, much of it on behalf of the child controls. A case
// that returns has dealt with its message; one that breaks leaves it to the default procedure at
// the end.
LRESULT LibraryFace::OnContainerMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_ERASEBKGND:
        PaintBackground(reinterpret_cast<HDC>(wParam));
        // Nonzero tells Windows that the background is done, so it does not erase it again.
        return 1;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_DRAWITEM:
        if (DrawOwnerItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
        break;
    case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // Recognised by its id, not its handle: a list with fixed owner-drawn rows asks for their
        // height while it is being created, before CreateControls has stored the handle.
        // PlaceLibraryPage later sets the height the layout planned.
        if (measure->CtlID == GameListCommand) {
            measure->itemHeight = static_cast<UINT>(ScaleForDpi(60, Dpi()));
            return TRUE;
        }
        break;
    }
    case WM_CTLCOLORLISTBOX:
        // The returned brush fills the list where no row is drawn, and the background colour set
        // beside it matches, so text does not stand in a box of another colour.
        if (reinterpret_cast<HWND>(lParam) == f_.gameList) {
            SetBkColor(reinterpret_cast<HDC>(wParam), panelColour);
            return reinterpret_cast<LRESULT>(panelBrush_.get());
        }
        break;
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(
            StaticColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_TIMER:
        if (wParam == installTickTimerId) {
            OnInstallTick();
            return 0;
        }
        if (wParam == verifyTickTimerId) {
            OnVerifyTick();
            return 0;
        }
        if (wParam == freedNoticeTimerId) {
            EndFreedNotice();
            return 0;
        }
        // A refresh that would fall into an install, a check of the files or a running game is
        // skipped, not queued. The timer repeats, so the next period tries again.
        if (wParam == catalogueRefreshTimerId && !f_.installShown && !f_.verifyShown &&
            !host_.GameRunning()) {
            host_.RefreshCatalogue();
        }
        return 0;
    case WM_VERIFICATION_ENDED:
        OnVerificationEnded();
        return 0;
    case WM_UNINSTALL_REFUSED:
        // Asked again on arrival because the message was posted: the library may have been
        // covered, or a game started, in between. Open and Restore post it again as long as the
        // failure is waiting.
        if (Shown() && !host_.GameRunning()) ShowWaitingUninstallFailure();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(container_, message, wParam, lParam);
}

bool LibraryFace::Shown() const noexcept {
    return HasVisibleStyle(container_);
}

bool LibraryFace::Busy() const {
    return host_.GameRunning() || host_.Modal().ModalBusy() || host_.FrameWindow() == nullptr;
}

// Makes the controls in their Tab order, so moving a line here also changes where the keyboard
// goes next. Several texts are only first values: DecideLibraryDetails decides them again for the
// selected game and page.
void LibraryFace::CreateControls() {
    LibraryParts& f = f_;
    const HWND w = container_;
    const HINSTANCE i = instance_;
    f.brandIcon = CreateChildControl(w, i, L"STATIC", L"", SS_ICON | SS_CENTERIMAGE);
    // One line: a font wider than the one it was sized for ends it in an ellipsis.
    f.brandTitle =
        CreateChildControl(w, i, L"STATIC", L"TALVOREN  /  Juegos", SS_ENDELLIPSIS | SS_NOPREFIX);
    f.libraryTab = MakeButton(w, i, L"Biblioteca", LibraryTabCommand);
    f.upcomingTab = MakeButton(w, i, L"Próximas experiencias", UpcomingTabCommand);
    f.pageTitle = CreateChildControl(w, i, L"STATIC", L"", 0);
    f.pageText = CreateChildControl(w, i, L"STATIC", L"", 0);
    f.folderCaption = CreateChildControl(w, i, L"STATIC", L"01  /  CARPETA DE INSTALACIÓN", 0);
    f.spaceInfo = CreateChildControl(w, i, L"STATIC", L"", 0);
    f.languageCaption = CreateChildControl(w, i, L"STATIC", L"Idioma del juego", 0);
    for (int n = 0; n < libraryLanguageOptions; ++n) {
        // The ids run on from the first one without gaps, because OnCommand gets the option's
        // index back by subtracting the first id.
        f.languageOptions[static_cast<std::size_t>(n)] = MakeButton(w, i, L"", FirstLanguageOptionCommand + n);
    }
    f.confirmButton = MakeButton(w, i, L"Confirmar y descargar", ConfirmPageCommand);
    f.pageCancelButton = MakeButton(w, i, L"Cancelar", PageCancelCommand);
    f.libraryCaption = CreateChildControl(w, i, L"STATIC", L"Tu biblioteca", 0);
    // Between the caption and the list in the Tab order too.
    f.notice = CreateChildControl(w, i, L"STATIC", L"", SS_NOPREFIX);
    f.retryLink = MakeButton(w, i, retryCatalogueText, RetryCatalogueCommand);
    UseHandCursor(f.retryLink);
    f.gameList = CreateChildControl(w, i, L"LISTBOX", L"Biblioteca de juegos",
                             WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS |
                                 LBS_OWNERDRAWFIXED | LBS_NOTIFY,
                             GameListCommand);
    // Without a list the other controls are still made; Layout then plans for a single row.
    if (f.gameList != nullptr) {
        SetWindowSubclass(f.gameList, GameListWheel, wheelSubclassId,
                          reinterpret_cast<DWORD_PTR>(&f_));
        // The flagship is row 0 and selected from the start, so there is a game to show before any
        // catalogue arrives. The list keeps its own copy of the string (LBS_HASSTRINGS), so this
        // local one may go.
        const std::wstring flagshipTitle(FlagshipPackage().title);
        SendMessageW(f.gameList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(flagshipTitle.c_str()));
        // Selecting by message sends no LBN_SELCHANGE, so ShowSelectedGame does not run in the
        // middle of making the controls.
        SendMessageW(f.gameList, LB_SETCURSEL, 0, 0);
    }
    f.coverArt = CreateChildControl(w, i, L"STATIC", L"Portada del juego", SS_OWNERDRAW, CoverArtId);
    // Loaded at its own size, as the zero width and height ask. The bitmap is not shared, so
    // coverBitmap owns it and must free it.
    f.coverBitmap.reset(static_cast<HBITMAP>(
        LoadImageW(instance_, MAKEINTRESOURCEW(2), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    f.genreLabel = CreateChildControl(w, i, L"STATIC", L"ACCIÓN  /  WINDOWS", 0);
    // Wraps onto a second line when even the smaller title font needs more than one.
    f.gameTitleLabel = CreateChildControl(w, i, L"STATIC", L"", SS_NOPREFIX);
    f.gameStatusLabel = CreateChildControl(w, i, L"STATIC", L"", 0);
    f.primaryButton = MakeButton(w, i, L"", PrimaryActionCommand);
    f.playInstalledButton = MakeButton(w, i, L"Jugar", PlayInstalledCommand);
    f.controlsButton = MakeButton(w, i, L"Controles", ControlsCommand);
    f.controlsText = CreateChildControl(w, i, L"STATIC", L"", 0);
    f.uninstallButton = MakeButton(w, i, L"Desinstalar", UninstallCommand);
    f.verifyButton = MakeButton(w, i, verifyButtonText, VerifyFilesCommand);
    f.backButton = MakeButton(w, i, L"Volver a TALVOREN", ReturnToWebCommand);
    f.locationButton = MakeButton(w, i, L"Ubicación", GamesLocationCommand);
    f.languageButton = MakeButton(w, i, L"Idioma", LanguageCommand);
    f.pauseButton = MakeButton(w, i, L"Pausar", PauseDownloadCommand);
    f.cancelDownloadButton = MakeButton(w, i, L"Cancelar descarga", CancelDownloadCommand);
    f.settingsCaption = CreateChildControl(w, i, L"STATIC", L"Ajustes del juego", 0);
    f.downloadCaption = CreateChildControl(w, i, L"STATIC", L"Descarga en curso", 0);
    f.downloadDetail = CreateChildControl(w, i, L"STATIC", L"", 0);
    f.settingsHint = CreateChildControl(w, i, L"STATIC", L"Gráficos automáticos al iniciar", 0);
    // In the Tab order while an install runs: where the focus goes after a confirmation, a
    // place from which no key undoes it.
    f.progressBar = CreateChildControl(w, i, L"STATIC", L"Progreso de descarga",
                                       SS_OWNERDRAW | SS_NOTIFY | WS_TABSTOP);
    RepaintOnFocusChange(f.progressBar);
    f.progressPercent = CreateChildControl(w, i, L"STATIC", L"0%", SS_RIGHT);
    // The icon and the fonts are sent to the controls as messages, so both steps have to follow
    // the creation of every control they reach.
    SetBrandIcon();
    UpdateFonts();
}

// Loads the icon at the size for the current DPI. It is loaded as shared: Windows owns it, and
// neither this icon nor the one it replaces may be destroyed here.
void LibraryFace::SetBrandIcon() {
    if (f_.brandIcon == nullptr) return;
    const int size = ScaleRounded(22, Dpi());
    const auto icon = static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_SHARED));
    if (icon != nullptr) SendMessageW(f_.brandIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

// Made for the window's DPI, and made again when the window's DPI has changed since.
void LibraryFace::UpdateFonts() {
    LibraryParts& f = f_;
    const UINT dpi = Dpi();
    // The body font stands for the whole set. Layout calls this on every pass, so an unchanged DPI
    // must cost nothing; a body font that could not be made is tried again on the next pass.
    if (f.fontDpi == dpi && f.fonts[BodyFont]) return;
    // The new set is built beside the old one, since the controls go on using the old fonts until
    // each has been given its new one.
    std::array<UniqueFont, LibraryFontCount> fonts;
    for (int n = 0; n < LibraryFontCount; ++n) {
        const FontSpec& spec = fontSpecs[n];
        // A negative height asks for the height of the characters themselves; a positive one would
        // include the internal leading and make the text smaller.
        fonts[static_cast<std::size_t>(n)].reset(CreateFontW(
            -ScaleRounded(spec.size, dpi), 0, 0, 0, spec.weight, FALSE, FALSE, FALSE,
            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
            DEFAULT_PITCH | FF_DONTCARE, spec.face));
    }
    const auto font = [&fonts](LibraryFont which) { return fonts[which].get(); };
    SetControlFont(f.brandTitle, font(Bold17Font));
    SetControlFont(f.pageTitle, font(PageTitleFont));
    SetControlFont(f.libraryCaption, font(Bold17Font));
    SetControlFont(f.settingsCaption, font(Bold17Font));
    SetControlFont(f.downloadCaption, font(Bold17Font));
    SetControlFont(f.progressPercent, font(Bold17Font));
    SetControlFont(f.genreLabel, font(Semibold15Font));
    SetControlFont(f.gameTitleLabel, font(f.fontDpi == 0 || f.largeTitle ? Title45Font : Title32Font));
    // The accent buttons and the tabs draw in the semibold face: their font, so that what
    // measures them and what draws them agree.
    for (HWND semibold :
         {f.libraryTab, f.upcomingTab, f.confirmButton, f.primaryButton, f.pauseButton}) {
        // Should the semibold face fail, these controls take the body font and stay in step with
        // the other buttons.
        SetControlFont(semibold, font(Semibold15Font) ? font(Semibold15Font) : font(BodyFont));
    }
    for (HWND body : {f.pageText, f.folderCaption, f.spaceInfo,
                      f.languageCaption, f.pageCancelButton, f.gameStatusLabel,
                      f.controlsButton, f.playInstalledButton, f.controlsText, f.uninstallButton,
                      f.verifyButton,
                      f.backButton, f.locationButton, f.languageButton,
                      f.cancelDownloadButton,
                      f.downloadDetail, f.settingsHint, f.notice, f.retryLink}) {
        SetControlFont(body, font(BodyFont));
    }
    // The controls now hold the new fonts; the old ones can go.
    f.fonts = std::move(fonts);
    f.fontDpi = dpi;
}

// Enters the library afresh: it starts on the library page whatever page was left, asks for the
// catalogue at once and then again on the timer. SW_SHOWNA shows the container without activating
// it, and the focus is set separately once the controls are rebuilt.
void LibraryFace::Open() {
    if (container_ == nullptr) return;
    f_.libraryPage = LibraryPage::Library;
    ShowWindow(container_, SW_SHOWNA);
    Rebuild();
    host_.RefreshCatalogue();
    SetTimer(container_, catalogueRefreshTimerId, catalogueRefreshPeriodMs, nullptr);
    SetFocus(f_.primaryButton);
    TellWaitingUninstallFailure();
}

// Leaves the library for good until the next Open, so the periodic catalogue refresh stops as
// well. Cover, in contrast, only hides the container.
void LibraryFace::Leave() {
    if (container_ == nullptr) return;
    KillTimer(container_, catalogueRefreshTimerId);
    ShowWindow(container_, SW_HIDE);
}

// Hides the library for a while. The page and the refresh timer stay as they are, so Restore can
// bring back the same page; the timer's handler skips its refresh while a game runs.
void LibraryFace::Cover() {
    if (container_ != nullptr) ShowWindow(container_, SW_HIDE);
}

// Undoes Cover: the same page comes back, rebuilt because things may have changed meanwhile.
// Unlike Open it neither asks for the catalogue nor moves the focus.
void LibraryFace::Restore() {
    if (container_ == nullptr) return;
    ShowWindow(container_, SW_SHOWNA);
    Rebuild();
    TellWaitingUninstallFailure();
}

// Posted: whoever brings the library back finishes first.
void LibraryFace::TellWaitingUninstallFailure() {
    if (uninstallFailureWaiting_) PostMessageW(container_, WM_UNINSTALL_REFUSED, 0, 0);
}

// Places the controls for the current page and window size: it measures the texts, has PlanLibrary
// work out the rectangles, moves what differs and repaints only if something did. Running it again
// with nothing changed is harmless.
void LibraryFace::Layout() {
    LibraryParts& f = f_;
    RECT client{};
    GetClientRect(container_, &client);
    // Minimised, or not made yet: keep the last places.
    if (client.right <= 0 || client.bottom <= 0 || f.backButton == nullptr) return;
    UpdateFonts();  // the texts are measured in the fonts for this DPI
    const FaceTextMeasure measure(f);
    // The last value says whether to plan with the pause button. It is false only while a progress
    // view is up without one, as in a check of the files; with no progress view it is true. The
    // row count falls back to 1 when there is no list.
    const LibraryLayout l = PlanLibrary(
        {client.right, client.bottom, Dpi(), f.libraryPage,
         f.gameList ? static_cast<int>(SendMessageW(f.gameList, LB_GETCOUNT, 0, 0)) : 1,
         f.languageOptionCount, &measure, f.noticeKind != NoticeKind::None, f.noticeRetry,
         f.updateOffered, f.verifyButtonShown,
         f.pauseShown || !(f.installShown || f.verifyShown)});
    // No plan for this input: the controls and the stored rectangles keep their last state.
    if (!l.laidOut) return;
    // Nothing moved, nothing to paint again.
    bool changed = !(f.headerRect == l.header && f.heroRect == l.hero &&
                     f.listPanelRect == l.listPanel && f.sidePanelRect == l.sidePanel);
    // Stored only after the comparison above, which needs the rectangles of the previous pass.
    f.headerRect = l.header;
    f.heroRect = l.hero;
    f.listPanelRect = l.listPanel;
    f.sidePanelRect = l.sidePanel;
    for (const auto& [control, box] :
         {std::pair{f.brandIcon, l.brandIcon}, std::pair{f.brandTitle, l.brandTitle},
          std::pair{f.backButton, l.backButton}, std::pair{f.libraryTab, l.libraryTab},
          std::pair{f.upcomingTab, l.upcomingTab}}) {
        // The call stands on the left of the "or" on purpose. With the flag first,
        // short-circuiting would skip every control after the first one that moved. The same order
        // is kept in all the placing code below.
        changed = PlaceControl(control, box) || changed;
    }
    // On the library page DecideShown has already decided whether the cover is visible, so placing
    // it does not show it there. Any placement other than these two leaves the cover untouched.
    if (l.coverPlacement == CoverPlacement::Place) {
        changed = PlaceControl(f.coverArt, l.coverArt) || changed;
        if (f.libraryPage != LibraryPage::Library) ShowControl(f.coverArt, true);
    } else if (l.coverPlacement == CoverPlacement::Hide) {
        ShowControl(f.coverArt, false);
    }
    // Only the current page's controls are placed; those belonging to the other pages keep their
    // old positions until their page is laid out.
    changed = (f.libraryPage == LibraryPage::Library ? PlaceLibraryPage(l) : PlaceOtherPage(l)) ||
              changed;
    // The container's whole background is erased and painted again, because a control that moved
    // uncovers what was behind it.
    if (changed) InvalidateRect(container_, nullptr, TRUE);
}

// Places the controls of the library page and returns whether anything changed, be it a position,
// the row height or the title's font.
bool LibraryFace::PlaceLibraryPage(const LibraryLayout& l) {
    LibraryParts& f = f_;
    bool moved = false;
    // The height is compared first, so that an unchanged one does not count as a move and repaint
    // the face on every pass.
    if (f.gameList != nullptr &&
        SendMessageW(f.gameList, LB_GETITEMHEIGHT, 0, 0) != l.listItemHeight) {
        SendMessageW(f.gameList, LB_SETITEMHEIGHT, 0, l.listItemHeight);
        moved = true;
    }
    // The choice is remembered as well as applied: UpdateFonts reads it when the DPI changes, to
    // give the title the same one of its two sizes again.
    if (f.largeTitle != l.largeTitleFont) {
        f.largeTitle = l.largeTitleFont;
        SetControlFont(f.gameTitleLabel, f.fonts[l.largeTitleFont ? Title45Font : Title32Font].get());
        moved = true;
    }
    moved = PlaceControl(f.genreLabel, l.genreLabel) || moved;
    moved = PlaceControl(f.gameTitleLabel, l.gameTitleLabel) || moved;
    moved = PlaceControl(f.gameStatusLabel, l.gameStatusLabel) || moved;
    moved = PlaceControl(f.primaryButton, l.primaryButton) || moved;
    moved = PlaceControl(f.controlsButton, l.controlsButton) || moved;
    // The same flag goes into the plan and decides in DecideShown whether this button can appear.
    // Without an update it is hidden and keeps its last place.
    if (f.updateOffered) {
        moved = PlaceControl(f.playInstalledButton, l.playInstalledButton) || moved;
    }
    moved = PlaceControl(f.libraryCaption, l.libraryCaption) || moved;
    moved = PlaceControl(f.notice, l.notice) || moved;
    moved = PlaceControl(f.retryLink, l.retryLink) || moved;
    // The separator is a stored rectangle, not a control, so no PlaceControl reports its move; it
    // has to ask for the repaint itself.
    if (!(f.noticeDotRect == l.noticeSeparator)) {
        f.noticeDotRect = l.noticeSeparator;
        moved = true;
    }
    moved = PlaceControl(f.gameList, l.gameList) || moved;
    moved = PlaceControl(f.settingsCaption, l.settingsCaption) || moved;
    moved = PlaceControl(f.settingsHint, l.settingsHint) || moved;
    moved = PlaceControl(f.languageButton, l.languageButton) || moved;
    moved = PlaceControl(f.locationButton, l.locationButton) || moved;
    moved = PlaceControl(f.uninstallButton, l.uninstallButton) || moved;
    if (f.verifyButtonShown) moved = PlaceControl(f.verifyButton, l.verifyButton) || moved;
    // The progress controls are placed even while hidden, in the same pass as the settings they
    // take turns with.
    moved = PlaceControl(f.downloadDetail, l.downloadDetail) || moved;
    moved = PlaceControl(f.downloadCaption, l.downloadCaption) || moved;
    moved = PlaceControl(f.progressPercent, l.progressPercent) || moved;
    moved = PlaceControl(f.progressBar, l.progressBar) || moved;
    moved = PlaceControl(f.pauseButton, l.pauseButton) || moved;
    moved = PlaceControl(f.cancelDownloadButton, l.cancelDownloadButton) || moved;
    return moved;
}

// Serves every page but the library: both forms, the controls page and the upcoming page. Controls
// the current page does not show are mostly placed too, since visibility is decided elsewhere.
bool LibraryFace::PlaceOtherPage(const LibraryLayout& l) {
    LibraryParts& f = f_;
    bool moved = false;
    moved = PlaceControl(f.pageTitle, l.pageTitle) || moved;
    moved = PlaceControl(f.folderCaption, l.folderCaption) || moved;
    moved = PlaceControl(f.pageText, l.pageText) || moved;
    moved = PlaceControl(f.spaceInfo, l.spaceInfo) || moved;
    // One button for two pages: PlaceLibraryPage places it among the settings, this places it on
    // the install form, so each switch between them moves it.
    moved = PlaceControl(f.locationButton, l.locationButton) || moved;
    moved = PlaceControl(f.languageCaption, l.languageCaption) || moved;
    // Goes through all the option buttons, not just those filled in, so the plan must hold a
    // rectangle for each.
    for (std::size_t n = 0; n < f.languageOptions.size(); ++n) {
        moved = PlaceControl(f.languageOptions[n], l.languageOptions[n]) || moved;
    }
    moved = PlaceControl(f.confirmButton, l.confirmButton) || moved;
    if (f.libraryPage == LibraryPage::Controls) {
        moved = PlaceControl(f.controlsText, l.controlsText) || moved;
    }
    moved = PlaceControl(f.pageCancelButton, l.pageCancelButton) || moved;
    return moved;
}

// Clearing fontDpi makes the next UpdateFonts build the whole set again even at an unchanged DPI.
// Until then the controls still hold the handles of the fonts deleted here.
void LibraryFace::DeleteGraphics() {
    f_.coverBitmap.reset();
    for (UniqueFont& font : f_.fonts) font.reset();
    f_.fontDpi = 0;
}

// Runs the command of a button or the list. Pressed keys end up here too, as HandleKey's helpers
// click the matching button instead of acting on their own.
void LibraryFace::OnCommand(WORD id, WORD code) {
    LibraryParts& f = f_;
    // Checked when the command arrives, besides the disabling of the controls: during an install,
    // a check of the files or a modal dialog the page must not change.
    const bool pagesFree =
        Shown() && !f.installShown && !f.verifyShown && !host_.Modal().ModalBusy();
    switch (id) {
    case PrimaryActionCommand:
        PlayOrInstall();
        return;
    case UninstallCommand:
        ConfirmUninstall();
        return;
    case PlayInstalledCommand:
        PlayInstalledVersion();
        return;
    case VerifyFilesCommand:
        VerifyOrRepair();
        return;
    case ControlsCommand:
        if (pagesFree) SwitchPage(LibraryPage::Controls, f.pageCancelButton);
        return;
    case GameListCommand:
        // The list also reports focus changes and double clicks under the same id; only a changed
        // selection shows another game.
        if (code == LBN_SELCHANGE) ShowSelectedGame();
        return;
    case GamesLocationCommand:
        ChangeGamesLocation();
        return;
    case RetryCatalogueCommand:
        host_.RefreshCatalogue();
        return;
    case LanguageCommand:
        if (!f.installShown && !f.verifyShown && !host_.Modal().ModalBusy())
            ShowLanguagePage(LibraryPage::Language);
        return;
    case ReturnToWebCommand:
        host_.ShowWebFace();
        return;
    case CancelDownloadCommand:
        // The install and the check of the files share this button, so what it cancels depends on
        // which of the two is up.
        if (f.verifyShown) {
            CancelVerification();
        } else {
            ConfirmCancelInstall();
        }
        return;
    case PauseDownloadCommand:
        PauseOrResume();
        return;
    case LibraryTabCommand:
        if (pagesFree) SwitchPage(LibraryPage::Library, f.libraryTab);
        return;
    case UpcomingTabCommand:
        if (pagesFree) SwitchPage(LibraryPage::Upcoming, f.upcomingTab);
        return;
    case ConfirmPageCommand:
        ConfirmLanguagePage();
        return;
    case PageCancelCommand:
        if (pagesFree) SwitchPage(LibraryPage::Library, f.primaryButton);
        return;
    default:
        break;
    }
    // What is left are the language options. The first id plus 2 gives option 2, which counts only
    // if at least three options are filled in and a form page is showing; any other id falls
    // outside the range and does nothing.
    const int option = id - FirstLanguageOptionCommand;
    const bool form = IsFormPage(f.libraryPage);
    if (option >= 0 && option < f.languageOptionCount && form) {
        f.selectedLanguageOption = option;
        // All of them repaint, not just the new choice: the one chosen before has to lose its
        // mark.
        for (HWND button : f.languageOptions) {
            if (button != nullptr) InvalidateRect(button, nullptr, FALSE);
        }
    }
}

// Returns true when the key has been used up and false when the caller should treat it as usual.
// The two arrow helpers can be tried in turn because each refuses a focus that is not on its own
// controls.
bool LibraryFace::HandleKey(HWND focus, WPARAM key) {
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        return MoveAmongOptions(focus, key) || MoveBetweenTabs(focus, key);
    case VK_RETURN:
        // Enter on the selected game does what the primary button does. With the focus elsewhere
        // the key is not taken here.
        if (focus != f_.gameList || focus == nullptr) return false;
        PlayOrInstall();
        return true;
    case VK_ESCAPE:
        return GoBack();
    default:
        return false;
    }
}

// As radio buttons: the arrow moves the choice with the focus; up and down go a row of two.
bool LibraryFace::MoveAmongOptions(HWND focus, WPARAM key) {
    LibraryParts& f = f_;
    const auto at = std::find(f.languageOptions.begin(), f.languageOptions.end(), focus);
    // The null test matters: an option button that could not be made is stored as null, and a
    // missing focus would match it.
    if (focus == nullptr || at == f.languageOptions.end()) return false;
    const int from = static_cast<int>(at - f.languageOptions.begin());
    // The options are numbered row by row, two to a row. Down from option 1 goes to 3, if there
    // are at least four; left from option 2 goes to 1, the end of the row above.
    const int step = key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : key == VK_UP ? -2 : 2;
    const int to = from + step;
    if (to < 0 || to >= f.languageOptionCount) return true;  // at the edge: the key stays here
    const HWND next = f.languageOptions[static_cast<std::size_t>(to)];
    // Focus first, then the click, which reaches OnCommand like one from the mouse and sets the
    // chosen option there.
    SetFocus(next);
    SendMessageW(next, BM_CLICK, 0, 0);
    return true;
}

// The two tabs: the arrow opens the other one, as a tab strip does.
bool LibraryFace::MoveBetweenTabs(HWND focus, WPARAM key) {
    const LibraryParts& f = f_;
    if (focus == nullptr || (focus != f.libraryTab && focus != f.upcomingTab)) return false;
    // Up and down have no meaning on the tabs but are used up, so the focus does not wander off
    // them.
    if (key != VK_LEFT && key != VK_RIGHT) return true;
    const HWND other = focus == f.libraryTab ? f.upcomingTab : f.libraryTab;
    // With only two tabs, left and right both lead to the other one. While an install or a check
    // holds the page the tab is disabled and not clicked, yet the key still counts as used.
    if (IsWindowEnabled(other) != FALSE) SendMessageW(other, BM_CLICK, 0, 0);
    return true;
}

// The way back the page shows: a form or the controls page to the details, the upcoming page
// to the library tab, the library to the web face.
bool LibraryFace::GoBack() {
    const LibraryParts& f = f_;
    const HWND way = f.libraryPage == LibraryPage::Library    ? f.backButton
                     : f.libraryPage == LibraryPage::Upcoming ? f.libraryTab
                                                              : f.pageCancelButton;
    // Visible here includes the container, so a hidden library does not take Escape. Neither does
    // a disabled way back, such as the library's own during an install; the key then goes on to
    // the caller.
    if (way == nullptr || !IsWindowVisible(way) || !IsWindowEnabled(way)) return false;
    SendMessageW(way, BM_CLICK, 0, 0);
    return true;
}

// Changes the page without asking whether it may; OnCommand checks that first. The page is set
// before the rebuild, and the focus comes last because Windows does not give it to a disabled
// control.
void LibraryFace::SwitchPage(LibraryPage page, HWND focus) {
    f_.libraryPage = page;
    Rebuild();
    SetFocus(focus);
}

}  // namespace talvoren
