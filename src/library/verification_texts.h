// What the library says while it checks an installed game's files and when the check ends:
// plain functions of the counts, so that tables can check every form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace talvoren {

inline constexpr wchar_t verifyButtonText[] = L"Verificar archivos";
inline constexpr wchar_t repairButtonText[] = L"Reparar";
inline constexpr wchar_t verifyingCaptionText[] = L"Verificando archivos…";
inline constexpr wchar_t cancelVerifyButtonText[] = L"Cancelar verificación";
inline constexpr wchar_t repairingCaptionText[] = L"Reparando archivos…";
inline constexpr wchar_t verifiedWholeText[] = L"Todo correcto";
inline constexpr wchar_t verifyUnavailableText[] =
    L"Este juego se instaló sin su lista de archivos: no se puede verificar. Reinstálalo para "
    L"poder hacerlo.";
inline constexpr wchar_t verifyFailedText[] =
    L"No se pudo leer la carpeta del juego. Comprueba que la unidad esté conectada y vuelve a "
    L"intentarlo.";
inline constexpr wchar_t repairedText[] = L"Archivos reparados · Todo correcto";

// "1,2 GB de 6,7 GB comprobados" while the files are read.
std::wstring VerifyingDetailText(std::uint64_t done, std::uint64_t total);

// What a finished check found, as a player reads it: "Todo correcto", or "2 archivos dañados y
// falta 1 archivo"; files the game did not install are only told of ("3 archivos que no son
// del juego se dejan como están"), never counted as damage.
std::wstring VerificationFindingText(std::size_t damaged, std::size_t missing, std::size_t extra);

}  // namespace talvoren
