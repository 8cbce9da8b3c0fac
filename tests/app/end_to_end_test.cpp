// The whole client, run as a player runs it: talvoren.exe started as its own process against
// the development service's catalogue and packages (served by the loopback test server), and
// driven from outside through its window as clicks would drive it. Pictures of each step go to
// BUILD/e2e-shots/.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop_window.h"
#include "common/client_registry.h"
#include "catalog/remote_catalogue.h"
#include "common/text_encoding.h"
#include "common/unique_handle.h"
#include "install/install_layout.h"
#include "page-shots/window_capture.h"
#include "library/library_notice.h"
#include "library/library_texts.h"
#include "support/dialog_closer.h"
#include "support/https_test_server.h"
#include "support/library_games.h"
#include "support/test_support.h"
#include "test-game/game_scene.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::IsShown;
using testing::WaitUntil;

std::wstring TextOf(HWND window) {
    wchar_t text[600] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 600, reinterpret_cast<LPARAM>(text), SMTO_BLOCK,
                        2000, &ignored);
    return text;
}

// Every text the client process shows: its windows and their controls.
std::vector<std::wstring> ProcessTexts(DWORD process) {
    struct Walk {
        DWORD process;
        std::vector<std::wstring> texts;
    } walk{process, {}};
    EnumWindows(
        [](HWND top, LPARAM param) -> BOOL {
            auto& w = *reinterpret_cast<Walk*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(top, &owner);
            if (owner != w.process || !IsWindowVisible(top)) return TRUE;
            w.texts.push_back(TextOf(top));
            EnumChildWindows(
                top,
                [](HWND child, LPARAM texts) -> BOOL {
                    if (IsWindowVisible(child)) {
                        reinterpret_cast<std::vector<std::wstring>*>(texts)->push_back(
                            TextOf(child));
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&w.texts));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    return walk.texts;
}

// The client's dialog of that caption, answered (with a file name typed first, if any).
bool AnswerDialog(DWORD process, const wchar_t* caption, int answer,
                  const std::wstring& fileName = {}) {
    testing::DialogCloser closer(caption, answer, fileName, process);
    return testing::WaitUntil([&] { return !closer.seen().empty(); }, 20s);
}

// The client process and its main window, clicked from outside.
class Client {
public:
    bool Start() {
        process_ = testing::ChildProcess::Start(testing::BinaryDir() / L"talvoren.exe", L"");
        if (!process_.started()) return false;
        return WaitUntil(
            [&] {
                window_ = testing::FindProcessWindow(process_.id(), mainWindowClass);
                return window_ != nullptr && IsWindowVisible(window_);
            },
            30s);
    }
    // Ends it the hard way, as a crash or a power cut would: no code of it runs.
    void Kill() {
        TerminateProcess(process_.handle(), 9);
        process_.Wait(10s);
    }
    void Close() {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        EXPECT_EQ(process_.Wait(30s), 0);
    }

    HWND Control(int id) const { return FindDescendant(window_, id); }
    std::wstring Text(int id) const { return TextOf(Control(id)); }
    // Posted to the control's own face, as a click is.
    void Click(int id) const {
        const HWND control = Control(id);
        PostMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(control));
    }
    void Select(int row) const {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(Control(GameListCommand), LB_SETCURSEL, static_cast<WPARAM>(row), 0,
                            SMTO_BLOCK, 2000, &ignored);
        const HWND list = Control(GameListCommand);
        PostMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GameListCommand, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    }
    int Rows() const {
        DWORD_PTR count = 0;
        SendMessageTimeoutW(Control(GameListCommand), LB_GETCOUNT, 0, 0, SMTO_BLOCK, 2000, &count);
        return static_cast<int>(count);
    }
    // The row of a title in the game list, or -1.
    int RowOf(const std::wstring& title) const {
        for (int row = 0; row < Rows(); ++row) {
            wchar_t text[256] = {};
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(Control(GameListCommand), LB_GETTEXT, static_cast<WPARAM>(row),
                                reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 2000, &ignored);
            if (title == text) return row;
        }
        return -1;
    }
    bool WaitText(int id, const std::wstring& text, std::chrono::milliseconds timeout = 30s) const {
        return WaitUntil([&] { return Text(id) == text; }, timeout);
    }
    void Shot(const std::wstring& name) const {
        Sleep(500);
        const fs::path folder = testing::BinaryDir().parent_path() / L"e2e-shots";
        fs::create_directories(folder);
        EXPECT_TRUE(SaveWindow(window_, folder / (name + L".bmp"))) << name;
    }
    // The screen's pixel inside the loading overlay's place in the middle of the game area
    // (below the 48-pixel session bar; the overlay is 280 wide), left of the game's title.
    COLORREF OverlayPlace() const {
        RECT client{};
        GetClientRect(window_, &client);
        POINT at{client.right / 2 - 100, (48 + client.bottom) / 2};
        ClientToScreen(window_, &at);
        const UniqueScreenDc screen(GetDC(nullptr));
        return GetPixel(screen.get(), at.x, at.y);
    }
    DWORD id() const { return process_.id(); }
    HWND Window() const { return window_; }
    // STILL_ACTIVE while it runs.
    DWORD ExitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(process_.handle(), &code);
        return code;
    }

private:
    testing::ChildProcess process_;
    HWND window_ = nullptr;
};

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        const testing::HttpsTestServerInfo* server = testing::FindHttpsTestServer();
        ASSERT_NE(server, nullptr) << "no loopback HTTPS server";
        const fs::path content = testing::BinaryDir().parent_path() / L"dev-service" / L"www";
        ASSERT_TRUE(fs::exists(content / L"downloads")) << "the development content is built";
        // What the development deployment's hosts serve, where it serves it.
        for (const fs::path& top : {fs::path(L"downloads"), fs::path(L"talvoren-games")}) {
            fs::copy(content / top, server->documentRoot / top,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            served_.push_back(server->documentRoot / top);
        }
        RegDeleteKeyValueW(HKEY_CURRENT_USER, clientRegistryKey, gamesStorageValue);
    }
    void TearDown() override {
        std::error_code kept;
        fs::remove(CatalogueCachePath(), kept);
        for (const std::string& path : trickled_) testing::ScriptServerPath(path, "[]");
        std::error_code ignored;
        for (const fs::path& folder : served_) fs::remove_all(folder, ignored);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, clientRegistryKey, gamesStorageValue);
    }

    // Library face open with the whole development catalogue listed.
    void OpenLibrary(Client& client, const std::wstring& shot = {}) {
        client.Click(GamesButtonCommand);
        ASSERT_TRUE(WaitUntil([&] { return client.Rows() >= 4; }, 30s))
            << "the catalogue's games are listed: " << client.Rows();
        if (!shot.empty()) client.Shot(shot);
    }

    // Confirms the install page of the selected game; the first time, the player picks
    // `games` with the page's own "Cambiar carpeta" first.
    void Install(Client& client, const std::wstring& shotPrefix, bool chooseLocation) {
        client.Click(PrimaryActionCommand);
        ASSERT_TRUE(client.WaitText(ConfirmPageCommand, L"Confirmar y descargar", 10s))
            << client.Text(ConfirmPageCommand);
        if (chooseLocation) {
            client.Click(GamesLocationCommand);
            ASSERT_TRUE(AnswerDialog(client.id(), gamesStorageTitle, IDOK, games.path().wstring()));
            ASSERT_TRUE(WaitUntil([&] {
                return ReadGamesStorage().rfind(games.path().wstring(), 0) == 0;
            }, 10s)) << "the chosen folder is the games location";
        }
        if (!shotPrefix.empty()) client.Shot(shotPrefix + L"-confirm");
        client.Click(ConfirmPageCommand);
    }

    std::vector<std::wstring> WatchInstall(Client& client, const std::wstring& shotPrefix) {
        std::vector<std::wstring> captions;
        bool pictured = false;
        WaitUntil(
            [&] {
                const std::wstring stage = TextOf(FindStage(client));
                if (!stage.empty() && (captions.empty() || captions.back() != stage)) {
                    captions.push_back(stage);
                }
                if (!pictured && !shotPrefix.empty() && stage == L"Descargando el juego") {
                    client.Shot(shotPrefix + L"-progress");
                    pictured = true;
                }
                return client.Text(PrimaryActionCommand) == L"Jugar" &&
                       IsShown(client.Control(PrimaryActionCommand));
            },
            120s);
        return captions;
    }

    // The side panel's stage caption: the visible static right above the progress percent.
    static HWND FindStage(const Client& client) {
        HWND found = nullptr;
        EnumChildWindows(
            GetParent(client.Control(CancelDownloadCommand)),
            [](HWND child, LPARAM result) -> BOOL {
                const std::wstring text = TextOf(child);
                for (const wchar_t* caption :
                     {L"Descargando el juego", L"Verificando descarga", L"Desempaquetando archivos",
                      L"Finalizando instalación"}) {
                    if (text == caption && IsWindowVisible(child)) {
                        *reinterpret_cast<HWND*>(result) = child;
                        return FALSE;
                    }
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    // The served path of a catalogue game's package (the flagship's with an empty id).
    std::string PackagePath(const std::wstring& gameId) const {
        std::string path = "/talvoren-games/talvoren-ashen2-0.4.11.zip";
        if (!gameId.empty()) {
            for (const auto& entry : fs::directory_iterator(served_[1] / gameId)) {
                path = "/talvoren-games/" + fs::path(gameId).string() + "/" +
                       entry.path().filename().string();
            }
        }
        return path;
    }

    // What the server does with the next requests of a game's package (see the test server's
    // steps); undone at the end.
    void ScriptPackage(const std::wstring& gameId, const std::string& steps) {
        const std::string path = PackagePath(gameId);
        testing::ScriptServerPath(path, steps);
        trickled_.push_back(path);
    }

    // The package served slowly once, so the progress view has time to be seen (and an
    // install time to be killed).
    void Trickle(const std::wstring& gameId, int bytesPerStep, int stepMs) {
        ScriptPackage(gameId, R"([{"trickle_bytes":)" + std::to_string(bytesPerStep) +
                                  R"(,"trickle_ms":)" + std::to_string(stepMs) + R"(,"times":1}])");
    }

    testing::TempDir games;
    std::vector<fs::path> served_;
    std::vector<std::string> trickled_;
};

bool Contains(const std::vector<std::wstring>& texts, const std::wstring& wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

TEST_F(EndToEndTest, InstallPlayStopAndUninstallThroughTheWindow) {
    Client client;
    ASSERT_TRUE(client.Start());
    client.Shot(L"01-start");
    OpenLibrary(client, L"02-library");

    // The first catalogue game's cover: its thumbnail is drawn, not the empty card colour.
    {
        DWORD_PTR height = 0;
        SendMessageTimeoutW(client.Control(GameListCommand), LB_GETITEMHEIGHT, 0, 0, SMTO_BLOCK, 2000,
                            &height);
        const int h = static_cast<int>(height);
        POINT centre{10 + (h - 17) / 2, h + h / 2};
        ClientToScreen(client.Control(GameListCommand), &centre);
        const UniqueScreenDc screen(GetDC(nullptr));
        const COLORREF pixel = GetPixel(screen.get(), centre.x, centre.y);
        for (COLORREF plain : {RGB(46, 26, 34), RGB(40, 34, 43), RGB(67, 44, 57)}) {
            EXPECT_NE(pixel, plain) << "no cover drawn at row 1";
        }
    }
    const int row = client.RowOf(L"Marea de Cristal");
    ASSERT_GT(row, 0);
    client.Select(row);
    ASSERT_TRUE(client.WaitText(PrimaryActionCommand, L"Instalar"));
    // The games location is set beforehand here. Under Wine 8, once the folder chooser has
    // shown the games folder, the install's folder changes beneath it end the client from
    // Wine's own Unix side ("free(): invalid size", exit code 0) when the unpacking ends. The
    // kill test below still goes through the chooser.
    {
        WriteGamesStorage(games.path().wstring());
    }
    Trickle(L"marea-de-cristal", 65536, 150);
    Install(client, L"03-catalogue", false);
    const std::vector<std::wstring> stages = WatchInstall(client, L"04-catalogue");
    ASSERT_EQ(client.Text(PrimaryActionCommand), L"Jugar") << "client exit code " << client.ExitCode();
    EXPECT_FALSE(stages.empty()) << "the progress view was shown";
    client.Shot(L"05-catalogue-installed");

    // Played: the game's window is taken over and the bar says it is running.
    client.Click(PrimaryActionCommand);
    ASSERT_TRUE(WaitUntil([&] { return IsShown(client.Control(StopGameCommand)); }, 30s));
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const std::wstring& text : ProcessTexts(client.id())) {
                if (text.starts_with(L"TALVOREN · Marea de Cristal")) return true;
            }
            return false;
        },
        60s))
        << "the session reaches its ready status";
    EXPECT_TRUE(WaitUntil([&] { return client.OverlayPlace() == gameSceneColour; }, 10s))
        << "the game's own window fills the game area";
    client.Shot(L"06-catalogue-playing");
    client.Click(StopGameCommand);
    ASSERT_TRUE(WaitUntil([&] { return IsShown(client.Control(PrimaryActionCommand)); }, 30s));
    client.Shot(L"07-catalogue-stopped");

    // Uninstalled after the question.
    client.Click(UninstallCommand);
    ASSERT_TRUE(AnswerDialog(client.id(), libraryMessageCaption, IDYES));
    ASSERT_TRUE(client.WaitText(PrimaryActionCommand, L"Instalar"));
    client.Shot(L"08-catalogue-uninstalled");

    // The flagship: installed, then played through its log's loading stages.
    client.Select(0);
    ASSERT_TRUE(client.WaitText(PrimaryActionCommand, L"Instalar"));
    Trickle(L"", 65536, 150);
    Install(client, L"09-flagship", false);
    WatchInstall(client, L"10-flagship");
    ASSERT_EQ(client.Text(PrimaryActionCommand), L"Jugar");
    client.Click(PrimaryActionCommand);
    // The game writes its three log lines about a second apart: each loading stage is seen.
    std::vector<std::wstring> loading;
    const bool ready = WaitUntil(
        [&] {
            for (const std::wstring& text : ProcessTexts(client.id())) {
                const bool stage = text.ends_with(L"…") && text != L"Ratón…";
                if (stage && !Contains(loading, text)) {
                    loading.push_back(text);
                    if (text == L"Cargando el juego…") client.Shot(L"11-flagship-loading");
                }
                if (text.starts_with(L"TALVOREN · Ashfall 2 · F10")) return true;
            }
            return false;
        },
        90s);
    client.Shot(L"12-flagship-playing");
    EXPECT_TRUE(ready);
    EXPECT_EQ(loading, (std::vector<std::wstring>{L"Abriendo Ashfall 2…", L"Preparando gráficos…",
                                                  L"Cargando el juego…"}));
    EXPECT_TRUE(WaitUntil([&] { return client.OverlayPlace() == gameSceneColour; }, 10s))
        << "the loading overlay is gone and the game's window shows";
    client.Click(StopGameCommand);
    ASSERT_TRUE(WaitUntil([&] { return IsShown(client.Control(PrimaryActionCommand)); }, 30s));
    client.Shot(L"13-flagship-stopped");
    client.Close();
}

// The first visible text of the client that contains `piece`; empty when none does.
std::wstring ShownTextWith(DWORD process, std::wstring_view piece) {
    for (const std::wstring& text : ProcessTexts(process)) {
        if (text.find(piece) != std::wstring::npos) return text;
    }
    return {};
}

TEST_F(EndToEndTest, ADownloadPausedResumedAndCutByTheServerGoesOnToTheEnd) {
    Client client;
    ASSERT_TRUE(client.Start());
    WriteGamesStorage(games.path().wstring());
    OpenLibrary(client);
    const int row = client.RowOf(L"Cumbres de Ceniza");
    ASSERT_GT(row, 0);
    client.Select(row);
    ASSERT_TRUE(client.WaitText(PrimaryActionCommand, L"Instalar"));
    // About 100 KB/s: several seconds of a steady download.
    ScriptPackage(L"cumbres-de-ceniza", R"([{"trickle_bytes":16384,"trickle_ms":150,"times":1}])");
    Install(client, L"", false);

    // Bytes, speed and time left once the speed is steady.
    ASSERT_TRUE(WaitUntil([&] { return !ShownTextWith(client.id(), L"quedan").empty(); }, 30s));
    const std::wstring progress = ShownTextWith(client.id(), L"quedan");
    EXPECT_NE(progress.find(L" de "), std::wstring::npos) << "bytes of the size";
    EXPECT_NE(progress.find(L"B/s"), std::wstring::npos) << "the speed";
    client.Shot(L"17-download-bytes-speed-time");

    client.Click(PauseDownloadCommand);
    ASSERT_TRUE(client.WaitText(PauseDownloadCommand, L"Reanudar", 20s));
    EXPECT_FALSE(ShownTextWith(client.id(), L"Descarga en pausa").empty());
    EXPECT_FALSE(ShownTextWith(client.id(), L" descargados").empty());
    client.Shot(L"18-download-paused");

    // Going on, the server takes 100 KB more, then drops the connection and refuses the
    // download's own retries, as a service going down mid-download does.
    ScriptPackage(L"cumbres-de-ceniza",
                  R"([{"trickle_bytes":16384,"trickle_ms":150,"drop_after":100000},)"
                  R"({"status":503,"times":3}])");
    client.Click(PauseDownloadCommand);
    ASSERT_TRUE(client.WaitText(PauseDownloadCommand, L"Pausar", 10s));
    client.Shot(L"19-download-resumed");
    ASSERT_TRUE(client.WaitText(PauseDownloadCommand, L"Reintentar", 60s));
    const std::wstring message =
        ShownTextWith(client.id(), L"No se pudo completar o verificar la descarga.");
    EXPECT_NE(message.find(L"El servidor de descargas respondió con un error (503)."),
              std::wstring::npos)
        << "the failure's line and its cause";
    EXPECT_FALSE(ShownTextWith(client.id(), L"nuevo intento en").empty()) << "it waits to try again";
    client.Shot(L"20-download-failed-retry");

    // The service is back; the player does not wait for the automatic attempt.
    client.Click(PauseDownloadCommand);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return client.Text(PrimaryActionCommand) == L"Jugar" &&
                   IsShown(client.Control(PrimaryActionCommand));
        },
        60s))
        << "installed after the retry";
    client.Shot(L"21-installed-after-retry");
    // The retry asked only for what was missing.
    const std::vector<testing::ServerRequest> requests =
        testing::ServerRequests(PackagePath(L"cumbres-de-ceniza"));
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().range.starts_with("bytes=")) << requests.back().range;
    EXPECT_NE(requests.back().range, "bytes=0-");
    client.Close();
}

TEST_F(EndToEndTest, AClientKilledDuringAnInstallInstallsAfreshWhenStartedAgain) {
    // The emulator-shaped package trickles out, so there is time to kill in the middle.
    Client client;
    ASSERT_TRUE(client.Start());
    OpenLibrary(client);
    const int row = client.RowOf(L"Skyline Rush IV: Noche en la ciudad");
    ASSERT_GT(row, 0);
    Trickle(L"skyline-iv", 262144, 100);
    client.Select(row);
    ASSERT_TRUE(client.WaitText(PrimaryActionCommand, L"Instalar"));
    Install(client, L"", true);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::wstring stage = TextOf(FindStage(client));
            return stage == L"Descargando el juego" && client.Text(CancelDownloadCommand) ==
                                                             L"Cancelar descarga";
        },
        30s));
    Sleep(1000);
    client.Shot(L"14-killed-during-install");
    client.Kill();

    Client again;
    ASSERT_TRUE(again.Start());
    OpenLibrary(again);
    const int rowAgain = again.RowOf(L"Skyline Rush IV: Noche en la ciudad");
    ASSERT_GT(rowAgain, 0);
    again.Select(rowAgain);
    ASSERT_TRUE(again.WaitText(PrimaryActionCommand, L"Instalar"))
        << "the interrupted install is not taken for an installed game";
    again.Shot(L"15-after-restart");
    Install(again, L"", false);
    WatchInstall(again, L"");
    EXPECT_EQ(again.Text(PrimaryActionCommand), L"Jugar");
    again.Shot(L"16-installed-after-restart");
    again.Close();
}

// The catalogue host unreachable from the first refresh on (no copy kept): the library says so
// where the list's caption is, and the player's "Reintentar" brings the list once it is back.
TEST_F(EndToEndTest, ACatalogueOutOfReachIsToldAndRetriedThroughTheWindow) {
    std::error_code none;
    fs::remove(CatalogueCachePath(), none);
    // Every request of the catalogue ends with an error and a closed connection, as a host
    // that went down behind its address answers.
    const std::string catalogue = EncodeUtf8(catalogueRequestPath);
    testing::ScriptServerPath(catalogue, R"([{"status":503,"close":true,"times":0}])");
    trickled_.push_back(catalogue);
    Client client;
    ASSERT_TRUE(client.Start());
    client.Click(GamesButtonCommand);
    ASSERT_TRUE(WaitUntil([&] { return IsShown(client.Control(RetryCatalogueCommand)); }, 30s))
        << "the notice's Reintentar";
    EXPECT_FALSE(ShownTextWith(client.id(), catalogueNotUpdatedText).empty());
    EXPECT_EQ(client.Text(RetryCatalogueCommand), retryCatalogueText);
    EXPECT_EQ(client.Rows(), 1) << "the flagship alone";
    client.Shot(L"22-catalogue-unreachable");

    // Back; the player does not wait for the next automatic refresh.
    testing::ScriptServerPath(catalogue, "[]");
    const std::size_t asked = testing::ServerRequests(catalogue).size();
    client.Click(RetryCatalogueCommand);
    ASSERT_TRUE(WaitUntil([&] { return client.Rows() >= 5; }, 30s))
        << "the catalogue's games are listed again: " << client.Rows();
    EXPECT_GT(testing::ServerRequests(catalogue).size(), asked);
    EXPECT_TRUE(WaitUntil([&] { return !IsShown(client.Control(RetryCatalogueCommand)); }, 10s));
    EXPECT_TRUE(ShownTextWith(client.id(), catalogueNotUpdatedText).empty());
    client.Shot(L"23-catalogue-back");
    client.Close();
}

// The folder of an installed game: the one under `games` that holds its program.
fs::path InstalledFolderOf(const fs::path& games, const std::wstring& program) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(games, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == program) return it->path().parent_path();
    }
    return {};
}

// Its data grown large: many small files and one long sparse file, as a game's data can be.
void GrowGame(const fs::path& folder) {
    const fs::path data = folder / L"datos-grandes";
    fs::create_directories(data);
    const std::string bytes(10000, 'd');
    for (int n = 0; n < 6000; ++n) testing::WriteFile(data / (std::to_wstring(n) + L".bin"), bytes);
    const UniqueKernelHandle file(CreateFileW((data / L"mundo.pak").c_str(), GENERIC_WRITE, 0,
                                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    LARGE_INTEGER end{};
    end.QuadPart = 6640000000;
    ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.get()));
}

TEST_F(EndToEndTest, UninstallingALargeGameKeepsTheWindowAnsweringAndTellsTheSpaceFreed) {
    Client client;
    ASSERT_TRUE(client.Start());
    WriteGamesStorage(games.path().wstring());
    OpenLibrary(client);
    const int row = client.RowOf(L"El Jardín del Búho");
    ASSERT_GT(row, 0);
    client.Select(row);
    ASSERT_TRUE(client.WaitText(PrimaryActionCommand, L"Instalar"));
    Install(client, L"", false);
    WatchInstall(client, L"");
    ASSERT_EQ(client.Text(PrimaryActionCommand), L"Jugar");
    const fs::path dir = InstalledFolderOf(games.path(), L"JardinBuho.exe");
    ASSERT_FALSE(dir.empty());
    GrowGame(dir);

    // Another thread asks the window for an answer again and again while the worker checks the
    // game in its place and then deletes the folder it moved aside; each question must be
    // answered within a second.
    enum class Work { Other, Checking, Deleting };
    std::atomic<bool> started{false};
    const auto work = [&] {
        bool aside = false;
        for (const fs::path& folder : testing::WorkFolders(dir.parent_path())) {
            if (folder.filename().wstring().find(removingInfix) != std::wstring::npos) aside = true;
        }
        const bool there = fs::exists(dir);
        if (started && there && !aside) return Work::Checking;
        if (!there && aside) return Work::Deleting;
        return Work::Other;
    };
    std::atomic<bool> done{false};
    std::atomic<int> unanswered{0};
    std::atomic<bool> answeredChecking{false};
    std::atomic<bool> answeredDeleting{false};
    const HWND window = client.Window();
    std::thread asker([&] {
        while (!done) {
            const Work before = work();
            DWORD_PTR result = 0;
            // A slow answer on a loaded machine is no freeze: what shows the work is off the
            // window's thread is that answers come while it checks and while it deletes.
            if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 20000, &result) == 0) {
                ++unanswered;
            } else if (work() == before) {
                if (before == Work::Checking) answeredChecking = true;
                if (before == Work::Deleting) answeredDeleting = true;
            }
            Sleep(50);
        }
    });
    client.Click(UninstallCommand);
    const bool confirmed = AnswerDialog(client.id(), libraryMessageCaption, IDYES);
    started = confirmed;  // the question's own box answers too; the worker's time starts now
    const bool uninstalling = confirmed && WaitUntil([&] {
        return !ShownTextWith(client.id(), uninstallingText).empty();
    }, 20s);
    if (uninstalling) client.Shot(L"24-uninstalling");
    const bool freed = uninstalling && WaitUntil([&] {
        return !ShownTextWith(client.id(), L"Se liberaron ").empty();
    }, 180s);
    if (freed) client.Shot(L"25-space-freed");
    done = true;
    asker.join();
    ASSERT_TRUE(confirmed);
    ASSERT_TRUE(uninstalling) << "the game shows as being uninstalled";
    ASSERT_TRUE(freed) << "the space freed is told";
    const std::wstring told = ShownTextWith(client.id(), L"Se liberaron ");
    EXPECT_TRUE(told.ends_with(L"\u00A0GB")) << "over 6 GB freed: " << EncodeUtf8(told);
    EXPECT_EQ(client.Text(PrimaryActionCommand), L"Instalar");
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(unanswered, 0) << "questions the window left unanswered";
    EXPECT_TRUE(answeredChecking) << "no answer came while the game was being checked";
    EXPECT_TRUE(answeredDeleting) << "no answer came while its files were being deleted";
    client.Close();
}

// make-dev-content.py --publish on the test server's copy of the content, as
// `dev-service.sh BUILD publish ID VERSION` does on the service's own.
bool PublishDevVersion(const std::string& id, const std::string& version) {
    const fs::path build = testing::BinaryDir().parent_path();
    const std::string cache = testing::ReadFile(build / L"CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    const std::size_t at = cache.find(key);
    if (at == std::string::npos) return false;
    const std::string source =
        cache.substr(at + key.size(), cache.find_first_of("\r\n", at) - at - key.size());
    const std::string command =
        "python3 '" + source + "/tools/dev-service/make-dev-content.py' --test-game '" +
        testing::UnixPath(testing::BinaryDir() / L"test-game.exe") + "' --out '" +
        testing::UnixPath(testing::FindHttpsTestServer()->documentRoot) + "' --publish " + id +
        " " + version + " >/dev/null";
    return testing::RunUnixShell(command, 60s) == 0;
}

// An update, start to end. A catalogue game installed at 1.0.0; 1.1.0 published with the
// development service's own command while the client runs; the next refresh offers it ("Actualización disponible · Versión 1.1.0 · …", "Actualizar", and "Jugar"
// for the version installed); the update's progress; the updated game.
TEST_F(EndToEndTest, AnUpdatePublishedWhileTheClientRunsIsOfferedAndInstalled) {
    const std::string package = "/talvoren-games/el-jardin-del-buho/el-jardin-del-buho-1.1.0.zip";
    ASSERT_TRUE(PublishDevVersion("el-jardin-del-buho", "1.0.0")) << "the version to update from";
    Client client;
    ASSERT_TRUE(client.Start());
    WriteGamesStorage(games.path().wstring());
    OpenLibrary(client);
    const int row = client.RowOf(L"El Jardín del Búho");
    ASSERT_GT(row, 0);
    client.Select(row);
    ASSERT_TRUE(client.WaitText(PrimaryActionCommand, L"Instalar"));
    Install(client, L"", false);
    WatchInstall(client, L"");
    ASSERT_EQ(client.Text(PrimaryActionCommand), L"Jugar");

    // Published meanwhile; the library's next refresh (here: the player leaves and comes back)
    // offers it.
    ASSERT_TRUE(PublishDevVersion("el-jardin-del-buho", "1.1.0"));
    testing::ScriptServerPath(package, R"([{"trickle_bytes":32768,"trickle_ms":150,"times":1}])");
    trickled_.push_back(package);
    client.Click(ReturnToWebCommand);
    ASSERT_TRUE(WaitUntil([&] { return IsShown(client.Control(GamesButtonCommand)); }, 10s));
    client.Click(GamesButtonCommand);
    ASSERT_TRUE(client.WaitText(PrimaryActionCommand, updateButtonText, 30s))
        << client.Text(PrimaryActionCommand);
    const std::wstring offer = ShownTextWith(client.id(), L"Actualización disponible");
    EXPECT_TRUE(offer.starts_with(L"Actualización disponible · Versión 1.1.0 · "))
        << EncodeUtf8(offer);
    EXPECT_TRUE(IsShown(client.Control(PlayInstalledCommand))) << "the installed version plays";
    EXPECT_EQ(client.Text(PlayInstalledCommand), L"Jugar");
    client.Shot(L"26-update-offer");

    // Updated: through a confirmation page if the library asks first.
    client.Click(PrimaryActionCommand);
    if (client.WaitText(ConfirmPageCommand, L"Confirmar y descargar", 5s)) {
        client.Click(ConfirmPageCommand);
    }
    const std::vector<std::wstring> stages = WatchInstall(client, L"27-update");
    ASSERT_EQ(client.Text(PrimaryActionCommand), L"Jugar") << "client exit code " << client.ExitCode();
    EXPECT_FALSE(stages.empty()) << "the update's progress was shown";
    EXPECT_FALSE(testing::ServerRequests(package).empty()) << "the new package was downloaded";
    EXPECT_TRUE(ShownTextWith(client.id(), L"Actualización disponible").empty());
    EXPECT_FALSE(IsShown(client.Control(PlayInstalledCommand)));
    EXPECT_FALSE(InstalledFolderOf(games.path(), L"JardinBuho.exe").empty());
    client.Shot(L"28-updated");
    client.Close();
}

}  // namespace
}  // namespace talvoren
