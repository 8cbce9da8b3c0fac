// The library's two decisions as tables, without a window: what every control shows for a game,
// its install state and the page, and how the install progress view moves on status by status.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "install/install_pipeline.h"
#include "library/install_view_state.h"
#include "library/library_details.h"
#include "library/library_texts.h"
#include "library/verification_texts.h"

namespace talvoren {
namespace {

// ---- The details of a game ----

std::vector<std::pair<std::string, const ControlDetail*>> Named(const LibraryDetails& d) {
    // Pairs each control with its name so the tables can speak of sets of names. The pointers lead
    // into `d`, which must outlive the result. A control left out here is invisible to Texts and
    // Where: verifyButton, playInstalledButton and pauseButton are not in the list and are tested
    // directly in the verification test.
    std::vector<std::pair<std::string, const ControlDetail*>> named = {
        {"brandIcon", &d.brandIcon},
        {"brandTitle", &d.brandTitle},
        {"libraryTab", &d.libraryTab},
        {"upcomingTab", &d.upcomingTab},
        {"pageTitle", &d.pageTitle},
        {"pageText", &d.pageText},
        {"folderCaption", &d.folderCaption},
        {"spaceInfo", &d.spaceInfo},
        {"languageCaption", &d.languageCaption},
        {"confirmButton", &d.confirmButton},
        {"pageCancelButton", &d.pageCancelButton},
        {"libraryCaption", &d.libraryCaption},
        {"gameList", &d.gameList},
        {"coverArt", &d.coverArt},
        {"genreLabel", &d.genreLabel},
        {"gameTitleLabel", &d.gameTitleLabel},
        {"gameStatusLabel", &d.gameStatusLabel},
        {"primaryButton", &d.primaryButton},
        {"controlsButton", &d.controlsButton},
        {"controlsText", &d.controlsText},
        {"uninstallButton", &d.uninstallButton},
        {"backButton", &d.backButton},
        {"locationButton", &d.locationButton},
        {"languageButton", &d.languageButton},
        {"cancelDownloadButton", &d.cancelDownloadButton},
        {"settingsCaption", &d.settingsCaption},
        {"downloadCaption", &d.downloadCaption},
        {"downloadDetail", &d.downloadDetail},
        {"settingsHint", &d.settingsHint},
        {"progressBar", &d.progressBar},
        {"progressPercent", &d.progressPercent},
    };
    // Every option slot is named, used or not, as languageOption0, languageOption1 and so on. A
    // slot beyond the game's own languages therefore has to be hidden explicitly to satisfy the
    // tables.
    for (std::size_t n = 0; n < d.languageOptions.size(); ++n) {
        named.emplace_back("languageOption" + std::to_string(n), &d.languageOptions[n]);
    }
    return named;
}

using Names = std::set<std::string>;

// Every name in the space-separated groups.
Names Group(std::initializer_list<const char*> groups) {
    // Each argument may hold several names separated by spaces, so the constants below can be
    // combined with single names. Being a set, the result ignores order and repetition.
    Names names;
    for (const char* group : groups) {
        std::istringstream words(group);
        for (std::string word; words >> word;) names.insert(word);
    }
    return names;
}

// The controls whose state (shown or enabled) is `value`; nullopt: those left as they are.
template <typename Member>
Names Where(const LibraryDetails& d, Member member, std::optional<bool> value) {
    // `member` is &ControlDetail::shown or &ControlDetail::enabled. Both are optional, and the
    // comparison keeps three answers apart: true, false and not decided. A control whose enabled
    // state is undecided appears neither among the enabled nor among the disabled ones.
    Names names;
    for (const auto& [name, detail] : Named(d)) {
        if ((*detail).*member == value) names.insert(name);
    }
    return names;
}

// Collects the texts that the decision sets and leaves out the others. A text set to the empty
// string stays in the map, which is different from one that is not set: the confirmation page
// without a games folder expects an empty pageText, not a missing one.
std::map<std::string, std::wstring> Texts(const LibraryDetails& d) {
    std::map<std::string, std::wstring> texts;
    for (const auto& [name, detail] : Named(d)) {
        if (detail->text) texts[name] = *detail->text;
    }
    return texts;
}

// These groups list what is shown together: the header on every page, the card and the settings on
// the library page, and the progress controls in the settings' place while an install is shown.
constexpr char header[] = "brandIcon brandTitle libraryTab upcomingTab backButton";
constexpr char card[] =
    "libraryCaption gameList coverArt genreLabel gameTitleLabel gameStatusLabel";
constexpr char settings[] =
    "primaryButton controlsButton uninstallButton languageButton settingsCaption settingsHint "
    "locationButton";
constexpr char progress[] =
    "progressBar progressPercent cancelDownloadButton downloadCaption downloadDetail";
// What can be used while nothing is running, whatever the page: enabled says nothing about being
// visible, so a button hidden by another page still counts here.
constexpr char idleControls[] =
    "libraryTab upcomingTab gameList controlsButton locationButton primaryButton backButton";
// These join the idle controls once the game is installed and are disabled, though still shown,
// before that.
constexpr char installedOnly[] = "languageButton uninstallButton";

// The game built into the library. The input carries no version for it, yet the status line is
// expected to show one, so that number comes from elsewhere in the program.
LibraryDetailsInput Flagship(bool installed) {
    LibraryDetailsInput in;
    in.flagship = true;
    in.title = L"Ashfall 2";
    in.packageSize = 6724100809;
    in.installSize = 6923741096;
    in.installed = installed;
    in.installedLanguage = installed ? L"Español" : L"";
    in.languageOptionCount = 2;
    return in;
}

// A game from the catalogue, with its own version and three languages instead of two, which is why
// its pages show a third option.
LibraryDetailsInput Catalogue(bool installed) {
    LibraryDetailsInput in;
    in.flagship = false;
    in.title = L"Juego Uno";
    in.version = L"1.0.0";
    in.packageSize = 1050000000;
    in.installSize = 2000000000;
    in.installed = installed;
    in.installedLanguage = installed ? L"English (United States)" : L"";
    in.languageOptionCount = 3;
    return in;
}

// This and the helpers below take the input by value and return the changed copy, so they can be
// nested around Flagship or Catalogue within a table row.
LibraryDetailsInput On(LibraryDetailsInput in, LibraryPage page) {
    in.page = page;
    return in;
}

LibraryDetailsInput Installing(LibraryDetailsInput in) {
    in.installShown = true;
    return in;
}

LibraryDetailsInput BeingUninstalled(LibraryDetailsInput in) {
    in.uninstalling = true;
    return in;
}

// The install confirmation page for a folder. `free` is nullopt when no free-space figure could be
// had, and `kept` says that a package from an earlier download is still there.
LibraryDetailsInput Place(LibraryDetailsInput in, std::optional<std::uint64_t> free, bool kept,
                          const wchar_t* root = L"D:\\Juegos") {
    in.page = LibraryPage::InstallConfirm;
    in.gamesRoot = root;
    in.freeBytes = free;
    in.keptPackage = kept;
    return in;
}

// Sizes are decimal with a comma: 6724100809 bytes read as 6,72 GB, and 1050000000 bytes as 1,05
// GB in the next constant. A no-break space holds the word and the version number together.
constexpr wchar_t flagshipDownload[] = L"6,72 GB de descarga  ·  Versión\u00A00.4.11";
constexpr wchar_t catalogueDownload[] = L"1,05 GB de descarga  ·  Versión\u00A01.0.0";
constexpr wchar_t installedHere[] = L"Instalado en este equipo";
constexpr wchar_t flagshipGenre[] = L"ACCIÓN  /  WINDOWS";
constexpr wchar_t catalogueGenre[] = L"JUEGO PARA WINDOWS";
constexpr wchar_t languageText[] =
    L"El juego usará este idioma para voces, textos y subtítulos la próxima vez que lo abras.";

// Each row gives one input and everything the decision must say about the named controls. The sets
// are compared whole, so a control shown, enabled or given a text without being listed fails the
// row just as a missing one does.
TEST(LibraryDetails, EveryControlForEachGameStateAndPage) {
    struct Case {
        const char* name;
        LibraryDetailsInput input;
        std::map<std::string, std::wstring> texts;
        // All the texts the decision sets, including those of controls the page hides, since texts
        // are decided apart from visibility.
        Names shown;
        Names left;  // shown or hidden by someone else
        Names enabled;
        Names disabled;
    };
    // The texts that both flagship states share on the library page. A row adds its own to these
    // or replaces them through `with`.
    const std::map<std::string, std::wstring> flagshipCard = {
        {"gameTitleLabel", L"Ashfall 2"}, {"genreLabel", flagshipGenre},
        {"locationButton", L"Ubicación"}, {"pageCancelButton", L"Cancelar"}};
    const std::map<std::string, std::wstring> catalogueCard = {
        {"gameTitleLabel", L"Juego Uno"}, {"genreLabel", catalogueGenre},
        {"locationButton", L"Ubicación"}, {"pageCancelButton", L"Cancelar"}};
    // Merges two sets of texts, and the second wins on a repeated name. The confirmation page
    // relies on that: its "Cambiar carpeta" replaces the card's "Ubicación" on the same button.
    const auto with = [](std::map<std::string, std::wstring> texts,
                         std::map<std::string, std::wstring> more) {
        for (auto& [name, text] : more) texts[name] = text;
        return texts;
    };
    // The install page of the catalogue game not installed: what its rows share.
    const std::map<std::string, std::wstring> catalogueConfirm =
        with(catalogueCard, {{"gameStatusLabel", catalogueDownload},
                             {"settingsHint", L"Elige el idioma al instalar"},
                             {"primaryButton", L"Instalar"},
                             {"pageTitle", L"Instalar Juego Uno"},
                             {"languageCaption", L"02  /  IDIOMA DEL JUEGO"},
                             {"locationButton", L"Cambiar carpeta"}});
    const Names idle = Group({idleControls});
    const Names idleInstalled = Group({idleControls, installedOnly});
    const Names none;
    // Holds two language options, enough for the flagship. Rows for the catalogue game add
    // languageOption2 themselves.
    const char* confirmPage =
        "pageTitle pageText folderCaption spaceInfo languageCaption confirmButton "
        "pageCancelButton locationButton languageOption0 languageOption1";
    // In the confirmation rows the space needed depends on the kept download: the catalogue game
    // asks for up to 3,4 GB, but for 2,3 GB when its package of 1,05 GB is already there. With 3,0
    // GB free the row without a kept package gets the warning. Even then confirmButton is in
    // neither the enabled nor the disabled set: the decision leaves its state alone.
    const Case cases[] = {
        {"flagship not installed",
         Flagship(false),
         with(flagshipCard, {{"gameStatusLabel", flagshipDownload},
                             {"settingsHint", L"Gráficos automáticos al iniciar"},
                             {"primaryButton", L"Instalar"}}),
         Group({header, card, settings}), none, idle, Group({installedOnly})},
        {"flagship installed",
         Flagship(true),
         with(flagshipCard, {{"gameStatusLabel", installedHere},
                             {"settingsHint", L"Español  ·  Gráficos automáticos"},
                             {"primaryButton", L"Jugar"}}),
         Group({header, card, settings}), none, idleInstalled, none},
        {"catalogue game not installed",
         Catalogue(false),
         with(catalogueCard, {{"gameStatusLabel", catalogueDownload},
                              {"settingsHint", L"Elige el idioma al instalar"},
                              {"primaryButton", L"Instalar"}}),
         Group({header, card, settings}), none, idle, Group({installedOnly})},
        {"catalogue game installed",
         Catalogue(true),
         with(catalogueCard, {{"gameStatusLabel", installedHere},
                              {"settingsHint", L"English (United States)"},
                              {"primaryButton", L"Jugar"}}),
         Group({header, card, settings}), none, idleInstalled, none},
        // Its uninstall checks it and moves it aside: nothing may play, install or change it
        // meanwhile; the list and the pages stay usable for the other games.
        {"flagship being uninstalled",
         BeingUninstalled(Flagship(true)),
         with(flagshipCard, {{"gameStatusLabel", L"Desinstalando…"},
                             {"settingsHint", L"Español  ·  Gráficos automáticos"},
                             {"primaryButton", L"Jugar"}}),
         Group({header, card, settings}), none,
         Group({"libraryTab upcomingTab gameList controlsButton backButton"}),
         Group({"primaryButton locationButton", installedOnly})},
        {"catalogue game being uninstalled",
         BeingUninstalled(Catalogue(true)),
         with(catalogueCard, {{"gameStatusLabel", L"Desinstalando…"},
                              {"settingsHint", L"English (United States)"},
                              {"primaryButton", L"Jugar"}}),
         Group({header, card, settings}), none,
         Group({"libraryTab upcomingTab gameList controlsButton backButton"}),
         Group({"primaryButton locationButton", installedOnly})},
        // The status line is the progress view's then, and the hint waits.
        {"install view shown",
         Installing(Catalogue(false)),
         with(catalogueCard, {{"primaryButton", L"Instalar"}}),
         Group({header, card, progress}), none, none, Group({idleControls, installedOnly})},
        {"upcoming page",
         On(Flagship(false), LibraryPage::Upcoming),
         with(flagshipCard, {{"gameStatusLabel", flagshipDownload},
                             {"settingsHint", L"Gráficos automáticos al iniciar"},
                             {"primaryButton", L"Instalar"},
                             {"pageTitle", L"Próximas experiencias"},
                             {"pageText", L"Aún no hay próximos juegos anunciados."}}),
         Group({header, "pageTitle pageText"}), none, idle, Group({installedOnly})},
        {"flagship controls page",
         On(Flagship(true), LibraryPage::Controls),
         with(flagshipCard, {{"gameStatusLabel", installedHere},
                             {"settingsHint", L"Español  ·  Gráficos automáticos"},
                             {"primaryButton", L"Jugar"},
                             {"pageTitle", L"Controles de Ashfall 2"},
                             {"controlsText", flagshipControlsText},
                             {"pageCancelButton", L"Volver a la biblioteca"}}),
         Group({header, "pageTitle controlsText pageCancelButton"}), none, idleInstalled, none},
        {"catalogue controls page",
         On(Catalogue(false), LibraryPage::Controls),
         with(catalogueCard, {{"gameStatusLabel", catalogueDownload},
                              {"settingsHint", L"Elige el idioma al instalar"},
                              {"primaryButton", L"Instalar"},
                              {"pageTitle", L"Controles de Juego Uno"},
                              {"controlsText", catalogueControlsText},
                              {"pageCancelButton", L"Volver a la biblioteca"}}),
         Group({header, "pageTitle controlsText pageCancelButton"}), none, idle,
         Group({installedOnly})},
        {"install confirmation with room",
         Place(Flagship(false), 250000000000, false),
         with(flagshipCard,
              {{"gameStatusLabel", flagshipDownload},
               {"settingsHint", L"Gráficos automáticos al iniciar"},
               {"primaryButton", L"Instalar"},
               {"pageTitle", L"Instalar Ashfall 2"},
               {"languageCaption", L"02  /  IDIOMA DEL JUEGO"},
               {"pageText", L"D:\\Juegos"},
               {"spaceInfo", L"250,0 GB disponibles  ·  hasta 14,0 GB necesarios"},
               {"confirmButton", L"Confirmar y descargar"},
               {"locationButton", L"Cambiar carpeta"}}),
         Group({header, confirmPage}), Group({"coverArt"}), idle, Group({installedOnly})},
        {"install confirmation with a kept download",
         Place(Catalogue(false), 250000000000, true),
         with(catalogueConfirm,
              {{"pageText", L"D:\\Juegos"},
               {"spaceInfo", L"250,0 GB disponibles  ·  hasta 2,3 GB necesarios\r\n"
                             L"Descarga local encontrada: se comprobará antes de instalar."},
               {"confirmButton", L"Verificar y continuar"}}),
         Group({header, confirmPage, "languageOption2"}), Group({"coverArt"}), idle,
         Group({installedOnly})},
        {"install confirmation without a free-space figure",
         Place(Catalogue(false), std::nullopt, false, L""),
         with(catalogueConfirm,
              {{"pageText", L""},
               {"spaceInfo", L"Hasta 3,4 GB necesarios. Elige una unidad local."},
               {"confirmButton", L"Confirmar y descargar"}}),
         Group({header, confirmPage, "languageOption2"}), Group({"coverArt"}), idle,
         Group({installedOnly})},
        {"install confirmation without enough space",
         Place(Catalogue(false), 3000000000, false),
         with(catalogueConfirm,
              {{"pageText", L"D:\\Juegos"},
               {"spaceInfo", L"3,0 GB disponibles  ·  hasta 3,4 GB necesarios\r\n"
                             L"No cabe en esta unidad: libera espacio o cambia la carpeta."},
               {"confirmButton", L"Confirmar y descargar"}}),
         Group({header, confirmPage, "languageOption2"}), Group({"coverArt"}), idle,
         Group({installedOnly})},
        {"language page",
         On(Catalogue(true), LibraryPage::Language),
         with(catalogueCard, {{"gameStatusLabel", installedHere},
                              {"settingsHint", L"English (United States)"},
                              {"primaryButton", L"Jugar"},
                              {"pageTitle", L"Idioma de Juego Uno"},
                              {"languageCaption", L"Idioma del juego"},
                              {"pageText", languageText},
                              {"confirmButton", L"Guardar idioma"}}),
         Group({header, "pageTitle pageText languageCaption confirmButton pageCancelButton",
                "languageOption0 languageOption1 languageOption2"}),
         Group({"coverArt"}), idleInstalled, none},
    };
    // What is in neither `shown` nor `left` must have been hidden explicitly, because shown has
    // three possible values and two of them are compared here. The same reasoning gives the
    // controls whose enabled state is not decided.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LibraryDetails d = DecideLibraryDetails(c.input);
        EXPECT_EQ(Texts(d), c.texts);
        EXPECT_EQ(Where(d, &ControlDetail::shown, true), c.shown);
        EXPECT_EQ(Where(d, &ControlDetail::shown, std::nullopt), c.left);
        EXPECT_EQ(Where(d, &ControlDetail::enabled, true), c.enabled);
        EXPECT_EQ(Where(d, &ControlDetail::enabled, false), c.disabled);
    }
}

// The state a list row draws under its title.
TEST(LibraryDetails, EachListRowSaysItsState) {
    // The facts stand in the order in which the failure message prints them: installing, percent,
    // uninstalling, installed.
    struct Case {
        GameRowFacts row;
        const wchar_t* expected;
    };
    // The order of precedence shows in the combined rows. Uninstalling wins over installed, and a
    // running install wins over installed even at 0 %, as when a game already on disk is being
    // installed again.
    const Case cases[] = {
        {{false, 0, false, false}, L""},
        {{false, 0, false, true}, L"Instalado"},
        {{false, 0, true, true}, L"Desinstalando…"},
        // Moved aside, not yet told: still being uninstalled.
        {{false, 0, true, false}, L"Desinstalando…"},
        {{true, 42, false, false}, L"42 %"},
        {{true, 0, false, true}, L"0 %"},
    };
    for (const Case& c : cases) {
        // An empty text means that the row draws no state. The facts are streamed because the rows
        // have no name to tell them apart.
        EXPECT_EQ(GameRowStateText(c.row), c.expected)
            << c.row.installing << c.row.percent << c.row.uninstalling << c.row.installed;
    }
}

// ---- The install view, status by status ----

struct ViewTexts {
    // The three lines that change together with the phase of an install. The constants below are
    // the four phases in the order an install goes through them.
    const wchar_t* gameStatus;
    const wchar_t* caption;
    const wchar_t* detail;
};
constexpr ViewTexts downloading{L"Recibiendo los archivos del juego", L"Descargando el juego",
                                L"Descarga  /  Recibiendo archivos"};
constexpr ViewTexts checking{L"Cotejando la integridad de la descarga", L"Verificando descarga",
                             L"Integridad  /  Comprobando el archivo descargado"};
constexpr ViewTexts unpacking{L"Instalando en este equipo", L"Desempaquetando archivos",
                              L"Instalación local  /  Preparando archivos"};
constexpr ViewTexts finishing{L"Instalando en este equipo", L"Finalizando instalación",
                              L"Guardando ajustes y registrando el juego"};
// The cancel button names what would be cancelled: the download up to and including its check, the
// installation from the unpacking on. Once cancelling has been asked for, the third text replaces
// either.
constexpr wchar_t cancelDownload[] = L"Cancelar descarga";
constexpr wchar_t cancelInstall[] = L"Cancelar instalación";
constexpr wchar_t cancelling[] = L"Cancelando…";

// One status sent to the view and the view expected after it. The steps of a sequence depend on
// each other, because each view is built from the one before.
struct Step {
    int status;
    bool cancelAsked;
    // What the view is after it.
    bool opened;
    int stage, percent;  // the whole install's percent
    ViewTexts texts;
    const wchar_t* cancelText;
};

// Checks a view in the middle of an install. It has to be shown, not ended and without a message,
// since messages belong to the end.
void ExpectStep(const InstallView& view, const Step& s) {
    SCOPED_TRACE(s.status);
    EXPECT_TRUE(view.shown);
    EXPECT_FALSE(view.ended);
    // True on the step that brings the view up and false on a repeated status 0, so whoever acts
    // on opening does so once.
    EXPECT_EQ(view.opened, s.opened);
    EXPECT_EQ(view.stage, s.stage);
    EXPECT_EQ(view.percent, s.percent);
    EXPECT_EQ(view.gameStatus, s.texts.gameStatus);
    EXPECT_EQ(view.caption, s.texts.caption);
    EXPECT_EQ(view.detail, s.texts.detail);
    // The text is derived from the same percent as the bar, so the two cannot drift apart
    // unnoticed.
    EXPECT_EQ(view.percentText, std::to_wstring(s.percent) + L"%");
    EXPECT_EQ(view.cancelText, s.cancelText);
    // Asking to cancel disables the button at once, while the statuses may still go on arriving
    // until the final one.
    EXPECT_EQ(view.cancelEnabled, !s.cancelAsked);
    EXPECT_TRUE(view.message.empty());
}

// The bar covers the whole install, half for the download and half for the unpacking. A download
// status of 37 gives 37 / 2 = 18, and an unpacking status of 250 gives 50 + 50 / 2 = 75, both
// rounded down. A kept package checked again uses 400 to 499 for the first half: 463 gives 31.
// Finishing, status 300, stays at 99, so the bar does not claim to be complete before the end.
TEST(InstallViewSteps, StatusSequencesFromOpeningToTheEnd) {
    // `final` is the status that ends the sequence. It stands apart from the steps because it is
    // checked differently: the view closes instead of moving on.
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
        int final;
        const wchar_t* message;  // how the end's message starts; null: none
    };
    // The cancelled sequences show that a status arriving after the request still moves the bar
    // and the texts, for example from 6 to 50 when the check begins, while the button goes on
    // saying "Cancelando…".
    const Sequence sequences[] = {
        {"download, check, unpack, finish",
         {{0, false, true, 0, 0, downloading, cancelDownload},
          {0, false, false, 0, 0, downloading, cancelDownload},  // opened once
          {37, false, false, 0, 18, downloading, cancelDownload},
          {99, false, false, 0, 49, downloading, cancelDownload},
          {100, false, false, 0, 50, checking, cancelDownload},
          {101, false, false, 1, 50, unpacking, cancelInstall},
          {250, false, false, 1, 75, unpacking, cancelInstall},
          {299, false, false, 1, 99, unpacking, cancelInstall},
          {300, false, false, 1, 99, finishing, cancelInstall}},
         102, nullptr},
        {"a kept download checked again",
         {{0, false, true, 0, 0, downloading, cancelDownload},
          {400, false, false, 0, 0, checking, cancelDownload},
          {463, false, false, 0, 31, checking, cancelDownload},
          {499, false, false, 0, 49, checking, cancelDownload},
          {101, false, false, 1, 50, unpacking, cancelInstall},
          {200, false, false, 1, 50, unpacking, cancelInstall}},
         -8, L"No se pudo desempaquetar el juego."},
        {"cancel asked during the download",
         {{0, false, true, 0, 0, downloading, cancelDownload},
          {12, false, false, 0, 6, downloading, cancelDownload},
          {13, true, false, 0, 6, downloading, cancelling},
          {100, true, false, 0, 50, checking, cancelling}},
         -2, nullptr},
        {"cancel asked during the unpacking",
         {{0, false, true, 0, 0, downloading, cancelDownload},
          {101, false, false, 1, 50, unpacking, cancelInstall},
          {230, true, false, 1, 65, unpacking, cancelling},
          {300, true, false, 1, 99, finishing, cancelling}},
         -2, nullptr},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        InstallView view;
        for (const Step& step : sequence.steps) {
            // The previous view goes back in, which is how the view knows that it was already
            // open. Starting from a fresh one at each step would report it as opened again.
            view = NextInstallView(view, step.status, {.cancelling = step.cancelAsked});
            ExpectStep(view, step);
        }
        // The request to cancel does not lapse at the end, so the final status gets the same flag
        // as the last step.
        const bool asked = sequence.steps.back().cancelAsked;
        view = NextInstallView(view, sequence.final, {.cancelling = asked});
        EXPECT_TRUE(view.ended);
        EXPECT_FALSE(view.shown);
        EXPECT_FALSE(view.opened);
        // An install that succeeded or was cancelled closes without a word; the player either sees
        // the game ready or asked for the stop.
        if (sequence.message == nullptr) {
            EXPECT_TRUE(view.message.empty()) << sequence.final;
        } else {
            // The beginning is compared, which leaves the rest of the message free to change.
            EXPECT_TRUE(view.message.starts_with(sequence.message)) << sequence.final;
        }
    }
}

// Sends each final status to the same running view. No download failure is passed along, so -7
// ends the view here like the other failures; with a cause it keeps it, as a later test shows.
TEST(InstallViewSteps, EveryFinalStatusEndsTheViewAndOnlyFailuresSpeak) {
    struct Case {
        int status;
        const wchar_t* message;  // how it starts; null: none
    };
    // Codes without a meaning of their own, such as 301 or -11, also have to end the view;
    // ignoring them would leave a progress view with nothing behind it.
    const Case cases[] = {
        {102, nullptr},  // installed
        {-2, nullptr},   // cancelled
        {-1, L"No se pudo preparar la instalación."},
        {-5, L"No hay suficiente espacio en la unidad seleccionada."},
        {-6, L"No se pudo acceder a la carpeta de instalación."},
        {-7, L"No se pudo completar o verificar la descarga."},
        {-8, L"No se pudo desempaquetar el juego."},
        {-9, L"No se pudo finalizar la instalación."},
        {-10, L"Ya hay una instalación abierta para este juego"},
        {-4, nullptr},  // unknown ones end it without a word
        {-11, nullptr},
        {301, nullptr},
        {500, nullptr},
    };
    // Opened first and then brought to the middle of the unpacking. The result of each case goes
    // into another variable, so this view stays the common starting point.
    InstallView running;
    running = NextInstallView(running, 0, {});
    running = NextInstallView(running, 250, {});
    ASSERT_TRUE(running.shown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A failure is reported even when a cancel had been asked for, and success and
        // cancellation stay silent either way.
        for (bool asked : {false, true}) {
            const InstallView end = NextInstallView(running, c.status, {.cancelling = asked});
            EXPECT_TRUE(end.ended);
            EXPECT_FALSE(end.shown);
            EXPECT_FALSE(end.opened);
            // The texts of the progress view are emptied at the end, so nothing of this install is
            // left for the next one to show.
            EXPECT_TRUE(end.percentText.empty());
            EXPECT_TRUE(end.cancelText.empty());
            if (c.message == nullptr) {
                EXPECT_TRUE(end.message.empty());
            } else {
                EXPECT_TRUE(end.message.starts_with(c.message)) << std::wstring(end.message);
            }
        }
    }
}

// Follows one view through a request to pause, the pause itself and the return to the download,
// each step built on the last.
TEST(InstallViewSteps, APauseStopsTheViewWhereItWasAndGoesOnFromThere) {
    InstallView view;
    view = NextInstallView(view, 0, {});
    view = NextInstallView(view, 37, {});
    EXPECT_TRUE(view.pauseShown);
    EXPECT_EQ(view.pauseText, L"Pausar");
    EXPECT_TRUE(view.pauseEnabled);
    // The request alone does not stop anything: status 80 still moves the bar to 40. The pause
    // button waits for the answer, while cancelling stays possible.
    view = NextInstallView(view, 80, {.pausing = true});
    EXPECT_EQ(view.pauseText, L"Pausando…");
    EXPECT_FALSE(view.pauseEnabled);
    EXPECT_TRUE(view.cancelEnabled);

    // The paused status carries no progress of its own, so the 40 percent must come from the view
    // passed in. It does not count as an end either: the view stays shown, without a message.
    view = NextInstallView(view, InstallStatus::Paused, {.pausing = true});
    EXPECT_TRUE(view.shown);
    EXPECT_FALSE(view.ended);
    EXPECT_TRUE(view.message.empty());
    EXPECT_EQ(view.mode, InstallViewMode::Paused);
    EXPECT_EQ(view.percent, 40);
    EXPECT_EQ(view.percentText, L"40%");
    EXPECT_EQ(view.caption, L"Descarga en pausa");
    EXPECT_EQ(view.gameStatus, L"Descarga en pausa");
    // The same button now resumes, which is why it must be enabled again although `pausing` is
    // still set in the flags of this call.
    EXPECT_EQ(view.pauseText, L"Reanudar");
    EXPECT_TRUE(view.pauseShown && view.pauseEnabled);
    EXPECT_EQ(view.cancelText, L"Cancelar descarga");
    EXPECT_TRUE(view.cancelEnabled);

    // Resumed: running again, not opened again, the bar where it was.
    view = NextInstallView(view, InstallStatus::Requested, {});
    EXPECT_EQ(view.mode, InstallViewMode::Running);
    // The view was on screen all through the pause, so asking for the download again does not
    // count as opening it. The bar keeps its 40 percent instead of falling back to 0.
    EXPECT_FALSE(view.opened);
    EXPECT_EQ(view.percent, 40);
    EXPECT_EQ(view.percentText, L"40%");
    EXPECT_EQ(view.pauseText, L"Pausar");
    view = NextInstallView(view, 84, {});
    // Progress goes on from the real status: 84 / 2 = 42.
    EXPECT_EQ(view.percent, 42);
}

// Statuses 0 to 99 are the download; the pairs take both its ends and the first status after it.
TEST(InstallViewSteps, OnlyTheDownloadOffersAPause) {
    // The check of the package, new at 100 or repeated from 400 on, cannot be paused, and neither
    // can unpacking or finishing.
    const std::pair<int, bool> cases[] = {{0, true},    {99, true},  {100, false}, {400, false},
                                          {450, false}, {101, false}, {250, false}, {300, false}};
    for (const auto& [status, shown] : cases) {
        // Status 0 goes first so that the status under test reaches a view that is already open,
        // as it would in a real install.
        InstallView view = NextInstallView(NextInstallView({}, 0, {}), status, {});
        EXPECT_EQ(view.pauseShown, shown) << status;
    }
}

// Status -7 has two outcomes. With a known cause the view stays in its failed mode and offers
// another try; without one it ends and the failure goes to a message box.
TEST(InstallViewSteps, ADownloadThatCanBeTriedAgainKeepsTheViewWithItsCause) {
    struct Case {
        // The second value is the server's answer code, which the detail repeats in brackets. It
        // is 0 for problems that have no such code.
        DownloadFailure failure;
        bool keeps;
        const wchar_t* cause;  // in the detail, after the failure's own line
    };
    const Case cases[] = {
        {{DownloadProblem::NoConnection, 0}, true, L"No se pudo conectar con el servidor"},
        {{DownloadProblem::ConnectionLost, 0}, true, L"Tu progreso se conserva."},
        {{DownloadProblem::ServerError, 503}, true, L"(503)"},
        {{DownloadProblem::ServerError, 404}, true, L"(404)"},
        {{DownloadProblem::NotTheGame, 0}, true, L"se descartaron"},
        {{DownloadProblem::None, 0}, false, nullptr},  // the download cannot tell: the box
    };
    // A download at 62 stands at 31 percent, and the failed view must keep that figure.
    InstallView running = NextInstallView(NextInstallView({}, 0, {}), 62, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure.problem));
        // `running` is passed each time and left unchanged, so one cause does not influence the
        // next.
        const InstallView view = NextInstallView(running, -7, {}, c.failure);
        EXPECT_EQ(view.shown, c.keeps);
        EXPECT_EQ(view.ended, !c.keeps);
        if (!c.keeps) {
            // With the view gone, the explanation must travel in the message; in the other branch
            // the message stays empty so that the failure is not told twice.
            EXPECT_TRUE(view.message.starts_with(L"No se pudo completar o verificar la descarga."));
            continue;
        }
        EXPECT_TRUE(view.message.empty());
        EXPECT_EQ(view.mode, InstallViewMode::Failed);
        EXPECT_EQ(view.percent, 31);
        EXPECT_EQ(view.caption, L"Descarga detenida");
        // The pause button takes on a third role here, after "Pausar" and "Reanudar".
        EXPECT_EQ(view.pauseText, L"Reintentar");
        // The detail opens with the line the message box would have used, followed by the cause.
        EXPECT_TRUE(view.detail.starts_with(L"No se pudo completar o verificar la descarga."));
        EXPECT_NE(view.detail.find(c.cause), std::wstring::npos) << view.detail;
    }
    // Another class of failure ends the view whatever the download said.
    const InstallView noRoom =
        NextInstallView(running, -5, {}, {DownloadProblem::ConnectionLost, 0});
    // The status decides first: -5 is about room on the drive, and a download problem passed with
    // it does not keep the view open.
    EXPECT_TRUE(noRoom.ended);
}

}  // namespace
}  // namespace talvoren

namespace talvoren {
namespace {

// Checking an installed game's files: where the verify button shows, what it reads, what the
// verification view puts in the progress view's place, and what a finding leaves in the panel.
TEST(LibraryDetails, VerifyingFilesForEachGameState) {
    // Turns any input into one with the verification running. The game's other facts stay as they
    // were, as they do in the library.
    const auto verifying = [](LibraryDetailsInput in) {
        in.verifyShown = true;
        return in;
    };
    // Adds what the last verification or repair left to say. The note and the offer to repair are
    // separate, so a row can have damage noted without a repair on offer.
    const auto noted = [](LibraryDetailsInput in, std::wstring_view note, bool repair) {
        in.verifyNote = note;
        in.repairOffered = repair;
        return in;
    };
    // An older version is on disk while the catalogue lists a newer one. `installed` is about the
    // listed version and therefore stays false; olderPlayable is what makes the verify button
    // available.
    const auto update = [] {
        LibraryDetailsInput in = Catalogue(false);
        in.updateOffered = true;
        in.olderPlayable = true;
        in.installedLanguage = L"Español";
        return in;
    };
    // Used both as the note that goes in and as the hint that must come out, so the rows check
    // that the text passes through and not how it is worded.
    const std::wstring damage = VerificationFindingText(1, 1, 0);
    struct Case {
        const char* what;
        LibraryDetailsInput in;
        // Compared as optionals, so a state the decision left unset would fail against either
        // value.
        std::optional<bool> shown, enabled;  // of the verify button
        std::wstring buttonText;
        std::wstring hint;  // the settings' hint line; empty: not set
        bool view;          // the verification view instead of the settings
    };
    // Shown and enabled part ways here: the flagship's button is enabled but not shown, and so is
    // the catalogue game's on the controls page. A note takes the place of the language in the
    // hint. The repair text needs a repair on offer, so with an update offered the same damage
    // leaves the button as "verify".
    const Case cases[] = {
        {"flagship installed", Flagship(true), false, true, verifyButtonText,
         L"Español  ·  Gráficos automáticos", false},
        {"catalogue not installed", Catalogue(false), false, false, verifyButtonText,
         L"Elige el idioma al instalar", false},
        {"catalogue installed", Catalogue(true), true, true, verifyButtonText,
         L"English (United States)", false},
        {"update offered: the installed version", update(), true, true, verifyButtonText,
         L"Español", false},
        {"its program gone since it was installed",
         [] {
             LibraryDetailsInput in = Catalogue(false);
             in.damagedOnDisk = true;
             return in;
         }(),
         true, true, verifyButtonText, L"Elige el idioma al instalar", false},
        {"being uninstalled", BeingUninstalled(Catalogue(true)), true, false, verifyButtonText,
         L"English (United States)", false},
        {"another install running", Installing(Catalogue(true)), false, false, verifyButtonText,
         L"", false},
        {"on the controls page", On(Catalogue(true), LibraryPage::Controls), false, true,
         verifyButtonText, L"English (United States)", false},
        {"verifying", verifying(Catalogue(true)), false, false, verifyButtonText,
         L"English (United States)", true},
        {"all correct", noted(Catalogue(true), verifiedWholeText, false), true, true,
         verifyButtonText, verifiedWholeText, false},
        {"damage found, repair offered", noted(Catalogue(true), damage, true), true, true,
         repairButtonText, damage, false},
        {"damage found with an update on offer", noted(update(), damage, false), true, true,
         verifyButtonText, damage, false},
        {"no file list", noted(Catalogue(true), verifyUnavailableText, false), true, true,
         verifyButtonText, verifyUnavailableText, false},
        {"repaired", noted(Catalogue(true), repairedText, false), true, true, verifyButtonText,
         repairedText, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LibraryDetails d = DecideLibraryDetails(c.in);
        EXPECT_EQ(d.verifyButton.shown, c.shown);
        EXPECT_EQ(d.verifyButton.enabled, c.enabled);
        EXPECT_EQ(d.verifyButton.text, c.buttonText);
        // The hint is not set while an install runs, so that row leaves it empty and skips the
        // comparison.
        if (!c.hint.empty()) EXPECT_EQ(d.settingsHint.text, c.hint);
        // Installing and verifying share these controls, and either one brings them up. In all
        // other rows they must be explicitly hidden.
        for (const ControlDetail* part : {&d.progressBar, &d.progressPercent,
                                          &d.cancelDownloadButton, &d.downloadCaption}) {
            EXPECT_EQ(part->shown, c.view || c.in.installShown);
        }
        if (!c.view) continue;
        // The settings give way; the game may be neither played nor changed meanwhile.
        for (const ControlDetail* part :
             {&d.primaryButton, &d.uninstallButton, &d.languageButton, &d.settingsHint,
              &d.playInstalledButton, &d.pauseButton}) {
            // Comparing with false also rejects a control left undecided, which would stay on
            // screen as the settings had left it.
            EXPECT_EQ(part->shown, false);
        }
        // Stricter than an uninstall, which leaves the list, the tabs and the controls button
        // usable: here these are disabled too.
        for (const ControlDetail* part :
             {&d.primaryButton, &d.uninstallButton, &d.languageButton, &d.gameList,
              &d.libraryTab, &d.controlsButton}) {
            EXPECT_EQ(part->enabled, false);
        }
        // The shared caption and cancel button must speak of the verification, not keep the
        // wording of a download.
        EXPECT_EQ(d.downloadCaption.text, std::wstring(verifyingCaptionText));
        EXPECT_EQ(d.cancelDownloadButton.text, std::wstring(cancelVerifyButtonText));
    }
}

}  // namespace
}  // namespace talvoren
