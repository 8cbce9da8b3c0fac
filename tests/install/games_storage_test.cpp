/*
 * Checks how the folder for stored games is chosen, recorded in the user's registry and asked for
 * in a dialog. The first tests call ApplyGamesStorageChoice directly and then look at the disk and
 * the registry value: a success creates TALVOREN\Games below the chosen folder and stores that
 * path, and a refusal leaves the stored value alone. The others open real windows, which block the
 * calling code until a DialogCloser closes them and records what it saw. A ScopedUserRegistry
 * comes first in each test, ahead of any registry access.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/desktop_window.h"
#include "common/client_registry.h"
#include "install/install_layout.h"
#include "support/dialog_closer.h"
#include "support/test_support.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::ScopedUserRegistry;
using testing::TempDir;
using testing::WriteFile;

constexpr HRESULT invalidDriveResult = HRESULT_FROM_WIN32(ERROR_INVALID_DRIVE);  // 0x8007000F

// Reads the raw registry value, independent of ReadGamesStorage, so that writing and reading can
// be checked separately. Any failure gives "<unset>", which cannot be mistaken for a stored path
// because Windows file names may not contain angle brackets.
std::wstring StoredGamesStorage() {
    wchar_t buffer[1024] = {};
    // RegGetValueW takes the size in bytes, here 2048 for 1,024 characters. A longer value makes
    // the call fail and so reads as "<unset>".
    DWORD size = sizeof(buffer);
    if (RegGetValueW(HKEY_CURRENT_USER, clientRegistryKey, gamesStorageValue, RRF_RT_ANY,
                     nullptr, buffer, &size) != ERROR_SUCCESS) {
        return L"<unset>";
    }
    return buffer;
}

TEST(ApplyGamesStorageChoice, StoresTheGamesFolderOfAFixedDriveFolder) {
    ScopedUserRegistry registry;
    TempDir chosen;
    const fs::path root = chosen / L"TALVOREN" / L"Games";

    EXPECT_EQ(ApplyGamesStorageChoice(chosen.path().wstring()), S_OK);

    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_EQ(StoredGamesStorage(), root.wstring());
    // The product's own reader has to return the same path as the raw value.
    EXPECT_EQ(ReadGamesStorage(), root.wstring());
    // Choosing the same place again finds the folders already there.
    EXPECT_EQ(ApplyGamesStorageChoice(chosen.path().wstring()), S_OK);
    EXPECT_EQ(StoredGamesStorage(), root.wstring());
}

TEST(ApplyGamesStorageChoice, PartialDownloadsUnderTheOldRootGo) {
    ScopedUserRegistry registry;
    TempDir previous;
    ASSERT_EQ(ApplyGamesStorageChoice(previous.path().wstring()), S_OK);
    const fs::path oldRoot = previous / L"TALVOREN" / L"Games";
    // A 64-character name marks an owner's folder. The folder "otros" below does not have that
    // form, so its partial file must survive.
    const fs::path owner = oldRoot / std::wstring(64, L'a');
    // Covers both partial suffixes at two depths, directly under the owner and under a catalog
    // entry, so a cleanup of the top level alone would fail.
    const fs::path partials[] = {
        owner / L"ashen2-0.4.11-managed.partial-package",
        owner / L"ashen2-0.4.11-managed.partial-record",
        owner / L"catalog" / L"prueba" / L"catalog-prueba-1.0.0.partial-package",
        owner / L"catalog" / L"prueba" / L"catalog-prueba-1.0.0.partial-record",
    };
    for (const fs::path& file : partials) WriteFile(file, "p");
    // What stays: an installed game, its lock, kept settings, and a folder that is no owner's.
    const fs::path kept[] = {
        owner / L"ashen2-0.4.11-managed" / L".talvo-ready",
        owner / L"ashen2-0.4.11-managed.install-lock",
        owner / L"settings-ashen2" / L"asf2.toml",
        oldRoot / L"otros" / L"x.partial-package",
    };
    for (const fs::path& file : kept) WriteFile(file, "k");

    TempDir next;
    // The stored root changes here from previous to next, and this is what triggers the cleanup of
    // the old root. The checks below look at the old root, not the new one.
    ASSERT_EQ(ApplyGamesStorageChoice(next.path().wstring()), S_OK);
    for (const fs::path& file : partials) EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;

    // Choosing the same place again removes nothing of the new root.
    const fs::path fresh =
        next / L"TALVOREN" / L"Games" / std::wstring(64, L'a') / L"g.partial-package";
    WriteFile(fresh, "p");
    ASSERT_EQ(ApplyGamesStorageChoice(next.path().wstring()), S_OK);
    EXPECT_TRUE(fs::exists(fresh));
}

// The rows fail for two reasons: the path is not on a fixed drive or is not absolute, or the games
// folder cannot be created. The rows with drive letters depend on the test drives being set up.
TEST(ApplyGamesStorageChoice, RefusesFoldersOffFixedDrivesAndKeepsTheOldChoice) {
    ScopedUserRegistry registry;
    TempDir previous;
    ASSERT_EQ(ApplyGamesStorageChoice(previous.path().wstring()), S_OK);
    const std::wstring stored = StoredGamesStorage();

    TempDir blocked;  // "TALVOREN" is a file there, so the games folder cannot be made
    WriteFile(blocked / L"TALVOREN", "not a folder");

    struct ChoiceCase {
        std::wstring folder;
        HRESULT result;
    };
    const ChoiceCase cases[] = {
        {L"R:\\", invalidDriveResult},         // removable (tools/prefix.d/30-test-drives.sh)
        {L"R:\\Juegos", invalidDriveResult},
        {L"V:\\", invalidDriveResult},         // DVD drive
        {L"N:\\Juegos", invalidDriveResult},   // mapped network share
        {L"\\\\server\\share\\games", invalidDriveResult},
        {L"Juegos", invalidDriveResult},
        {L"C:Juegos", invalidDriveResult},
        {L"", invalidDriveResult},
        {blocked.path().wstring(), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)},
    };
    for (const ChoiceCase& c : cases) {
        // The leading :: selects GoogleTest's namespace, since plain testing:: here means the
        // project's own helpers. Message also accepts wide strings.
        SCOPED_TRACE(::testing::Message() << "chosen \"" << c.folder << "\"");
        EXPECT_EQ(ApplyGamesStorageChoice(c.folder), c.result);
        // Checked after every row, so a value overwritten by one refusal cannot be hidden by a
        // later one.
        EXPECT_EQ(StoredGamesStorage(), stored);
    }
    std::error_code error;
    // The overload with an error code is used because these drives may have no medium, and the
    // other one would throw.
    EXPECT_FALSE(fs::exists(L"R:\\TALVOREN", error));
    EXPECT_FALSE(fs::exists(L"V:\\TALVOREN", error));
}

TEST(AskForGamesStorage, CancellingTheFolderPickerReturnsCancelledWithoutAMessage) {
    ScopedUserRegistry registry;
    // The folder picker is a COM object and needs a single-threaded apartment. The apartment is
    // declared before the window object and is therefore destroyed after it.
    ComApartment apartment(COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(SUCCEEDED(apartment.result()));
    DesktopWindow desktop(GetModuleHandleW(nullptr));

    HRESULT result = S_OK;
    std::vector<testing::DialogCloser::Seen> seen;
    {
        // The closer must exist before the call, which does not return until the dialog is closed.
        // The records are copied out before the block ends and the closer goes.
        testing::DialogCloser closer;
        result = desktop.AskForGamesStorage();
        Sleep(1200);  // a message box after the picker would be seen by now
        seen = closer.seen();
    }

    // This is ERROR_CANCELLED (1223, or 0x4C7) as an HRESULT. The literal is unsigned, hence the
    // cast to the signed type.
    EXPECT_EQ(result, static_cast<HRESULT>(0x800704C7));
    EXPECT_FALSE(desktop.ModalBusy());
    ASSERT_EQ(seen.size(), 1u) << "expected the folder picker and nothing else";
    EXPECT_EQ(seen[0].caption, gamesStorageTitle);
    EXPECT_EQ(seen[0].okLabel, gamesStorageOkLabel);
    EXPECT_EQ(seen[0].texts.find(gamesStorageFailedText), std::wstring::npos);
    EXPECT_EQ(StoredGamesStorage(), L"<unset>");
}

TEST(GamesStoragePicker, OpensCentredOnItsOwnerInTheCurrentGamesFolder) {
    ScopedUserRegistry registry;
    ComApartment apartment(COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(SUCCEEDED(apartment.result()));
    TempDir current;
    // Stores a choice first, so the picker has a current place to open in.
    ASSERT_EQ(ApplyGamesStorageChoice(current.path().wstring()), S_OK);
    // A folder only the current place holds: seeing it listed says where the picker opened.
    const std::wstring marker = L"solo-aqui-" + std::to_wstring(GetCurrentProcessId());
    fs::create_directories(current / marker);
    const UniqueWindow owner = testing::OpenOwnerWindow();
    ASSERT_TRUE(owner);

    std::wstring chosen = L"unchanged";
    HRESULT result = S_OK;
    std::vector<testing::DialogCloser::Seen> seen;
    {
        testing::DialogCloser closer(gamesStorageTitle);
        result = PickGamesStorageFolder(owner.get(), chosen);
        seen = closer.seen();
    }

    EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_CANCELLED));
    // On cancel the output argument must keep what the caller put in it.
    EXPECT_EQ(chosen, L"unchanged");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].owner, owner.get());
    EXPECT_TRUE(testing::IsCentredOn(seen[0].frame, owner.get()));
    EXPECT_THAT(seen[0].listed, ::testing::Contains(marker));
    // TALVOREN sits beside the marker in the chosen folder. Listing both shows that the picker
    // opened there and not inside the stored TALVOREN\Games path.
    EXPECT_THAT(seen[0].listed, ::testing::Contains(L"TALVOREN"));
}

TEST(AskForGamesStorage, FailureOtherThanCancelIsShownInAMessage) {
    ScopedUserRegistry registry;
    HRESULT result = S_OK;
    std::vector<testing::DialogCloser::Seen> seen;
    {
        testing::DialogCloser closer;
        // A thread without COM: the picker cannot even be created.
        std::thread([&result] {
            // COM is initialised per thread, so an apartment elsewhere does not help this one. The
            // join below returns after the message has been closed, and it makes result safe to
            // read from the test thread.
            DesktopWindow desktop(GetModuleHandleW(nullptr));
            result = desktop.AskForGamesStorage();
        }).join();
        seen = closer.seen();
    }

    EXPECT_EQ(result, CO_E_NOTINITIALIZED);
    ASSERT_EQ(seen.size(), 1u);
    // The single window seen has the message's caption, not gamesStorageTitle, so no picker
    // appeared before it.
    EXPECT_EQ(seen[0].caption, L"TALVOREN");
    EXPECT_NE(seen[0].texts.find(gamesStorageFailedText), std::wstring::npos) << seen[0].texts;
}

}  // namespace
}  // namespace talvoren
