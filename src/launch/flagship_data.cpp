/*
 * Finds the flagship's game data and lets the player point to a copy of it. FlagshipDataRoot
 * searches around the game's executable first and falls back on the path kept in the current
 * user's registry. ImportFlagshipDisc fills that registry value: it shows a file dialog, checks
 * that the choice is a game folder or a disc image, and stores it for later searches to read.
 */
#include "launch/flagship_data.h"

#include <shlobj.h>
#include <shobjidl.h>
#include <knownfolders.h>

#include <cwchar>
#include <string>

#include "catalog/game_package.h"
#include "common/client_registry.h"
#include "common/dialog_placement.h"
#include "common/file_dialog.h"
#include "install/install_layout.h"
#include "common/unique_handle.h"
#include "install/flagship_content.h"

namespace talvoren {
namespace {

constexpr wchar_t discCopyValue[] = L"Ashen2Disc";
constexpr DWORD discCopyReadBufferBytes = 65536;

constexpr wchar_t dialogTitle[] = L"TALVOREN Oficial · Agregar copia de Ashfall 2";
constexpr wchar_t dialogOkLabel[] = L"Usar esta copia";
constexpr COMDLG_FILTERSPEC dialogFileTypes[] = {
    {L"Disco de Xbox 360 o juego extraído", L"*.iso;default.xex"}};
constexpr FILEOPENDIALOGOPTIONS dialogOptions =
    FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST;

// A folder given with a trailing separator still has its real parent.
std::filesystem::path ParentFolder(std::filesystem::path folder) {
    // "C:\games\one\" has no file name, so its first parent is only "C:\games\one" and a second
    // step is needed to reach "C:\games". A bare root such as "C:\" has no relative part and is
    // left alone.
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return folder.parent_path();
}

std::filesystem::path FlagshipGameFolder(const std::filesystem::path& installDir,
                                         const GamePackage& flagship) {
    // The data is searched for around the executable, which need not lie directly in the install
    // folder.
    return GameExecutable(flagship, installDir).parent_path();
}

bool NamesDefaultXex(const std::filesystem::path& file) {
    // Compared ordinally and without case, so "Default.XEX" matches whatever the user's locale.
    const std::wstring name = file.filename().native();
    return ::CompareStringOrdinal(name.c_str(), static_cast<int>(name.size()), L"default.xex",
                                  -1, TRUE) == CSTR_EQUAL;
}

HRESULT StoreDiscCopy(const std::filesystem::path& copy) {
    const std::wstring& text = copy.native();
    // A REG_SZ value is stored with its terminating null, and the size is in bytes: 10 characters
    // take 22.
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = ::RegSetKeyValueW(HKEY_CURRENT_USER, clientRegistryKey, discCopyValue,
                                             REG_SZ, text.c_str(), bytes);
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

// Title, OK label, file types and options, in this order; any failure is E_FAIL.
HRESULT ConfigureDiscDialog(IFileOpenDialog& dialog) {
    if (FAILED(dialog.SetTitle(dialogTitle)) || FAILED(dialog.SetOkButtonLabel(dialogOkLabel)) ||
        FAILED(dialog.SetFileTypes(ARRAYSIZE(dialogFileTypes), dialogFileTypes)) ||
        FAILED(dialog.SetOptions(dialogOptions))) {
        return E_FAIL;
    }
    return S_OK;
}

// The Downloads folder when the shell knows one; the dialog's own default otherwise.
void StartInDownloads(IFileOpenDialog& dialog) {
    ComPtr<IShellItem> downloads;
    if (SUCCEEDED(::SHGetKnownFolderItem(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr,
                                         IID_PPV_ARGS(downloads.put())))) {
        dialog.SetDefaultFolder(downloads.get());
    }
}

}  // namespace

std::filesystem::path FlagshipDataRoot(const std::filesystem::path& gameFolder,
                                       std::filesystem::path (*readStoredCopy)()) {
    // The order decides which copy wins. A path named by the game's own path file is returned
    // without a check here; the folders near the game must pass IsGameFolder. The stored copy is
    // read only when all of these fail, and it alone may also be a disc image. An empty path means
    // that nothing was found.
    if (std::filesystem::path named = ReadGamePathFile(gameFolder); !named.empty()) return named;
    for (const std::filesystem::path& candidate :
         {gameFolder / L"game", gameFolder, ParentFolder(gameFolder)}) {
        if (IsGameFolder(candidate)) return candidate;
    }
    const std::filesystem::path stored = readStoredCopy();
    if (IsGameFolder(stored) || IsGameDiscImage(stored)) return stored;
    return {};
}

std::filesystem::path FlagshipDataRoot(const std::filesystem::path& gameFolder) {
    return FlagshipDataRoot(gameFolder, ReadStoredDiscCopy);
}

bool HasFlagshipContent(const std::filesystem::path& installDir) {
    if (installDir.empty()) return false;
    const GamePackage* flagship = FindBuiltInPackage(flagshipId);
    if (flagship == nullptr) return false;
    return !FlagshipDataRoot(FlagshipGameFolder(installDir, *flagship)).empty();
}

std::filesystem::path ReadStoredDiscCopy() {
    // Without RRF_NOEXPAND an expandable string comes back expanded, as REG_SZ.
    std::wstring text(discCopyReadBufferBytes / sizeof(wchar_t), L'\0');
    DWORD bytes = discCopyReadBufferBytes;
    if (::RegGetValueW(HKEY_CURRENT_USER, clientRegistryKey, discCopyValue, RRF_RT_REG_SZ,
                       nullptr, text.data(), &bytes) != ERROR_SUCCESS) {
        return {};
    }
    // The returned size includes the terminator, so the text is cut at its first null; otherwise
    // the path would carry nulls at its end.
    text.resize(::wcsnlen(text.c_str(), bytes / sizeof(wchar_t)));
    return text;
}

// Needs COM initialised on the calling thread. `chosen` is written only on success; closing the
// dialog without a choice comes back as a failure code from Show.
HRESULT ChooseDiscCopy(HWND owner, std::filesystem::path& chosen) {
    ComPtr<IFileOpenDialog> dialog;
    HRESULT hr = ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(dialog.put()));
    if (FAILED(hr)) return hr;
    if (FAILED(ConfigureDiscDialog(*dialog.get()))) return E_FAIL;
    // The result is not checked: the dialog works without this folder, and Windows prefers one the
    // user visited recently.
    StartInDownloads(*dialog.get());
    const CentreDialogsOn centred(owner);  // left alone, Wine opens it at the owner's corner
    hr = dialog.get()->Show(owner);
    if (FAILED(hr)) return hr;
    std::wstring text;
    const HRESULT read = ReadChosenFileSystemPath(*dialog.get(), text);
    if (SUCCEEDED(read)) chosen = text;
    return read;
}

HRESULT ImportChosenDiscCopy(const std::filesystem::path& chosen) {
    // The dialog picks files, so an extracted game is chosen by its default.xex and stands for the
    // folder around it: "D:\one\default.xex" becomes "D:\one". A disc image is kept as the file
    // itself.
    const std::filesystem::path copy = NamesDefaultXex(chosen) ? chosen.parent_path() : chosen;
    // Checked before storing, so a wrong choice leaves the earlier stored copy in place.
    if (!IsGameFolder(copy) && !IsGameDiscImage(copy)) return E_INVALIDARG;
    return StoreDiscCopy(copy);
}

HRESULT ImportFlagshipDisc(HWND owner) {
    std::filesystem::path chosen;
    const HRESULT hr = ChooseDiscCopy(owner, chosen);
    if (FAILED(hr)) return hr;
    return ImportChosenDiscCopy(chosen);
}

}  // namespace talvoren
