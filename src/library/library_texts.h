// The library's words and numbers: sizes as a player reads them, the game card's status line,
// the install confirmation's space line, the list caption, the progress view's texts and the
// failure messages. Plain functions of their inputs, so tables can check them.
#pragma once

#include "install/install_progress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvoren {

inline constexpr wchar_t libraryMessageCaption[] = L"TALVOREN · Juegos";
inline constexpr wchar_t cancelInstallQuestion[] = L"¿Cancelar la descarga? Tu progreso se conserva.";
inline constexpr wchar_t closeDuringInstallQuestion[] =
    L"¿Salir? La descarga se pausará y podrás reanudarla.";
inline constexpr std::uint64_t bytesPerGigabyte = 1000000000;
// A game whose uninstall is checking it and moving it aside: its card and its list row.
inline constexpr wchar_t uninstallingText[] = L"Desinstalando…";

inline constexpr wchar_t flagshipControlsText[] =
    L"WASD o flechas  ·  Moverse\n"
    L"Ratón  ·  Mirar    |    Clic izquierdo  ·  Disparar    |    Clic derecho  ·  Apuntar\n"
    L"Shift o Espacio  ·  Mantén para correr, pulsa para rodar o cubrirte\n"
    L"E  ·  Interactuar    |    R  ·  Recargar    |    F / V  ·  Ataque cuerpo a cuerpo\n"
    L"1–4  ·  Cambiar de arma    |    Esc  ·  Pausa    |    F10  ·  Opciones y salida";
inline constexpr wchar_t catalogueControlsText[] =
    L"Consulta los controles en el menú del juego. Usa «Detener y volver a Juegos» para "
    L"regresar.";

// Which way a size is rounded to its last shown digit: free space down, space needed up, so
// that the numbers never promise room that is not there.
enum class SizeRounding { Nearest, Down, Up };

// Decimal units (10^9 bytes to the gigabyte) with a decimal comma: "6,72 GB" with two
// decimals, "12,5 GB" with one; below a gigabyte whole megabytes ("350 MB"), below a megabyte
// whole kilobytes. A size that is not zero never reads as zero.
std::wstring SizeText(std::uint64_t bytes, int gigabyteDecimals, SizeRounding rounding);

// The primary button of a game whose catalogue lists another version than the one installed.
inline constexpr wchar_t updateButtonText[] = L"Actualizar";
// The status line of an installed game the catalogue does not list (dropped, or not reached).
inline constexpr wchar_t unlistedGameText[] = L"No disponible en el catálogo";

// "Actualización disponible · Versión 1.1.0 · 250 MB": the version the catalogue lists and
// its package's size.
std::wstring UpdateOfferText(std::wstring_view version, std::uint64_t packageSize);

// "… GB de descarga  ·  Versión …" for a game that is not installed.
std::wstring DownloadStatusText(std::uint64_t packageSize, std::wstring_view version);

// The package (unless a verified one is kept), the installed size and 256 MiB of headroom.
std::uint64_t InstallSpaceNeeded(std::uint64_t packageSize, std::uint64_t installSize,
                                 bool keptPackage) noexcept;

// The confirmation page's space line; says when the install cannot fit.
std::wstring SpaceInfoText(std::optional<std::uint64_t> freeBytes, std::uint64_t needed,
                           bool keptPackage);

// "Tu biblioteca · 3 juegos".
std::wstring LibraryCaptionText(int gameCount);

// What a game's list row shows under its title: the percent of its install shown, its
// uninstall under way, or the installed mark; empty for none.
struct GameRowFacts {
    bool installing = false;
    int percent = 0;
    bool uninstalling = false;
    bool installed = false;
};
std::wstring GameRowStateText(const GameRowFacts& row);

// What the progress view shows for a progress status; nullopt for a final status.
struct InstallViewTexts {
    int stage = 0;  // 0: download and check, 1: unpacking and completion
    std::wstring_view gameStatus;
    std::wstring_view caption;
    std::wstring_view detail;
};
std::optional<InstallViewTexts> InstallViewFor(int status);

std::wstring_view CancelInstallButtonText(bool cancelling, int stage) noexcept;

// The message a final status shows, or empty for success, cancellation and anything else.
std::wstring_view InstallFailureMessage(int status) noexcept;

// The language preselected for a catalogue game: the stored one when the entry offers it, else
// the first in the player's language ("es" or "en", alone or with a region), else the first.
int DefaultLanguagePosition(const std::vector<std::wstring>& languages, std::wstring_view stored,
                            bool spanishUser);

// What a failed download's message adds to the install failure's own line: what happened, in a
// player's words; empty when the download cannot tell.
std::wstring DownloadFailureCause(const DownloadFailure& failure);

// The cause added to a failed install's message for its class: the download's (above), the
// room needed and free and where, the folder that cannot be written, why unpacking stopped.
std::wstring InstallFailureCause(int status, const DownloadFailure& download,
                                 const InstallFailureDetail& detail);

// A failed download the panel offers to try again (its "Reintentar"), and the ones the client
// also tries again by itself, after a pause that grows: the network or the server may be back.
bool CanRetryDownload(const DownloadFailure& failure) noexcept;
bool RetriesByItself(const DownloadFailure& failure) noexcept;
// Seconds before the automatic attempt after `failedAttempts` failures in a row (1, 2, ...).
int RetryDelaySeconds(int failedAttempts) noexcept;

// The button beside the cancel: "Pausar" while the download runs, "Reanudar" when paused,
// "Reintentar" after a failure; "Pausando…" while a pause is being carried out.
enum class InstallViewMode { Running, Paused, Failed };
std::wstring_view PauseButtonText(InstallViewMode mode, bool pausing) noexcept;

// The progress view's caption while stopped: "Descarga en pausa", or after a failure
// "Descarga detenida", with "· nuevo intento en 8 s" while an automatic attempt waits.
std::wstring StoppedCaptionText(InstallViewMode mode, std::optional<int> retryInSeconds);
// The detail line of a paused download: "1,2 GB de 6,7 GB descargados", or nothing when the
// size is not known yet.
std::wstring PausedDetailText(std::uint64_t done, std::uint64_t total);

}  // namespace talvoren
