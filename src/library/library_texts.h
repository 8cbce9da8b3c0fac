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
inline constexpr std::uint64_t bytesPerGigabyte = 1000000000;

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

// What the progress view shows for a progress status; nullopt for a final status.
struct InstallViewTexts {
    int stage = 0;    // 0: download and check, 1: unpacking and completion
    int percent = 0;  // 0 to 99
    std::wstring_view gameStatus;
    std::wstring_view caption;
    std::wstring_view detail;
    std::wstring percentText;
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

}  // namespace talvoren
