// Where games are installed: the games root (default or chosen by the user), the owner
// folders named by 64-character keys, the install folders and the files beside them.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/game_package.h"

namespace talvoren {

inline constexpr wchar_t gamesStorageValue[] = L"GamesStorage";

inline constexpr std::wstring_view readyMarkerName = L".talvo-ready";
inline constexpr std::wstring_view verifiedPackageSuffix = L".verified-package";
inline constexpr std::wstring_view installLockSuffix = L".install-lock";
// A download's bytes kept between attempts, and the record of the package they belong to.
inline constexpr std::wstring_view partialPackageSuffix = L".partial-package";
inline constexpr std::wstring_view partialRecordSuffix = L".partial-record";
// Work folders beside an install folder: the install folder's name, one of these, a GUID.
inline constexpr std::wstring_view stagingInfix = L".staging-";
inline constexpr std::wstring_view removingInfix = L".removing-";
inline constexpr std::wstring_view catalogFolderName = L"catalog";
inline constexpr std::wstring_view keptFlagshipSettingsName = L"settings-ashen2";
// Where the flagship was installed before the managed layout.
inline constexpr std::wstring_view olderFlagshipFolderName = L"ashen2-0.4.11";
// What uninstall keeps in that folder besides "saves", and a fresh install takes back.
inline constexpr std::wstring_view keptFlagshipSettingsFiles[] = {L"asf2.toml",
                                                                   L"talvoren-game-settings.txt"};

inline constexpr wchar_t gamesStorageTitle[] = L"TALVOREN · Dónde guardar los juegos";
inline constexpr wchar_t gamesStorageOkLabel[] = L"Guardar juegos aquí";
inline constexpr wchar_t gamesStorageFailedText[] =
    L"No se pudo usar esa carpeta. Elige una ubicación con acceso de escritura en una unidad "
    L"local.";

// What a cancelled dialog returns; no caller reports it as an error.
inline constexpr HRESULT cancelledResult = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// LocalAppData\TALVOREN\Games, or empty when the known folder is unavailable.
std::filesystem::path DefaultGamesRoot();

// The "GamesStorage" registry value taken literally; empty when unset or unreadable.
std::wstring ReadGamesStorage();
bool HasCustomGamesStorage();
// Stores the games root as given, for the next ResolveInstallDir.
LSTATUS WriteGamesStorage(const std::wstring& root);

// An absolute path whose root GetDriveTypeW reports as a fixed drive.
bool IsUsableGamesRoot(std::wstring_view root);

// 64 characters of "0123456789abcdef".
bool IsOwnerKey(std::wstring_view text) noexcept;

// The folder a game of this owner is (or would be) installed in; empty when the key is
// malformed, the chosen root unusable or there is no root at all.
std::filesystem::path ResolveInstallDir(const GamePackage& entry, std::wstring_view ownerKey);

std::filesystem::path StandardInstallDir(const GamePackage& entry,
                                         const std::filesystem::path& ownerFolder);

// Tells whether the flagship's game content is found for an install folder.
using FlagshipContentTest = bool (*)(const std::filesystem::path& installDir);

// An installed copy under this owner folder (standard folder, or the flagship's older folder
// when its content is found), or empty.
std::filesystem::path FindExistingInstall(const GamePackage& entry,
                                          const std::filesystem::path& ownerFolder);
std::filesystem::path FindExistingInstall(const GamePackage& entry,
                                          const std::filesystem::path& ownerFolder,
                                          FlagshipContentTest hasFlagshipContent);

std::filesystem::path OwnerFolderOf(const GamePackage& entry,
                                    const std::filesystem::path& installDir);

// Ready marker and executable are both regular files. Never throws.
bool IsInstalled(const GamePackage& entry, const std::filesystem::path& dir) noexcept;

// The game's program in an install folder, with the entry's "/" separators made "\".
std::filesystem::path GameExecutable(const GamePackage& entry, const std::filesystem::path& dir);

// Files and folders beside an install folder.
std::filesystem::path VerifiedPackagePath(const std::filesystem::path& installDir);
std::filesystem::path InstallLockPath(const std::filesystem::path& installDir);
std::filesystem::path KeptFlagshipSettingsFolder(const std::filesystem::path& installDir);
std::filesystem::path PartialPackagePath(const std::filesystem::path& installDir);
std::filesystem::path PartialRecordPath(const std::filesystem::path& installDir);

// Deletes the kept partial download of one install folder (file and record); errors are left.
void DiscardPartialDownload(const std::filesystem::path& installDir);

// Deletes the partial downloads kept in a folder, except keepFor's (an install folder there;
// empty: keep none).
void RemovePartialDownloadsIn(const std::filesystem::path& folder,
                              const std::filesystem::path& keepFor);

// Deletes every kept partial download under a games root: each owner's, each game's.
void RemovePartialDownloads(const std::filesystem::path& gamesRoot);

// A fresh GUID in registry form, braces included ("{...}", 38 characters); empty on failure.
std::wstring NewGuidText();

// A work folder beside the install folder: its name, the infix and the GUID text.
std::filesystem::path WorkFolderPath(const std::filesystem::path& installDir,
                                     std::wstring_view infix, std::wstring_view guidText);

// True for the name of a staging or moved-aside folder of this install folder. Such folders
// only ever hold a dead attempt once the install lock is held.
bool IsWorkFolderName(const std::filesystem::path& installDir, std::wstring_view name);

// The staging and moved-aside folders of this install folder that are there now.
std::vector<std::filesystem::path> WorkFoldersOf(const std::filesystem::path& installDir);

// Shows the folder picker; on success `chosen` holds the picked file-system folder.
HRESULT PickGamesStorageFolder(HWND owner, std::wstring& chosen);

// Checks a picked folder, creates its TALVOREN\Games and stores that as the games root.
HRESULT ApplyGamesStorageChoice(std::wstring_view chosen);

// Picker plus registry write; cancel gives cancelledResult.
HRESULT ChooseGamesStorage(HWND owner);

// The games root in use (the default one when none was chosen) created and stored as the
// chosen one: a first install confirmed on a page that showed that folder.
HRESULT KeepCurrentGamesStorage();

}  // namespace talvoren
