// The library's words and numbers, as tables: sizes, the space line, the caption, the progress
// view for every kind of status, the failure messages and the preselected language.
#include <gtest/gtest.h>

#include "library/library_texts.h"

namespace talvoren {
namespace {

// Units are decimal, so 1 GB is 1,000,000,000 bytes, and the fraction is written with a comma. The
// rounding mode acts on the last digit shown.
TEST(LibraryTexts, SizesReadAsAPlayerReadsThem) {
    struct Case {
        std::uint64_t bytes;
        // Applies to GB texts. The KB and MB rows read as whole numbers whatever is asked for:
        // 350400000 bytes with one decimal rounded up gives 351 MB, not 350,4.
        int decimals;
        SizeRounding rounding;
        const wchar_t* expected;
    };
    // Up moves on the smallest excess: 12500000001 is one byte over 12,5 and reads 12,6, while
    // exactly 12500000000 stays at 12,5. The unit has to be settled after rounding, because
    // 999999999 rounds up to 1000 MB and must become 1,0 GB, yet rounded down it is still 999 MB.
    // Zero bytes are a case of their own, read as 0 MB and not lifted to 1 KB as 12 bytes are.
    const Case cases[] = {
        {6724100809, 2, SizeRounding::Nearest, L"6,72 GB"},
        {6725000000, 2, SizeRounding::Nearest, L"6,73 GB"},  // a half rounds up
        {12549999999, 1, SizeRounding::Down, L"12,5 GB"},
        {12500000001, 1, SizeRounding::Up, L"12,6 GB"},
        {12500000000, 1, SizeRounding::Up, L"12,5 GB"},
        {1000000000, 1, SizeRounding::Nearest, L"1,0 GB"},
        {1050000000, 2, SizeRounding::Nearest, L"1,05 GB"},
        {300000, 2, SizeRounding::Nearest, L"300 KB"},
        {1048576, 2, SizeRounding::Nearest, L"1 MB"},
        {350400000, 1, SizeRounding::Up, L"351 MB"},
        {999999999, 1, SizeRounding::Up, L"1,0 GB"},     // not "1000 MB"
        {999999999, 1, SizeRounding::Down, L"999 MB"},
        {999600, 1, SizeRounding::Nearest, L"1 MB"},      // not "1000 KB"
        {12, 2, SizeRounding::Down, L"1 KB"},             // never reads as nothing
        {0, 1, SizeRounding::Up, L"0 MB"},
        {34359738368, 1, SizeRounding::Nearest, L"34,4 GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SizeText(c.bytes, c.decimals, c.rounding), c.expected) << c.bytes;
    }
}

TEST(LibraryTexts, DownloadStatusAndCaption) {
    EXPECT_EQ(DownloadStatusText(6724100809, L"0.4.11"),
              L"6,72 GB de descarga  ·  Versión\u00A00.4.11");
    EXPECT_EQ(DownloadStatusText(300000, L"1.0.0"), L"300 KB de descarga  ·  Versión\u00A01.0.0");
    // One game takes the singular; the larger counts take the plural.
    EXPECT_EQ(LibraryCaptionText(1), L"Tu biblioteca · 1 juego");
    EXPECT_EQ(LibraryCaptionText(3), L"Tu biblioteca · 3 juegos");
    EXPECT_EQ(LibraryCaptionText(41), L"Tu biblioteca · 41 juegos");
}

TEST(LibraryTexts, SpaceNeededAndTheSpaceLine) {
    // 256 MiB kept on top of the files themselves. It is added whether or not the package is
    // already on disk.
    constexpr std::uint64_t headroom = 268435456;
    EXPECT_EQ(InstallSpaceNeeded(6724100809, 6923741096, false),
              6724100809 + 6923741096 + headroom);
    // With the package kept, just the unpacked size and the headroom remain: 6923741096 +
    // 268435456 = 7192176552, the amount the second row of the table below uses.
    EXPECT_EQ(InstallSpaceNeeded(6724100809, 6923741096, true), 6923741096 + headroom)
        << "a kept package is not downloaded again";

    struct Case {
        // Empty when the free space could not be told. The line then leaves out that figure and
        // asks for a local drive instead of claiming that nothing fits.
        std::optional<std::uint64_t> free;
        std::uint64_t needed;
        bool kept;
        const wchar_t* expected;
    };
    // The lack of room outranks the kept package: the fourth row has a package on disk, but its
    // second line is the warning and the package goes unmentioned. The two figures are rounded in
    // opposite directions, so 13916277761 needed reads 14,0 GB, and the last row shows the same in
    // MB, where 269435456 reads 270 MB.
    const Case cases[] = {
        {250000000000, 13916277761, false,
         L"250,0 GB disponibles  ·  hasta 14,0 GB necesarios"},
        {250000000000, 7192176552, true,
         L"250,0 GB disponibles  ·  hasta 7,2 GB necesarios\r\n"
         L"Descarga local encontrada: se comprobará antes de instalar."},
        // 5,99 GB free reads 5,9 (down), 6,01 GB needed reads 6,1 (up).
        {5990000000, 6010000000, false,
         L"5,9 GB disponibles  ·  hasta 6,1 GB necesarios\r\n"
         L"No cabe en esta unidad: libera espacio o cambia la carpeta."},
        {5990000000, 6010000000, true,
         L"5,9 GB disponibles  ·  hasta 6,1 GB necesarios\r\n"
         L"No cabe en esta unidad: libera espacio o cambia la carpeta."},
        {std::nullopt, 13916277761, false, L"Hasta 14,0 GB necesarios. Elige una unidad local."},
        {800000000, 269435456, false, L"800 MB disponibles  ·  hasta 270 MB necesarios"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpaceInfoText(c.free, c.needed, c.kept), c.expected) << c.needed;
    }
}

// A running status maps to a stage and its texts; any other status tested here gives no view.
// Stage 0 covers both the download and its verification, stage 1 the unpacking and the finishing.
TEST(LibraryTexts, ProgressViewForEveryKindOfStatus) {
    struct Case {
        int status;
        int stage;
        const wchar_t* gameStatus;
        const wchar_t* caption;
    };
    // Stages do not follow numeric order: 100 and the 400s are verification and belong to stage 0,
    // although 101, 250 and 300 are already stage 1. A plain comparison such as status > 100 would
    // therefore put 437 in the wrong stage.
    const Case cases[] = {
        {0, 0, L"Recibiendo los archivos del juego", L"Descargando el juego"},
        {40, 0, L"Recibiendo los archivos del juego", L"Descargando el juego"},
        {99, 0, L"Recibiendo los archivos del juego", L"Descargando el juego"},
        {100, 0, L"Cotejando la integridad de la descarga", L"Verificando descarga"},
        {400, 0, L"Cotejando la integridad de la descarga", L"Verificando descarga"},
        {437, 0, L"Cotejando la integridad de la descarga", L"Verificando descarga"},
        {101, 1, L"Instalando en este equipo", L"Desempaquetando archivos"},
        {250, 1, L"Instalando en este equipo", L"Desempaquetando archivos"},
        {300, 1, L"Instalando en este equipo", L"Finalizando instalación"},
    };
    for (const Case& c : cases) {
        const auto view = InstallViewFor(c.status);
        // Has to stop the test, since the lines below dereference the view.
        ASSERT_TRUE(view.has_value()) << c.status;
        EXPECT_EQ(view->stage, c.stage) << c.status;
        EXPECT_EQ(view->gameStatus, c.gameStatus) << c.status;
        EXPECT_EQ(view->caption, c.caption) << c.status;
    }
    // The detail line has its own text for each step. 299 and 300 sit on either side of the change
    // from preparing files to saving settings, so an off-by-one in that limit shows here.
    EXPECT_EQ(InstallViewFor(0)->detail, L"Descarga  /  Recibiendo archivos");
    EXPECT_EQ(InstallViewFor(450)->detail, L"Integridad  /  Comprobando el archivo descargado");
    EXPECT_EQ(InstallViewFor(299)->detail, L"Instalación local  /  Preparando archivos");
    EXPECT_EQ(InstallViewFor(300)->detail, L"Guardando ajustes y registrando el juego");
    // Besides the outcomes, these probe the gaps around the running ranges: 301 and 399 lie
    // between finishing and verification, and 500 lies above the verification statuses.
    for (int final : {102, -1, -2, -5, -10, 301, 399, 500, -11}) {
        EXPECT_FALSE(InstallViewFor(final).has_value()) << final;
    }

    // The first argument says that a cancellation is already under way. It overrides the stage, so
    // both stages then share one text; otherwise the stage decides between download and
    // installation.
    EXPECT_EQ(CancelInstallButtonText(false, 0), L"Cancelar descarga");
    EXPECT_EQ(CancelInstallButtonText(false, 1), L"Cancelar instalación");
    EXPECT_EQ(CancelInstallButtonText(true, 0), L"Cancelando…");
    EXPECT_EQ(CancelInstallButtonText(true, 1), L"Cancelando…");
}

TEST(LibraryTexts, OnlyFailuresHaveMessages) {
    // -7 has a message here, and its cause comes from the download failure, tested further down.
    for (int status : {-1, -5, -6, -7, -8, -9, -10}) {
        EXPECT_FALSE(InstallFailureMessage(status).empty()) << status;
    }
    EXPECT_TRUE(InstallFailureMessage(-5).starts_with(L"No hay suficiente espacio"));
    EXPECT_TRUE(InstallFailureMessage(-8).ends_with(L"sin volver a descargarla."));
    // An empty message is how a status says that it is no failure to report. That holds for
    // running and unknown values as well as for -2, -3 and -4, so a negative status alone does not
    // mean there is something to show.
    for (int status : {102, -2, -3, -4, -11, 0, 301}) {
        EXPECT_TRUE(InstallFailureMessage(status).empty()) << status;
    }
}

// The order of choice is an exact match with the stored language, then the first locale of the
// user's language, Spanish or else English, then position 0.
TEST(LibraryTexts, PreselectedLanguage) {
    using List = std::vector<std::wstring>;
    struct Case {
        List languages;
        const wchar_t* stored;
        bool spanish;
        // Zero-based. An empty list also gives 0, so a caller must check that the list has entries
        // before indexing with it.
        int expected;
    };
    // A locale counts as Spanish when it is "es" itself or starts with "es-", which is why "esp"
    // is passed over for position 1. With the flag false the search is for English: {es-419,
    // en-US} gives 1, and so does {pt-BR, en-GB} once the stored de-DE is not found.
    const Case cases[] = {
        {{L"en-US", L"es-419", L"fr-FR"}, L"fr-FR", true, 2},  // the stored one wins
        {{L"en-US", L"es-419", L"es-419"}, L"es-419", false, 1},  // its first place
        {{L"en-US", L"es-419"}, L"ES-419", true, 1},  // case matters: not stored, Spanish user
        {{L"en-US", L"es-419"}, L"", true, 1},
        {{L"es-419", L"en-US"}, L"", false, 1},
        {{L"esp", L"es"}, L"", true, 1},             // "esp" is no Spanish locale
        {{L"en", L"es-ES"}, L"", true, 1},
        {{L"pt-BR", L"fr-FR"}, L"", true, 0},        // nothing matches: the first
        {{L"pt-BR", L"en-GB"}, L"de-DE", false, 1},  // stored one not offered
        {{L"", L"en-US"}, L"", true, 0},             // two empty texts are equal
        {{}, L"", true, 0},
    };
    for (const Case& c : cases) {
        // A wide string cannot be written to the narrow failure stream, so the length of the first
        // language is printed instead. The check for an empty list guards the index.
        EXPECT_EQ(DefaultLanguagePosition(c.languages, c.stored, c.spanish), c.expected)
            << (c.languages.empty() ? L"" : c.languages[0]).size() << " " << c.expected;
    }
}

TEST(LibraryTexts, EachDownloadFailureSaysWhatHappened) {
    struct Case {
        // The second value is the HTTP status. It appears in the text for ServerError, as in
        // (503), and is 0 in the other rows.
        DownloadFailure failure;
        const wchar_t* text;
    };
    const Case cases[] = {
        {{DownloadProblem::NoConnection, 0},
         L"No se pudo conectar con el servidor de descargas. Comprueba tu conexión a internet."},
        {{DownloadProblem::ConnectionLost, 0},
         L"Se perdió la conexión durante la descarga. Tu progreso se conserva."},
        {{DownloadProblem::ServerError, 503},
         L"El servidor de descargas respondió con un error (503)."},
        {{DownloadProblem::NotTheGame, 0},
         L"Los datos descargados no eran el juego esperado y se descartaron."},
        {{DownloadProblem::None, 0}, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(DownloadFailureCause(c.failure), c.text);
}

// The status picks the source of the cause: -7 reads the download failure, while -5, -6 and -8
// read the detail. An empty result means there is nothing to add to the general message.
TEST(LibraryTexts, EachInstallFailureAddsItsCause) {
    const std::filesystem::path games = L"D:\\Juegos\\TALVOREN";
    struct Case {
        int status;
        DownloadFailure download;
        InstallFailureDetail detail;
        const wchar_t* text;
    };
    // For -5, 12,41 GB needed reads 12,5 and 3,299 GB free reads 3,2; rounding to nearest would
    // give 12,4 and 3,3. For -8 the system error chooses the text: 112 and 39 report a full drive,
    // 5 a refused write, and with none noted the package is blamed. The status is looked at first,
    // so -9 stays empty even with 112.
    const Case cases[] = {
        {-7, {DownloadProblem::ConnectionLost, 0}, {},
         L"Se perdió la conexión durante la descarga. Tu progreso se conserva."},
        // Needed rounded up, free rounded down: never a promise of room that is not there.
        {-5, {}, {.folder = games, .bytesNeeded = 12'410'000'000, .bytesFree = 3'299'000'000},
         L"Se necesitan 12,5 GB en «D:\\Juegos\\TALVOREN» y hay 3,2 GB libres."},
        {-5, {}, {}, L""},  // nothing known: the failure's own line alone
        {-6, {}, {.folder = games}, L"No se puede escribir en «D:\\Juegos\\TALVOREN»."},
        {-6, {}, {}, L""},
        {-8, {}, {.folder = games, .systemError = 112},
         L"La unidad se quedó sin espacio mientras se desempaquetaba."},
        {-8, {}, {.folder = games, .systemError = 39},
         L"La unidad se quedó sin espacio mientras se desempaquetaba."},
        {-8, {}, {.folder = games, .systemError = 5},
         L"Windows no permitió escribir en «D:\\Juegos\\TALVOREN»."},
        {-8, {}, {.folder = games}, L"El paquete descargado no se pudo extraer."},
        // Classes with nothing more to say, whatever was noted.
        {-1, {DownloadProblem::NoConnection, 0}, {.folder = games}, L""},
        {-9, {}, {.folder = games, .systemError = 112}, L""},
        {-10, {}, {.folder = games}, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstallFailureCause(c.status, c.download, c.detail), c.text) << c.status;
    }
}

TEST(LibraryTexts, WhichDownloadsAreTriedAgainAndWhen) {
    struct Case {
        DownloadFailure failure;
        // The first tells whether the player is offered a retry, the second whether one starts
        // unasked. Server errors 404 and 403 and wrong data leave the retry to the player, while
        // 408, 429 and the 5xx rows also retry unasked.
        bool button, byItself;
    };
    const Case cases[] = {
        {{DownloadProblem::NoConnection, 0}, true, true},
        {{DownloadProblem::ConnectionLost, 0}, true, true},
        {{DownloadProblem::ServerError, 500}, true, true},
        {{DownloadProblem::ServerError, 503}, true, true},
        {{DownloadProblem::ServerError, 429}, true, true},
        {{DownloadProblem::ServerError, 408}, true, true},
        {{DownloadProblem::ServerError, 404}, true, false},
        {{DownloadProblem::ServerError, 403}, true, false},
        {{DownloadProblem::NotTheGame, 0}, true, false},
        {{DownloadProblem::None, 0}, false, false},
    };
    for (const Case& c : cases) {
        // Gives a number that tells the rows apart in a failure: the problem fills the thousands
        // and the HTTP status, below 1000, the rest.
        SCOPED_TRACE(static_cast<int>(c.failure.problem) * 1000 + c.failure.httpStatus);
        EXPECT_EQ(CanRetryDownload(c.failure), c.button);
        EXPECT_EQ(RetriesByItself(c.failure), c.byItself);
    }
    // The wait doubles from 5 seconds after the first attempt and stops at 60: the fifth would be
    // 80 and is capped. 1000 attempts must still give 60, so the doubling may not run unbounded
    // and overflow.
    const std::pair<int, int> delays[] = {{0, 5},  {1, 5},  {2, 10},  {3, 20},
                                          {4, 40}, {5, 60}, {6, 60}, {1000, 60}};
    for (const auto& [attempts, seconds] : delays) EXPECT_EQ(RetryDelaySeconds(attempts), seconds);
}

TEST(LibraryTexts, AStoppedDownloadSaysWhereItStands) {
    // The optional value is the number of seconds until the next automatic attempt. Without it the
    // caption ends after the state.
    EXPECT_EQ(StoppedCaptionText(InstallViewMode::Paused, std::nullopt), L"Descarga en pausa");
    EXPECT_EQ(StoppedCaptionText(InstallViewMode::Failed, std::nullopt), L"Descarga detenida");
    EXPECT_EQ(StoppedCaptionText(InstallViewMode::Failed, 8),
              L"Descarga detenida  ·  nuevo intento en 8\u00A0s");
    EXPECT_EQ(PausedDetailText(1'234'000'000, 6'720'000'000), L"1,2 GB de 6,7 GB descargados");
    // Nothing received yet still reads as 0 MB, but a total of 0 leaves the whole line empty,
    // since there is no size to compare with.
    EXPECT_EQ(PausedDetailText(0, 6'720'000'000), L"0 MB de 6,7 GB descargados");
    EXPECT_EQ(PausedDetailText(0, 0), L"");
    // One button serves pausing, resuming and retrying, and the view mode names it. The flag marks
    // a pause that was requested but has not taken effect, shown while the mode is still Running.
    EXPECT_EQ(PauseButtonText(InstallViewMode::Running, false), L"Pausar");
    EXPECT_EQ(PauseButtonText(InstallViewMode::Running, true), L"Pausando…");
    EXPECT_EQ(PauseButtonText(InstallViewMode::Paused, false), L"Reanudar");
    EXPECT_EQ(PauseButtonText(InstallViewMode::Failed, false), L"Reintentar");
}

}  // namespace
}  // namespace talvoren
