// The sweep a start runs for uninstalls that were cut short: exactly the moved-aside folders
// in the owner's games folders, under the chosen games root and the default one, never through
// a link, and nothing once told to stop.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "common/client_registry.h"
#include "install/install_layout.h"
#include "install/uninstall.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::ScopedUserRegistry;
using testing::TempDir;
using testing::WriteFile;

constexpr wchar_t ownerKey[] = L"fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
constexpr wchar_t guid[] = L"{6B29FC40-CA47-1067-B31D-00DD010662DA}";

void SetUserValue(const wchar_t* subKey, const wchar_t* name, DWORD type,
                  const std::wstring& value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, subKey, name, type, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

std::wstring MovedAsideName(const std::wstring& installFolder) {
    return installFolder + std::wstring(removingInfix) + guid;
}

// A private registry, default games root (the shell reads local application data from the
// user's key) and chosen games root.
class MovedAsideSweepTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetUserValue(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                     L"Local AppData", REG_EXPAND_SZ, localAppData.path().wstring());
        ASSERT_EQ(DefaultGamesRoot(), localAppData / L"TALVOREN" / L"Games");
        SetUserValue(clientRegistryKey, gamesStorageValue, REG_SZ, chosen.path().wstring());
    }

    ScopedUserRegistry registry;
    TempDir localAppData;
    TempDir chosen;
    const fs::path owner = chosen / ownerKey;
    const fs::path catalogue = owner / std::wstring(catalogFolderName) / L"prueba";
};

TEST_F(MovedAsideSweepTest, OnlyTheOwnersMovedAsideFoldersGo) {
    // Cut short: a built-in game's, a catalogue game's, one under the default root.
    const fs::path builtIn = owner / MovedAsideName(L"ashen2");
    const fs::path catalogued = catalogue / MovedAsideName(L"catalog-prueba-1.0.0");
    const fs::path underDefault = DefaultGamesRoot() / ownerKey / MovedAsideName(L"ashen2-0.4.11");
    WriteFile(builtIn / L"data" / L"nivel.bin", std::string(1000, 'n'));
    WriteFile(catalogued / L"bin" / L"juego.exe", std::string(500, 'j'));
    WriteFile(underDefault / L"ashen.exe", std::string(70, 'a'));
    // Not moved aside, or not this owner's.
    const fs::path live = owner / (L"ashen2" + std::wstring(stagingInfix) + guid);
    const fs::path notAGuid = owner / L"ashen2.removing-{mine}";
    const fs::path noName = owner / MovedAsideName(L"");
    const fs::path installed = catalogue / L"catalog-prueba-1.0.0";
    const fs::path otherOwner = chosen / std::wstring(64, L'a') / MovedAsideName(L"ashen2");
    for (const fs::path& kept : {live, notAGuid, noName, installed, otherOwner}) {
        WriteFile(kept / L"queda.txt", "queda");
    }

    std::atomic<bool> stop{true};
    EXPECT_EQ(SweepMovedAsideFolders(ownerKey, &stop), 0u);
    EXPECT_TRUE(fs::exists(builtIn / L"data" / L"nivel.bin")) << "told to stop: nothing goes";

    stop = false;
    EXPECT_EQ(SweepMovedAsideFolders(ownerKey, &stop), 1570u);
    for (const fs::path& gone : {builtIn, catalogued, underDefault}) {
        EXPECT_FALSE(fs::exists(gone)) << gone.string();
    }
    for (const fs::path& kept : {live, notAGuid, noName, installed, otherOwner}) {
        EXPECT_TRUE(fs::exists(kept / L"queda.txt")) << kept.string();
    }
    EXPECT_EQ(SweepMovedAsideFolders(L"not a key", nullptr), 0u);
}

TEST_F(MovedAsideSweepTest, AGamesFolderReachedThroughALinkIsNotLookedInto) {
    TempDir elsewhere;
    const fs::path target = elsewhere / MovedAsideName(L"catalog-otro-1.0.0");
    WriteFile(target / L"importante.txt", "no borrar");
    fs::create_directories(catalogue.parent_path());
    const testing::UnixSymlink link(elsewhere.path(), catalogue.parent_path() / L"enlace");
    ASSERT_TRUE(link.made());
    EXPECT_EQ(SweepMovedAsideFolders(ownerKey, nullptr), 0u);
    EXPECT_EQ(testing::ReadFile(target / L"importante.txt"), "no borrar");
}

}  // namespace
}  // namespace talvoren
