/*
 * Tests how the game's content is found, checked and remembered, from folders on disk to a path in
 * the registry and the dialog that asks for it. The fixtures write small game folders and disc
 * images that differ in one respect at a time, so a refusal can be put down to that difference.
 * The search tests go from the text file beside the game through the candidate folders to the
 * stored copy. The import tests then look at the raw registry value to see what was written or
 * left alone. A dialog blocks the thread that opens it, so those tests start a helper thread
 * first, which finds the window by its title and dismisses or fills it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalog/game_package.h"
#include "common/client_registry.h"
#include "common/text_encoding.h"
#include "common/unique_handle.h"
#include "launch/flagship_data.h"
#include "support/dialog_closer.h"
#include "support/test_support.h"
#include "xbox-fixtures/fixture_bytes.h"
#include "xbox-fixtures/fixture_files.h"

namespace talvoren {
namespace {

namespace fs = std::filesystem;
using testing::ScopedUserRegistry;
using testing::TempDir;

constexpr wchar_t discCopyValue[] = L"Ashen2Disc";
// The helper threads find the dialog by this exact text, so it has to change together with the
// dialog's title.
constexpr wchar_t dialogTitle[] = L"TALVOREN Oficial · Agregar copia de Ashfall 2";
constexpr HRESULT cancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

std::string FlagshipXex() { return fixtures::MakeXex({}); }

std::string OtherTitleXex() {
    // Everything but the title id keeps its default, so a refusal of this executable comes from
    // the id.
    fixtures::XexSpec spec;
    spec.titleId = 0x4D5307E6;
    return fixtures::MakeXex(spec);
}

fixtures::SparseImage DiscWith(std::string xex) {
    fixtures::DiscImageSpec spec;
    spec.partitionStart = 0xFD90000;
    // The filler files give the image other entries in its root, so default.xex has to be picked
    // out by name.
    spec.root = fixtures::FillerFiles(3);
    spec.root.push_back(fixtures::File("default.xex", std::move(xex)));
    return fixtures::MakeDiscImage(spec);
}

// The ASSERT macros need a function that returns void. A failure leaves this helper but not the
// test that called it.
void MakeGameFolder(const fs::path& dir) {
    ASSERT_TRUE(fixtures::WriteGameFolder(dir, FlagshipXex()));
}

void MakeDiscImage(const fs::path& file) {
    ASSERT_TRUE(fixtures::WriteSparseImage(file, DiscWith(FlagshipXex())));
}

void WriteGamePath(const fs::path& gameFolder, const fs::path& target) {
    // The path is UTF-8 and ends with a line break, as in a file saved by an editor, so the reader
    // has to strip the break.
    testing::WriteFile(gameFolder / L"asf2_game_path.txt", EncodeUtf8(target.wstring()) + "\r\n");
}

void SetStoredValue(DWORD type, const std::wstring& text) {
    // The length is in bytes and includes the closing zero: 32767 characters make 32768 times 2,
    // or 65536 bytes.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, clientRegistryKey, discCopyValue, type,
                              text.c_str(), static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
}

struct StoredValue {
    DWORD type = REG_NONE;
    std::wstring text;
    DWORD bytes = 0;
};

// The raw value as stored, or nullopt when there is none.
std::optional<StoredValue> ReadStoredValue() {
    StoredValue value;
    // Room for 80000 bytes, more than the longest value the tests store, which is 65538 bytes.
    std::vector<wchar_t> buffer(40000);
    // Holds the capacity going in and the stored size coming out.
    value.bytes = static_cast<DWORD>(buffer.size() * 2);
    // Without RRF_NOEXPAND an expandable string would come back with its variables replaced, not
    // as it was stored.
    if (RegGetValueW(HKEY_CURRENT_USER, clientRegistryKey, discCopyValue,
                     RRF_RT_ANY | RRF_NOEXPAND, &value.type, buffer.data(),
                     &value.bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The text ends at the first zero, so the byte count is kept beside it to check how much was
    // really written.
    value.text.assign(buffer.data());
    return value;
}

// ---------------------------------------------------------------- FlagshipDataRoot

// The stored copy as the test sets it, and how often the search asked for it.
fs::path storedCopy;
int storedCopyReads = 0;

// Passed to the search as a plain function, which cannot capture anything, so the path and the
// count are globals that each case sets anew.
fs::path CountedStoredCopy() {
    ++storedCopyReads;
    return storedCopy;
}

// The flags combine freely. A case that sets two of them makes both places valid and so shows
// which one the search prefers.
struct Layout {
    bool gamePathToFolder = false;  // asf2_game_path.txt names the folder "elsewhere"
    bool gamePathToImage = false;   // ... or the disc image
    bool gameSubfolder = false;     // <game folder>\game is valid content
    bool gameFolderItself = false;
    bool parentFolder = false;
    bool brokenGameSubfolder = false;  // <game folder>\game without AshenGame
    enum { NoCopy, ImageCopy, FolderCopy, MovedCopy } stored = NoCopy;
};

struct RootCase {
    const char* what;
    Layout layout;
    const wchar_t* expected;  // relative to the temporary folder; null: empty
    // Either 0 or 1: the stored copy is asked for once, after the places on disk have failed.
    int registryReads;
};

// The order is the path file, the game subfolder, the game folder, its parent and last the stored
// copy. A place that exists but does not hold valid content is passed over, and a stored copy that
// is gone gives an empty path.
TEST(FlagshipDataRoot, SearchesGamePathFileThenCandidatesThenStoredCopy) {
    const RootCase cases[] = {
        {"game-path file first", {.gamePathToFolder = true, .gameSubfolder = true, .stored = Layout::ImageCopy},
         L"elsewhere", 0},
        {"game-path file naming an image is ignored",
         {.gamePathToImage = true, .gameSubfolder = true}, L"root\\asf2\\game", 0},
        {"game subfolder before the registry", {.gameSubfolder = true, .stored = Layout::ImageCopy},
         L"root\\asf2\\game", 0},
        {"game subfolder before the game folder", {.gameSubfolder = true, .gameFolderItself = true},
         L"root\\asf2\\game", 0},
        {"game folder itself", {.gameFolderItself = true, .parentFolder = true}, L"root\\asf2", 0},
        {"broken game subfolder, valid game folder",
         {.gameFolderItself = true, .brokenGameSubfolder = true}, L"root\\asf2", 0},
        {"parent folder", {.parentFolder = true, .stored = Layout::ImageCopy}, L"root", 0},
        {"stored disc image", {.gamePathToImage = true, .stored = Layout::ImageCopy},
         L"copia.iso", 1},
        {"stored extracted folder", {.stored = Layout::FolderCopy}, L"copia", 1},
        {"stored copy moved away", {.stored = Layout::MovedCopy}, nullptr, 1},
        {"nothing anywhere", {}, nullptr, 1},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so content made for an earlier one cannot be found.
        TempDir temp;
        const fs::path parent = temp / L"root";
        const fs::path gameFolder = parent / L"asf2";
        fs::create_directories(gameFolder);
        const Layout& l = c.layout;
        if (l.gamePathToFolder) {
            MakeGameFolder(temp / L"elsewhere");
            WriteGamePath(gameFolder, temp / L"elsewhere");
        }
        // Both settings use the same image. The case that sets both shows that the path file may
        // not name an image which the stored copy may.
        if (l.gamePathToImage || l.stored == Layout::ImageCopy) MakeDiscImage(temp / L"copia.iso");
        if (l.gamePathToImage) WriteGamePath(gameFolder, temp / L"copia.iso");
        if (l.gameSubfolder) MakeGameFolder(gameFolder / L"game");
        if (l.brokenGameSubfolder) {
            // The last argument leaves AshenGame out while the executable is there, so finding
            // default.xex alone must not end the search.
            ASSERT_TRUE(fixtures::WriteGameFolder(gameFolder / L"game", FlagshipXex(), false));
        }
        if (l.gameFolderItself) MakeGameFolder(gameFolder);
        if (l.parentFolder) MakeGameFolder(parent);
        if (l.stored == Layout::FolderCopy) MakeGameFolder(temp / L"copia");
        // MovedCopy names a file that is never created; with NoCopy the path is empty.
        storedCopy = l.stored == Layout::ImageCopy    ? temp / L"copia.iso"
                     : l.stored == Layout::FolderCopy ? temp / L"copia"
                     : l.stored == Layout::MovedCopy  ? temp / L"moved.iso"
                                                      : fs::path();
        storedCopyReads = 0;

        const fs::path root = FlagshipDataRoot(gameFolder, CountedStoredCopy);
        EXPECT_EQ(root, c.expected ? temp / c.expected : fs::path());
        // A count of 0 shows that the registry was not consulted at all, which the path alone
        // could not tell.
        EXPECT_EQ(storedCopyReads, c.registryReads);
    }
}

TEST(FlagshipDataRoot, ReadsTheStoredCopyFromTheRegistry) {
    // The first check below relies on a registry without a stored copy.
    ScopedUserRegistry registry;
    TempDir temp;
    MakeDiscImage(temp / L"copia.iso");
    const fs::path gameFolder = temp / L"install" / L"asf2";
    fs::create_directories(gameFolder);

    EXPECT_TRUE(FlagshipDataRoot(gameFolder).empty());  // no value yet
    SetStoredValue(REG_SZ, (temp / L"copia.iso").wstring());
    // Called without a second argument, the search reads the real registry value.
    EXPECT_EQ(FlagshipDataRoot(gameFolder), temp / L"copia.iso");

    // A valid game subfolder wins over the stored copy.
    MakeGameFolder(gameFolder / L"game");
    EXPECT_EQ(FlagshipDataRoot(gameFolder), gameFolder / L"game");
}

TEST(ReadStoredDiscCopy, AcceptsStringsUpToTheBufferSize) {
    ScopedUserRegistry registry;
    // Gives the expandable case something to expand; the expected path has the variable replaced.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TALVOREN_TEST_COPY", L"D:\\Juegos"));
    const DWORD number = 7;

    struct Case {
        const char* what;
        DWORD type;
        std::wstring text;
        std::wstring expected;
    };
    const Case cases[] = {
        {"string", REG_SZ, L"D:\\Juegos\\ashfall2.iso", L"D:\\Juegos\\ashfall2.iso"},
        {"expandable string", REG_EXPAND_SZ, L"%TALVOREN_TEST_COPY%\\ashfall2.iso",
         L"D:\\Juegos\\ashfall2.iso"},
        {"32,767 characters fit 65,536 bytes", REG_SZ, std::wstring(32767, L'x'),
         std::wstring(32767, L'x')},
        {"32,768 characters do not", REG_SZ, std::wstring(32768, L'x'), L""},
        {"empty", REG_SZ, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetStoredValue(c.type, c.text);
        EXPECT_EQ(ReadStoredDiscCopy().wstring(), c.expected);
    }
    // A number under the same name is not a path and reads as no copy, just like a missing value.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, clientRegistryKey, discCopyValue, REG_DWORD,
                              &number, sizeof number),
              ERROR_SUCCESS);
    EXPECT_TRUE(ReadStoredDiscCopy().empty());
    ASSERT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, clientRegistryKey, discCopyValue),
              ERROR_SUCCESS);
    EXPECT_TRUE(ReadStoredDiscCopy().empty());
}

// ---------------------------------------------------------------- HasFlagshipContent

TEST(HasFlagshipContent, LooksBesideTheExecutableTheInstallWouldHave) {
    ScopedUserRegistry registry;
    TempDir temp;
    // This folder is not created yet: the question is asked before anything is installed.
    const fs::path installDir = temp / L"owner" / L"ashen2-0.4.11-managed";
    // The executable's folder from the catalogue's "asf2-recomp-0.4.11-win64/asf2.exe".
    const fs::path gameFolder = installDir / L"asf2-recomp-0.4.11-win64";

    EXPECT_FALSE(HasFlagshipContent(L""));
    EXPECT_FALSE(HasFlagshipContent(installDir));  // nothing anywhere, no stored copy

    MakeDiscImage(temp / L"copia.iso");
    SetStoredValue(REG_SZ, (temp / L"copia.iso").wstring());
    EXPECT_TRUE(HasFlagshipContent(installDir));  // the user's copy, nothing installed
    // An empty string counts as no copy, so the checks that follow depend on the folders alone.
    SetStoredValue(REG_SZ, L"");

    MakeGameFolder(gameFolder / L"game");  // not installed: no ready marker, no executable
    EXPECT_TRUE(HasFlagshipContent(installDir));
    // A trailing separator must not change which folder the executable's path is built from.
    EXPECT_TRUE(HasFlagshipContent(installDir.wstring() + L"\\"));
    // A neighbouring install folder must not be credited with the content of this one.
    EXPECT_FALSE(HasFlagshipContent(temp / L"owner" / L"ashen2-0.4.11"));
}

// ---------------------------------------------------------------- import

struct ImportCase {
    const char* what;
    const wchar_t* chosen;  // relative to the temporary folder
    HRESULT result;
    const wchar_t* stored;  // relative to the temporary folder; null: the old value stays
};

TEST(ImportChosenDiscCopy, StoresValidCopiesOnly) {
    // Shared by all the cases, since an import changes the registry and not these files.
    TempDir temp;
    fs::create_directories(temp / L"juego" / L"AshenGame");
    // Written by hand because the case of the name matters here: the upper-case file has to be
    // accepted and stand for its folder.
    testing::WriteFile(temp / L"juego" / L"DEFAULT.XEX", FlagshipXex());
    MakeGameFolder(temp / L"juego ñ");
    ASSERT_TRUE(fixtures::WriteGameFolder(temp / L"sin-ashengame", FlagshipXex(), false));
    ASSERT_TRUE(fixtures::WriteGameFolder(temp / L"otro", OtherTitleXex()));
    MakeDiscImage(temp / L"ashfall2.iso");
    // The same content as the .iso above, so the refusal of this file comes from its extension.
    MakeDiscImage(temp / L"ashfall2.img");
    ASSERT_TRUE(fixtures::WriteSparseImage(temp / L"otro.iso", DiscWith(OtherTitleXex())));

    const ImportCase cases[] = {
        {"DEFAULT.XEX stands for its folder", L"juego\\DEFAULT.XEX", S_OK, L"juego"},
        {"default.xex in a non-ASCII folder", L"juego ñ\\default.xex", S_OK, L"juego ñ"},
        {"valid image stored as the file", L"ashfall2.iso", S_OK, L"ashfall2.iso"},
        {"a game folder itself", L"juego", S_OK, L"juego"},
        {"image of another title", L"otro.iso", E_INVALIDARG, nullptr},
        {"default.xex of another title", L"otro\\default.xex", E_INVALIDARG, nullptr},
        {"folder without AshenGame", L"sin-ashengame\\default.xex", E_INVALIDARG, nullptr},
        {"valid bytes named .img", L"ashfall2.img", E_INVALIDARG, nullptr},
        {"missing file", L"nada.iso", E_INVALIDARG, nullptr},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedUserRegistry registry;
        // An old value in place lets a refused import show that it left the earlier choice alone.
        SetStoredValue(REG_SZ, L"C:\\previous.iso");

        EXPECT_EQ(ImportChosenDiscCopy(temp / c.chosen), c.result);

        const std::optional<StoredValue> value = ReadStoredValue();
        ASSERT_TRUE(value);
        const std::wstring expected = c.stored ? (temp / c.stored).wstring() : L"C:\\previous.iso";
        EXPECT_EQ(value->text, expected);
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
        // The stored size has to count the closing zero: the 15 characters of the previous path
        // take 32 bytes.
        EXPECT_EQ(value->bytes, (expected.size() + 1) * 2);
    }
}

TEST(ImportChosenDiscCopy, CreatesTheKeyAndReportsRegistryFailures) {
    TempDir temp;
    MakeDiscImage(temp / L"ashfall2.iso");
    {
        ScopedUserRegistry registry;  // no client key yet
        // The import has to create the missing client key before it can write the value.
        EXPECT_EQ(ImportChosenDiscCopy(temp / L"ashfall2.iso"), S_OK);
        EXPECT_EQ(ReadStoredDiscCopy(), temp / L"ashfall2.iso");
    }
    {
        // A volatile parent refuses the lasting client key the value needs.
        ScopedUserRegistry registry;
        // Declared after the registry scope, so this handle is closed before that scope ends.
        UniqueRegistryKey software;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Quillon Arts", 0, nullptr,
                                  REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, software.put(),
                                  nullptr),
                  ERROR_SUCCESS);
        // The exact Windows error reaches the caller as an HRESULT rather than a general failure.
        EXPECT_EQ(ImportChosenDiscCopy(temp / L"ashfall2.iso"),
                  HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE));
        EXPECT_FALSE(ReadStoredValue());
    }
}

// ---------------------------------------------------------------- the dialog

struct DialogWindows {
    // A handle that stays null means that the control was not found.
    HWND dialog = nullptr;
    HWND okButton = nullptr;
    HWND fileName = nullptr;
    bool filterShown = false;
};

// Returns null until a matching window is visible, so callers can poll it. The process is compared
// too, because another program may have a window with the same title.
HWND FindOwnWindowTitled(const wchar_t* title) {
    struct Search {
        const wchar_t* title;
        HWND found;
    } search{title, nullptr};
    // The callback is a plain function without captures, so the title and the result travel
    // through its LPARAM.
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t text[256] = {};
            GetWindowTextW(window, text, 256);
            if (process == GetCurrentProcessId() && wcscmp(text, s->title) == 0 &&
                IsWindowVisible(window)) {
                s->found = window;
                // FALSE ends the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The dialog's OK button, file name field and file type list, looked up from another thread.
DialogWindows InspectDialog(HWND dialog) {
    DialogWindows windows;
    windows.dialog = dialog;
    // Visits nested children as well, so controls inside the dialog's inner panes are reached.
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM param) -> BOOL {
            auto* w = reinterpret_cast<DialogWindows*>(param);
            wchar_t className[64] = {};
            GetClassNameW(child, className, 64);
            wchar_t text[256] = {};
            GetWindowTextW(child, text, 256);
            const int id = GetDlgCtrlID(child);
            if (_wcsicmp(className, L"Button") == 0 && wcscmp(text, L"Usar esta copia") == 0) {
                // Recognised by its label, so a button with the standard wording leaves this
                // handle null and the test fails.
                w->okButton = child;
            } else if (_wcsicmp(className, L"Edit") == 0 && id != 0 && w->fileName == nullptr &&
                       IsWindowVisible(child)) {
                // The first visible edit field with a control id is taken, and later ones do not
                // replace it.
                w->fileName = child;
            } else if (_wcsicmp(className, L"ComboBox") == 0) {
                // The list belongs to the dialog's thread, so these calls return once that thread
                // handles its messages.
                const LRESULT count = SendMessageW(child, CB_GETCOUNT, 0, 0);
                for (LRESULT i = 0; i < count; ++i) {
                    wchar_t item[256] = {};
                    // Reads a text only if it fits with its closing zero; the buffer has 256
                    // characters.
                    if (SendMessageW(child, CB_GETLBTEXTLEN, i, 0) < 255) {
                        SendMessageW(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
                    }
                    // Looks for part of the text, so a pattern shown after the name does no harm.
                    if (wcsstr(item, L"Disco de Xbox 360 o juego extraído") != nullptr) {
                        w->filterShown = true;
                    }
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// Runs the dialog on this thread while another thread finds it and acts on it.
class DialogDriver {
public:
    // The thread starts with the object, so the driver has to be created before the call that
    // opens the dialog and blocks.
    explicit DialogDriver(void (*act)(const DialogWindows&))
        : thread_([this, act] {
              HWND dialog = nullptr;
              // Up to 500 tries with 20 ms between them, about ten seconds in all.
              for (int i = 0; i < 500 && dialog == nullptr; ++i) {
                  Sleep(20);
                  dialog = FindOwnWindowTitled(dialogTitle);
              }
              if (dialog == nullptr) return;
              Sleep(200);  // let the dialog fill its controls
              // Needs no lock, because Finish reads it after the thread has been joined.
              windows_ = InspectDialog(dialog);
              found_ = true;
              act(windows_);
          }) {}
    // Joins when a test leaves before Finish; destroying a thread that is still joinable would end
    // the process.
    ~DialogDriver() {
        if (thread_.joinable()) thread_.join();
    }
    // May be called once, since a joined thread cannot be joined again. The result of found is
    // final after it.
    DialogWindows Finish() {
        thread_.join();
        return windows_;
    }
    bool found() const { return found_; }

private:
    DialogWindows windows_;
    std::atomic<bool> found_{false};
    // Has to stay the last member: the thread uses the two above as soon as it starts, so they
    // must be initialised by then.
    std::thread thread_;
};

void Cancel(const DialogWindows& windows) {
    // Posted rather than sent, so the helper thread does not wait while the dialog closes.
    PostMessageW(windows.dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

TEST(ChooseDiscCopy, ShowsTheDialogAndReturnsCancelWhenDismissed) {
    // The Windows file dialog needs a single-threaded apartment on the thread that shows it.
    ComApartment com(COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(SUCCEEDED(com.result()));
    // A recognisable value, to prove that a cancel leaves the output path untouched.
    fs::path chosen = L"unchanged";
    DialogDriver driver(Cancel);
    EXPECT_EQ(ChooseDiscCopy(nullptr, chosen), cancelled);
    const DialogWindows windows = driver.Finish();
    ASSERT_TRUE(driver.found()) << "no dialog titled as expected";
    EXPECT_NE(windows.okButton, nullptr) << "no OK button labelled \"Usar esta copia\"";
    EXPECT_TRUE(windows.filterShown) << "the file type is not listed";
    EXPECT_EQ(chosen, fs::path(L"unchanged"));
}

TEST(ImportFlagshipDisc, CancelStoresNothingAndAChosenImageIsStored) {
    ComApartment com(COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(SUCCEEDED(com.result()));
    ScopedUserRegistry registry;
    {
        DialogDriver driver(Cancel);
        EXPECT_EQ(ImportFlagshipDisc(nullptr), cancelled);
        driver.Finish();
        EXPECT_FALSE(ReadStoredValue());
    }

    TempDir temp;
    MakeDiscImage(temp / L"ashfall2.iso");
    // Static because the action is passed as a plain function pointer, and a lambda that captured
    // the path could not become one.
    static fs::path typed;
    typed = temp / L"ashfall2.iso";
    DialogDriver driver([](const DialogWindows& windows) {
        // With a control missing the dialog is cancelled, so the blocked call returns and the test
        // fails instead of hanging.
        if (windows.fileName == nullptr || windows.okButton == nullptr) {
            Cancel(windows);
            return;
        }
        // Sent, so that the name is in the field before the click is queued. The click is posted
        // because it closes the dialog.
        SendMessageW(windows.fileName, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
        PostMessageW(windows.okButton, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(ImportFlagshipDisc(nullptr), S_OK);
    const DialogWindows windows = driver.Finish();
    EXPECT_NE(windows.fileName, nullptr);
    EXPECT_EQ(ReadStoredDiscCopy(), typed);
}

TEST(FlagshipDataChooser, OpensCentredOnItsOwner) {
    ComApartment com(COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(SUCCEEDED(com.result()));
    ScopedUserRegistry registry;
    const UniqueWindow owner = testing::OpenOwnerWindow();
    ASSERT_TRUE(owner);

    HRESULT result = S_OK;
    std::vector<testing::DialogCloser::Seen> seen;
    {
        // Has to exist before the import call, which does not return until the dialog is closed.
        testing::DialogCloser closer(dialogTitle);
        result = ImportFlagshipDisc(owner.get());
        // Copied out while the closer still exists, for the checks behind the block.
        seen = closer.seen();
    }

    EXPECT_EQ(result, cancelled);
    EXPECT_FALSE(ReadStoredValue());
    ASSERT_EQ(seen.size(), 1u);
    // Being centred is not enough: the dialog must also have the window as its owner.
    EXPECT_EQ(seen[0].owner, owner.get());
    EXPECT_TRUE(testing::IsCentredOn(seen[0].frame, owner.get()));
}

}  // namespace
}  // namespace talvoren
