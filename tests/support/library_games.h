// Games for tests of the native library: catalogue entries made in place or served by the
// loopback server, a private games location, and installed copies written by hand.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_window.h"
#include "catalog/game_package.h"
#include "support/https_test_server.h"
#include "page-shots/scripted_install.h"
#include "support/main_window.h"
#include "support/test_support.h"

namespace talvoren::testing {

struct EntrySpec {
    std::wstring id;
    std::wstring title;
    std::vector<std::wstring> languages = {L"es-419", L"en-US"};
    std::uint64_t packageSize = 1050000000;
    std::uint64_t installSize = 2000000000;
    std::wstring url = L"https://localhost/nada.zip";
    std::wstring sha256 = std::wstring(64, L'0');
    std::wstring exePath = L"bin/game.exe";
};
std::unique_ptr<CatalogueEntry> MakeEntry(const EntrySpec& spec);
CatalogueList MakeCatalogue(const std::vector<EntrySpec>& specs);

// An entry whose package is an install fixture (BUILD/test-fixtures/install/<fixture>) put on
// the site, with its true size and digest; its install size is twice the package's unless
// given.
std::unique_ptr<CatalogueEntry> ServedEntry(ServerSite& site, const char* fixture,
                                            const std::wstring& id, const std::wstring& title,
                                            const std::wstring& exePath,
                                            std::optional<std::uint64_t> installSize = {});
std::filesystem::path InstallFixture(const char* name);

// Points the games location (the user's "GamesStorage" value) at a folder.
void SetGamesLocation(const std::filesystem::path& root);

// The library's install folder of a package, and a copy marked installed there by hand.
std::filesystem::path LibraryInstallDir(const GamePackage& package);
void MarkInstalled(const GamePackage& package);

// The main window with its library open, over a private games location and a private
// registry, with no catalogue from outside.
class OpenLibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    InstallJob::Work Installs();
    void TearDown() override;
    // A refresh that brings `entries`, run by the window's worker, and its end handled.
    void DeliverCatalogue(CatalogueList entries);

    // Starts an install of the selected game from its page, as a player does.
    void InstallSelectedGame();

    ScopedUserRegistry registry;
    TempDir gamesRoot;
    ScriptedCatalogue catalogue;
    // Installs are real unless a test scripts them.
    ScriptedInstall scripted;
    bool scriptInstalls = false;
    DesktopWindow desktop{GetModuleHandleW(nullptr), FrameWorkers{catalogue.Fetch(), Installs()}};
    const LibraryParts& f = desktop.Library().Parts();
};

// Sends a control's command as a click would.
void Click(DesktopWindow& desktop, WORD id);
// Selects a list position as the user would, with the list's notification.
void SelectGame(DesktopWindow& desktop, int position);

bool IsShown(HWND control);
bool IsEnabled(HWND control);

}  // namespace talvoren::testing
