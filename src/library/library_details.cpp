#include "library/library_details.h"

#include <initializer_list>

#include "library/library_texts.h"
#include "library/verification_texts.h"

namespace talvoren {
namespace {

constexpr wchar_t flagshipVersion[] = L"0.4.11";

void Show(bool shown, std::initializer_list<ControlDetail*> controls) {
    for (ControlDetail* control : controls) control->shown.emplace(shown);
}

void Enable(bool enabled, std::initializer_list<ControlDetail*> controls) {
    for (ControlDetail* control : controls) control->enabled.emplace(enabled);
}

void DecideShown(const LibraryDetailsInput& in, LibraryDetails& d) {
    const LibraryPage page = in.page;
    const bool onLibrary = page == LibraryPage::Library;
    const bool form = IsFormPage(page);
    // The card's buttons and the settings give way to the progress view while it is up.
    // The verification view takes the same place.
    const bool busy = in.installShown || in.verifyShown;
    const bool settings = onLibrary && !busy;
    const bool progress = onLibrary && busy;
    Show(true, {&d.brandTitle, &d.brandIcon, &d.backButton, &d.libraryTab, &d.upcomingTab});
    Show(onLibrary, {&d.gameList, &d.gameTitleLabel, &d.gameStatusLabel, &d.libraryCaption,
                     &d.genreLabel});
    // On a form page the layout decides: the cover shows only where the page is wide enough.
    if (!form) d.coverArt.shown = onLibrary;
    Show(settings, {&d.primaryButton, &d.controlsButton, &d.uninstallButton, &d.languageButton,
                    &d.settingsCaption, &d.settingsHint});
    d.playInstalledButton.shown = settings && in.updateOffered;
    // An installed catalogue game's files can be checked against its record.
    d.verifyButton.shown =
        settings && !in.flagship && (in.installed || in.updateOffered || in.damagedOnDisk);
    d.locationButton.shown = settings || page == LibraryPage::InstallConfirm;
    Show(progress, {&d.progressBar, &d.progressPercent, &d.cancelDownloadButton,
                    &d.downloadCaption, &d.downloadDetail});
    // Only while the package downloads and while the install is stopped.
    d.pauseButton.shown = progress && in.pauseShown && !in.verifyShown;
    d.pageTitle.shown = !onLibrary;
    d.pageText.shown = form || page == LibraryPage::Upcoming;
    Show(page == LibraryPage::InstallConfirm, {&d.folderCaption, &d.spaceInfo});
    Show(form, {&d.languageCaption, &d.confirmButton});
    for (int n = 0; n < libraryLanguageOptions; ++n) {
        d.languageOptions[static_cast<std::size_t>(n)].shown = form && n < in.languageOptionCount;
    }
    d.controlsText.shown = page == LibraryPage::Controls;
    d.pageCancelButton.shown = form || page == LibraryPage::Controls;
}

void DecideInstallConfirmTexts(const LibraryDetailsInput& in, LibraryDetails& d) {
    d.pageText.text = in.gamesRoot;
    const std::uint64_t needed =
        InstallSpaceNeeded(in.packageSize, in.installSize, in.keptPackage);
    d.spaceInfo.text = SpaceInfoText(in.freeBytes, needed, in.keptPackage);
    d.confirmButton.text = in.keptPackage ? L"Verificar y continuar" : L"Confirmar y descargar";
}

void DecidePageTexts(const LibraryDetailsInput& in, LibraryDetails& d) {
    const LibraryPage page = in.page;
    d.locationButton.text =
        page == LibraryPage::InstallConfirm ? L"Cambiar carpeta" : L"Ubicación";
    d.pageCancelButton.text =
        page == LibraryPage::Controls ? L"Volver a la biblioteca" : L"Cancelar";
    const std::wstring title(in.title);
    switch (page) {
    case LibraryPage::Library:
        return;
    case LibraryPage::Controls:
        d.pageTitle.text = L"Controles de " + title;
        d.controlsText.text = in.flagship ? flagshipControlsText : catalogueControlsText;
        return;
    case LibraryPage::Upcoming:
        d.pageTitle.text = L"Próximas experiencias";
        d.pageText.text = L"Aún no hay próximos juegos anunciados.";
        return;
    case LibraryPage::InstallConfirm:
        d.pageTitle.text = L"Instalar " + title;
        d.languageCaption.text = L"02  /  IDIOMA DEL JUEGO";
        DecideInstallConfirmTexts(in, d);
        return;
    case LibraryPage::Language:
        d.pageTitle.text = L"Idioma de " + title;
        d.languageCaption.text = L"Idioma del juego";
        d.pageText.text =
            L"El juego usará este idioma para voces, textos y subtítulos la próxima vez que lo "
            L"abras.";
        d.confirmButton.text = L"Guardar idioma";
        return;
    }
}

void DecideCardTexts(const LibraryDetailsInput& in, LibraryDetails& d) {
    d.gameTitleLabel.text = std::wstring(in.title);
    d.genreLabel.text = in.flagship ? L"ACCIÓN  /  WINDOWS" : L"JUEGO PARA WINDOWS";
    // Until its uninstall tells that it moved the game aside, the game is still all there.
    const bool installed = in.installed || in.uninstalling;
    const bool update = in.updateOffered && !in.installed;
    d.primaryButton.text = update ? updateButtonText : installed ? L"Jugar" : L"Instalar";
    d.playInstalledButton.text = L"Jugar";
    d.verifyButton.text = in.repairOffered ? repairButtonText : verifyButtonText;
    // The verification view's texts; the bar, percent and detail follow the check.
    if (in.verifyShown) {
        d.downloadCaption.text = verifyingCaptionText;
        d.cancelDownloadButton.text = cancelVerifyButtonText;
        d.pauseButton.shown = false;
    }
    // While the progress view is up, the status line is its own.
    if (in.installShown) return;
    if (update) {
        d.gameStatusLabel.text = in.uninstalling ? std::wstring(uninstallingText)
                                                 : UpdateOfferText(in.version, in.packageSize);
        d.settingsHint.text =
            in.verifyNote.empty() ? in.installedLanguage : std::wstring(in.verifyNote);
        return;
    }
    if (installed) {
        d.gameStatusLabel.text = in.uninstalling ? uninstallingText
                                 : in.unlisted   ? unlistedGameText
                                                 : L"Instalado en este equipo";
        d.settingsHint.text =
            in.installedLanguage + (in.flagship ? L"  ·  Gráficos automáticos" : L"");
        if (!in.verifyNote.empty()) d.settingsHint.text = std::wstring(in.verifyNote);
        return;
    }
    d.gameStatusLabel.text =
        DownloadStatusText(in.packageSize, in.flagship ? flagshipVersion : in.version);
    d.settingsHint.text =
        in.flagship ? L"Gráficos automáticos al iniciar" : L"Elige el idioma al instalar";
    // A finished install whose program has gone: what its check found.
    if (!in.verifyNote.empty()) d.settingsHint.text = std::wstring(in.verifyNote);
}

// During an install nothing may change the game or the page; language and uninstall need an
// installed game. While its uninstall checks it, the game may be neither played, installed
// nor changed; the other games stay usable.
void DecideEnabled(const LibraryDetailsInput& in, LibraryDetails& d) {
    // A check of the files holds the game as an install does.
    const bool idle = !in.installShown && !in.verifyShown;
    const bool free = idle && !in.uninstalling;
    Enable(idle, {&d.libraryTab, &d.upcomingTab, &d.gameList, &d.controlsButton, &d.backButton});
    const bool onDisk = in.installed || in.updateOffered;
    Enable(free, {&d.locationButton});
    // An unlisted game whose program is not known cannot be played; it can be uninstalled.
    d.primaryButton.enabled = free && (!in.installed || in.playable || in.updateOffered);
    d.playInstalledButton.enabled = free && in.olderPlayable;
    Enable(free && onDisk, {&d.languageButton, &d.uninstallButton});
    d.verifyButton.enabled = free && (onDisk || in.damagedOnDisk);
}

}  // namespace

LibraryDetails DecideLibraryDetails(const LibraryDetailsInput& input) {
    LibraryDetails details;
    DecideShown(input, details);
    DecidePageTexts(input, details);
    DecideCardTexts(input, details);
    DecideEnabled(input, details);
    return details;
}

}  // namespace talvoren
