#include "library/library_texts.h"

#include <iterator>

#include "install/install_pipeline.h"

namespace talvoren {
namespace {

std::uint64_t PowerOfTen(int exponent) noexcept {
    std::uint64_t value = 1;
    for (int n = 0; n < exponent; ++n) value *= 10;
    return value;
}

// bytes / divisor, rounded as asked.
std::uint64_t Divide(std::uint64_t bytes, std::uint64_t divisor, SizeRounding rounding) noexcept {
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
    return quotient + (rest >= divisor - rest ? 1 : 0);
}

// `units` hundredths (or tenths...) of a unit written with `decimals` digits after a comma.
std::wstring Decimal(std::uint64_t units, int decimals) {
    const std::uint64_t scale = PowerOfTen(decimals);
    std::wstring text = std::to_wstring(units / scale);
    if (decimals > 0) {
        std::wstring fraction = std::to_wstring(units % scale);
        text += L',';
        text.append(static_cast<std::size_t>(decimals) - fraction.size(), L'0');
        text += fraction;
    }
    return text;
}

}  // namespace

std::wstring SizeText(std::uint64_t bytes, int gigabyteDecimals, SizeRounding rounding) {
    if (bytes == 0) return L"0 MB";
    struct Unit {
        std::uint64_t size;
        int decimals;
        const wchar_t* name;
    };
    const Unit units[] = {{1000, 0, L" KB"}, {1000000, 0, L" MB"},
                          {bytesPerGigabyte, gigabyteDecimals, L" GB"}};
    for (std::size_t n = 0; n < std::size(units); ++n) {
        const Unit& unit = units[n];
        const bool last = n + 1 == std::size(units);
        if (!last && bytes >= units[n + 1].size) continue;
        const std::uint64_t shown =
            Divide(bytes, unit.size / PowerOfTen(unit.decimals), rounding);
        // 999 999 999 bytes rounded up is 1 000 MB: say 1 GB instead.
        if (!last && shown >= 1000 * PowerOfTen(unit.decimals)) continue;
        return Decimal(shown == 0 ? 1 : shown, unit.decimals) + unit.name;
    }
    return {};
}

std::wstring DownloadStatusText(std::uint64_t packageSize, std::wstring_view version) {
    return SizeText(packageSize, 2, SizeRounding::Nearest) + L" de descarga  ·  Versión\u00A0" +
           std::wstring(version);
}

std::uint64_t InstallSpaceNeeded(std::uint64_t packageSize, std::uint64_t installSize,
                                 bool keptPackage) noexcept {
    return FreeSpaceNeeded(keptPackage ? 0 : packageSize, installSize);
}

std::wstring SpaceInfoText(std::optional<std::uint64_t> freeBytes, std::uint64_t needed,
                           bool keptPackage) {
    const std::wstring neededText = SizeText(needed, 1, SizeRounding::Up);
    if (!freeBytes) return L"Hasta " + neededText + L" necesarios. Elige una unidad local.";
    std::wstring text = SizeText(*freeBytes, 1, SizeRounding::Down) + L" disponibles  ·  hasta " +
                        neededText + L" necesarios";
    // The box has room for two lines: that the game cannot fit matters more than the kept
    // download, which the confirm button names too.
    if (*freeBytes < needed) {
        text += L"\r\nNo cabe en esta unidad: libera espacio o cambia la carpeta.";
    } else if (keptPackage) {
        text += L"\r\nDescarga local encontrada: se comprobará antes de instalar.";
    }
    return text;
}

std::wstring LibraryCaptionText(int gameCount) {
    return L"Tu biblioteca · " + std::to_wstring(gameCount) +
           (gameCount == 1 ? L" juego" : L" juegos");
}

std::optional<InstallViewTexts> InstallViewFor(int status) {
    static constexpr std::wstring_view receiving = L"Recibiendo los archivos del juego";
    static constexpr std::wstring_view checking = L"Cotejando la integridad de la descarga";
    static constexpr std::wstring_view installing = L"Instalando en este equipo";
    static constexpr std::wstring_view verifyCaption = L"Verificando descarga";
    static constexpr std::wstring_view verifyDetail =
        L"Integridad  /  Comprobando el archivo descargado";
    static constexpr std::wstring_view unpackCaption = L"Desempaquetando archivos";
    static constexpr std::wstring_view unpackDetail = L"Instalación local  /  Preparando archivos";
    const auto percentText = [](int percent) { return std::to_wstring(percent) + L"%"; };

    if (status >= 0 && status <= 99) {
        return InstallViewTexts{0, status, receiving, L"Descargando el juego",
                                L"Descarga  /  Recibiendo archivos", percentText(status)};
    }
    if (status == 100) return InstallViewTexts{0, 99, checking, verifyCaption, verifyDetail, L"…"};
    if (status >= 400 && status <= 499) {
        return InstallViewTexts{0, status - 400, checking, verifyCaption, verifyDetail,
                                percentText(status - 400)};
    }
    if (status == 101) {
        return InstallViewTexts{1, 0, installing, unpackCaption, unpackDetail, percentText(0)};
    }
    if (status >= 200 && status <= 299) {
        return InstallViewTexts{1, status - 200, installing, unpackCaption, unpackDetail,
                                percentText(status - 200)};
    }
    if (status == 300) {
        return InstallViewTexts{1, 99, installing, L"Finalizando instalación",
                                L"Guardando ajustes y registrando el juego", L"…"};
    }
    return std::nullopt;
}

std::wstring_view CancelInstallButtonText(bool cancelling, int stage) noexcept {
    if (cancelling) return L"Cancelando…";
    return stage == 1 ? L"Cancelar instalación" : L"Cancelar descarga";
}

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
    for (std::size_t n = 0; n < languages.size(); ++n) {
        if (languages[n] == stored) return static_cast<int>(n);
    }
    const std::wstring_view code = spanishUser ? L"es" : L"en";
    for (std::size_t n = 0; n < languages.size(); ++n) {
        const std::wstring_view language = languages[n];
        if (language == code ||
            (language.size() > 2 && language.starts_with(code) && language[2] == L'-')) {
            return static_cast<int>(n);
        }
    }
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
    case DownloadProblem::None:
        break;
    }
    return {};
}

}  // namespace talvoren
