/*
 * Builds the library's Spanish wording from plain values and keeps no state between calls. Byte
 * counts go through SizeText, which picks a unit, rounds with Divide and writes the digits with
 * Decimal; the download, space and pause lines build on it. Integer status codes choose the
 * progress texts and failure messages, and InstallFailureCause passes a failure on to the helper
 * for its class. The rest picks a language, button words and retry delays. An empty string or
 * nullopt means that there is nothing to show.
 */
#include "library/library_texts.h"

#include <iterator>

#include "install/install_pipeline.h"

namespace talvoren {
namespace {

// Zero or a negative exponent gives 1; 19 is the largest exponent whose result fits in 64 bits.
std::uint64_t PowerOfTen(int exponent) noexcept {
    std::uint64_t value = 1;
    for (int n = 0; n < exponent; ++n) value *= 10;
    return value;
}

// bytes / divisor, rounded as asked.
std::uint64_t Divide(std::uint64_t bytes, std::uint64_t divisor, SizeRounding rounding) noexcept {
    // Whole-number arithmetic keeps the rounding exact for any size; the divisor must not be zero.
    const std::uint64_t quotient = bytes / divisor;
    const std::uint64_t rest = bytes % divisor;
    switch (rounding) {
    case SizeRounding::Down:
        return quotient;
    case SizeRounding::Up:
        return quotient + (rest != 0 ? 1 : 0);
    case SizeRounding::Nearest:
        break;
    }
    // Half rounds up. Comparing with divisor - rest avoids doubling the rest, which could
    // overflow. 6 725 000 000 bytes over 10 000 000 leave exactly half, so 672 becomes 673.
    return quotient + (rest >= divisor - rest ? 1 : 0);
}

// `units` hundredths (or tenths...) of a unit written with `decimals` digits after a comma.
std::wstring Decimal(std::uint64_t units, int decimals) {
    const std::uint64_t scale = PowerOfTen(decimals);
    std::wstring text = std::to_wstring(units / scale);
    if (decimals > 0) {
        std::wstring fraction = std::to_wstring(units % scale);
        text += L',';
        // Puts back the leading zeros that to_wstring drops: 605 with two decimals is 6 and 5,
        // written "6,05". The rest is below the scale, so it never has more digits than asked and
        // the subtraction cannot wrap.
        text.append(static_cast<std::size_t>(decimals) - fraction.size(), L'0');
        text += fraction;
    }
    return text;
}

}  // namespace

std::wstring SizeText(std::uint64_t bytes, int gigabyteDecimals, SizeRounding rounding) {
    // Answered first, because the last step below would raise a zero to 1.
    if (bytes == 0) return L"0 MB";
    struct Unit {
        std::uint64_t size;
        int decimals;
        const wchar_t* name;
    };
    // Must run from small to large: the loop looks at the next entry to decide whether a size has
    // outgrown this one.
    const Unit units[] = {{1000, 0, L" KB"}, {1000000, 0, L" MB"},
                          {bytesPerGigabyte, gigabyteDecimals, L" GB"}};
    for (std::size_t n = 0; n < std::size(units); ++n) {
        const Unit& unit = units[n];
        const bool last = n + 1 == std::size(units);
        if (!last && bytes >= units[n + 1].size) continue;
        // The divisor is the worth of the last shown digit: 10 000 000 bytes for gigabytes with
        // two decimals. More than nine decimals would make it zero.
        const std::uint64_t shown =
            Divide(bytes, unit.size / PowerOfTen(unit.decimals), rounding);
        // 999 999 999 bytes rounded up is 1 000 MB: say 1 GB instead.
        if (!last && shown >= 1000 * PowerOfTen(unit.decimals)) continue;
        // A size that rounds to nothing is shown as one of the last digit, so 300 bytes rounded
        // down still read "1 KB".
        return Decimal(shown == 0 ? 1 : shown, unit.decimals) + unit.name;
    }
    // Not reached: the last unit is never skipped, so the loop has returned by then.
    return {};
}

std::wstring DownloadStatusText(std::uint64_t packageSize, std::wstring_view version) {
    // The no-break space keeps the version number on the same line as its word.
    return SizeText(packageSize, 2, SizeRounding::Nearest) + L" de descarga  ·  Versión\u00A0" +
           std::wstring(version);
}

std::wstring UpdateOfferText(std::wstring_view version, std::uint64_t packageSize) {
    return L"Actualización disponible · Versión " + std::wstring(version) + L" · " +
           SizeText(packageSize, 2, SizeRounding::Nearest);
}

std::uint64_t InstallSpaceNeeded(std::uint64_t packageSize, std::uint64_t installSize,
                                 bool keptPackage) noexcept {
    return FreeSpaceNeeded(keptPackage ? 0 : packageSize, installSize);
}

std::wstring SpaceInfoText(std::optional<std::uint64_t> freeBytes, std::uint64_t needed,
                           bool keptPackage) {
    // Rounded against the free space below: 12 410 000 000 bytes needed read as 12,5 GB, while 12
    // 490 000 000 free read as 12,4 GB.
    const std::wstring neededText = SizeText(needed, 1, SizeRounding::Up);
    // Without a free count there is nothing to compare, so neither the warning nor the kept
    // download is mentioned.
    if (!freeBytes) return L"Hasta " + neededText + L" necesarios. Elige una unidad local.";
    std::wstring text = SizeText(*freeBytes, 1, SizeRounding::Down) + L" disponibles  ·  hasta " +
                        neededText + L" necesarios";
    // The box has room for two lines: that the game cannot fit matters more than the kept
    // download, which the confirm button names too.
    if (*freeBytes < needed) {
        // Decided on the exact byte counts, not on the rounded numbers in the line above it.
        text += L"\r\nNo cabe en esta unidad: libera espacio o cambia la carpeta.";
    } else if (keptPackage) {
        text += L"\r\nDescarga local encontrada: se comprobará antes de instalar.";
    }
    return text;
}

// Only exactly one game takes the singular; an empty library reads "0 juegos".
std::wstring LibraryCaptionText(int gameCount) {
    return L"Tu biblioteca · " + std::to_wstring(gameCount) +
           (gameCount == 1 ? L" juego" : L" juegos");
}

// The order is the priority: an installed game that is being installed again shows its percent,
// and one being removed shows that instead of the installed mark.
std::wstring GameRowStateText(const GameRowFacts& row) {
    if (row.installing) return std::to_wstring(row.percent) + L" %";
    if (row.uninstalling) return uninstallingText;
    if (row.installed) return L"Instalado";
    return {};
}

// The ranges are not in order of progress: 400 to 499 are checking, like 100, while 200 to 299 are
// unpacking, like 101. The stage also matters outside this function, as it picks the progress
// bar's colour and the cancel button's words. The views point at string literals, so they stay
// valid after the call.
std::optional<InstallViewTexts> InstallViewFor(int status) {
    static constexpr std::wstring_view receiving = L"Recibiendo los archivos del juego";
    static constexpr std::wstring_view checking = L"Cotejando la integridad de la descarga";
    static constexpr std::wstring_view installing = L"Instalando en este equipo";
    static constexpr std::wstring_view verifyCaption = L"Verificando descarga";
    static constexpr std::wstring_view verifyDetail =
        L"Integridad  /  Comprobando el archivo descargado";
    static constexpr std::wstring_view unpackCaption = L"Desempaquetando archivos";
    static constexpr std::wstring_view unpackDetail = L"Instalación local  /  Preparando archivos";

    if (status >= 0 && status <= 99) {
        return InstallViewTexts{0, receiving, L"Descargando el juego",
                                L"Descarga  /  Recibiendo archivos"};
    }
    if (status == 100 || (status >= 400 && status <= 499)) {
        return InstallViewTexts{0, checking, verifyCaption, verifyDetail};
    }
    if (status == 101 || (status >= 200 && status <= 299)) {
        return InstallViewTexts{1, installing, unpackCaption, unpackDetail};
    }
    if (status == 300) {
        return InstallViewTexts{1, installing, L"Finalizando instalación",
                                L"Guardando ajustes y registrando el juego"};
    }
    return std::nullopt;
}

std::wstring_view CancelInstallButtonText(bool cancelling, int stage) noexcept {
    // Wins over the stage, so the button reads the same in both stages once a cancel is under way.
    if (cancelling) return L"Cancelando…";
    return stage == 1 ? L"Cancelar instalación" : L"Cancelar descarga";
}

// The views refer to string literals and never dangle. Codes without a case, such as -2, give an
// empty view, so callers must test for one before showing it.
std::wstring_view InstallFailureMessage(int status) noexcept {
    switch (status) {
    case -1:
        return L"No se pudo preparar la instalación. Comprueba el acceso a la carpeta "
               L"seleccionada y vuelve a intentarlo.";
    case -5:
        return L"No hay suficiente espacio en la unidad seleccionada. Cambia la carpeta de "
               L"instalación y vuelve a intentarlo.";
    case -6:
        return L"No se pudo acceder a la carpeta de instalación. Elige una carpeta local con "
               L"permiso de escritura.";
    case -7:
        return L"No se pudo completar o verificar la descarga. Inténtalo nuevamente.";
    case -8:
        return L"No se pudo desempaquetar el juego. Conservamos la descarga verificada: puedes "
               L"intentar instalar de nuevo sin volver a descargarla.";
    case -9:
        return L"No se pudo finalizar la instalación. Conservamos la descarga verificada para "
               L"que puedas reintentar.";
    case -10:
        return L"Ya hay una instalación abierta para este juego o la carpeta no permite "
               L"escribir. Cierra la otra instalación y vuelve a intentarlo.";
    default:
        return {};
    }
}

int DefaultLanguagePosition(const std::vector<std::wstring>& languages, std::wstring_view stored,
                            bool spanishUser) {
    // The whole list is searched for the stored language before any guess, so an exact choice
    // later in the list beats an earlier match by the user's language.
    for (std::size_t n = 0; n < languages.size(); ++n) {
        if (languages[n] == stored) return static_cast<int>(n);
    }
    const std::wstring_view code = spanishUser ? L"es" : L"en";
    for (std::size_t n = 0; n < languages.size(); ++n) {
        const std::wstring_view language = languages[n];
        // The length is tested before the third character is read, and the hyphen keeps longer
        // codes out: "es-MX" matches "es", "est" does not.
        if (language == code ||
            (language.size() > 2 && language.starts_with(code) && language[2] == L'-')) {
            return static_cast<int>(n);
        }
    }
    // Also the answer for an empty list, so the caller must check that there is a language before
    // using the position.
    return 0;
}

std::wstring DownloadFailureCause(const DownloadFailure& failure) {
    switch (failure.problem) {
    case DownloadProblem::NoConnection:
        return L"No se pudo conectar con el servidor de descargas. Comprueba tu conexión a "
               L"internet.";
    case DownloadProblem::ConnectionLost:
        return L"Se perdió la conexión durante la descarga. Tu progreso se conserva.";
    case DownloadProblem::ServerError:
        return L"El servidor de descargas respondió con un error (" +
               std::to_wstring(failure.httpStatus) + L").";
    case DownloadProblem::NotTheGame:
        return L"Los datos descargados no eran el juego esperado y se descartaron.";
    // Listed instead of a default, so a compiler that checks switches can point out a problem
    // added later without its text.
    case DownloadProblem::None:
        break;
    }
    return {};
}

namespace {

std::wstring Quoted(const std::filesystem::path& folder) {
    return L"«" + folder.wstring() + L"»";
}

std::wstring NoRoomCause(const InstallFailureDetail& detail) {
    // A need of zero counts as not known: the sentence is left out instead of stating "0 MB".
    if (detail.bytesNeeded == 0) return {};
    // Opposite roundings keep a shortage visible: 5,04 GB needed and 5,02 GB free read as 5,1 and
    // 5,0, where rounding to nearest would show 5,0 twice.
    return L"Se necesitan " + SizeText(detail.bytesNeeded, 1, SizeRounding::Up) + L" en " +
           Quoted(detail.folder) + L" y hay " + SizeText(detail.bytesFree, 1, SizeRounding::Down) +
           L" libres.";
}

std::wstring UnwritableFolderCause(const InstallFailureDetail& detail) {
    if (detail.folder.empty()) return {};
    return L"No se puede escribir en " + Quoted(detail.folder) + L".";
}

std::wstring UnpackCause(const InstallFailureDetail& detail) {
    constexpr int diskFull = 112;      // ERROR_DISK_FULL
    constexpr int handleDiskFull = 39;  // ERROR_HANDLE_DISK_FULL
    constexpr int accessDenied = 5;    // ERROR_ACCESS_DENIED
    if (detail.systemError == diskFull || detail.systemError == handleDiskFull)
        return L"La unidad se quedó sin espacio mientras se desempaquetaba.";
    // The sentence names the folder, so without one this error gets the general text below.
    if (detail.systemError == accessDenied && !detail.folder.empty())
        return L"Windows no permitió escribir en " + Quoted(detail.folder) + L".";
    return L"El paquete descargado no se pudo extraer.";
}

}  // namespace

std::wstring InstallFailureCause(int status, const DownloadFailure& download,
                                 const InstallFailureDetail& detail) {
    // The cast lets the raw status be compared with the named failures; any other status ends in
    // the default and adds no cause.
    switch (static_cast<GameInstallFailure>(status)) {
    case GameInstallFailure::DownloadFailed:
        return DownloadFailureCause(download);
    case GameInstallFailure::NotEnoughSpace:
        return NoRoomCause(detail);
    case GameInstallFailure::FolderUnavailable:
        return UnwritableFolderCause(detail);
    case GameInstallFailure::UnpackFailed:
        return UnpackCause(detail);
    default:
        return {};
    }
}

bool CanRetryDownload(const DownloadFailure& failure) noexcept {
    return failure.problem != DownloadProblem::None;
}

// Narrower than CanRetryDownload: data that was not the game can be retried by hand but not
// automatically. Among server errors 503 is tried again and 404 is not.
bool RetriesByItself(const DownloadFailure& failure) noexcept {
    switch (failure.problem) {
    case DownloadProblem::NoConnection:
    case DownloadProblem::ConnectionLost:
        return true;
    case DownloadProblem::ServerError:
        // "Busy" and "broken for now" pass; "not found" or "forbidden" do not.
        return failure.httpStatus == 408 || failure.httpStatus == 429 || failure.httpStatus >= 500;
    case DownloadProblem::NotTheGame:
    case DownloadProblem::None:
        break;
    }
    return false;
}

int RetryDelaySeconds(int failedAttempts) noexcept {
    constexpr int first = 5;
    constexpr int longest = 60;
    int delay = first;
    // Doubles after each failure: 5, 10, 20, 40, then 80 cut to 60 from the fifth on. Stopping at
    // the limit also keeps a long run of failures from overflowing the delay. A count of zero or
    // less gives 5.
    for (int n = 1; n < failedAttempts && delay < longest; ++n) delay *= 2;
    return delay < longest ? delay : longest;
}

std::wstring_view PauseButtonText(InstallViewMode mode, bool pausing) noexcept {
    switch (mode) {
    case InstallViewMode::Running:
        // The pausing flag counts only here; a paused or failed download ignores it.
        return pausing ? L"Pausando…" : L"Pausar";
    case InstallViewMode::Paused:
        return L"Reanudar";
    case InstallViewMode::Failed:
        return L"Reintentar";
    }
    return {};
}

std::wstring StoppedCaptionText(InstallViewMode mode, std::optional<int> retryInSeconds) {
    // A paused download returns before the countdown is looked at, so a waiting time passed with
    // it is ignored.
    if (mode == InstallViewMode::Paused) return L"Descarga en pausa";
    std::wstring text = L"Descarga detenida";
    if (retryInSeconds) {
        text += L"  ·  nuevo intento en " + std::to_wstring(*retryInSeconds) + L"\u00A0s";
    }
    return text;
}

std::wstring PausedDetailText(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return {};
    // The received part is rounded down so that it never claims more than has arrived: 1 290 000
    // 000 bytes read as 1,2 GB.
    return SizeText(done, 1, SizeRounding::Down) + L" de " + SizeText(total, 1, SizeRounding::Nearest) +
           L" descargados";
}

}  // namespace talvoren
