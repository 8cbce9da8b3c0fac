// Per-game settings kept by the launch code, and the interface language rule.
#pragma once

#include <windows.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "catalog/game_package.h"
#include "launch/game_settings_file.h"

namespace talvoren {

inline constexpr std::wstring_view gameSettingsFileName = L"talvoren-game-settings.txt";
inline constexpr std::wstring_view gameSettingsPendingName = L"talvoren-game-settings.pending";
inline constexpr std::wstring_view launcherIniName = L"launcher.ini";
inline constexpr wchar_t launcherIniSection[] = L"Juegos";
inline constexpr wchar_t launcherIniLanguageKey[] = L"Idioma";

// Spanish when the user's interface language is Spanish, else when the user's default
// language is. Evaluated anew at every call.
bool IsSpanishUser();
bool IsSpanishLanguagePair(LANGID interfaceLanguage, LANGID defaultLanguage) noexcept;

struct FlagshipLanguage {
    std::wstring_view code;       // the game's voice language
    int consoleLanguage;          // the console's language number
    std::wstring_view label;
};

inline constexpr std::array<FlagshipLanguage, 3> FlagshipLanguages = {{
    {L"es", 5, L"Español latino"},
    {L"en", 1, L"English (inglés)"},
    {L"fr", 4, L"Français (francés)"},
}};

std::array<std::wstring_view, 3> FlagshipLanguageLabels() noexcept;

// 0 (Spanish) for a Spanish-speaking user, else 1 (English).
int DefaultFlagshipLanguage();

// A locale's own name for itself, or the locale name when the system has none.
std::wstring LanguageDisplayName(std::wstring_view localeName);

// "talvoren-game-settings.txt" in the folder; the default record when missing or malformed.
GameSettings ReadGameSettings(const std::filesystem::path& folder);
// Replaces the file through its pending twin; S_OK or E_FAIL. The folder must exist.
HRESULT WriteGameSettings(const std::filesystem::path& folder, const GameSettings& settings);

// The executable's folder when the flagship is installed there, else settings-ashen2 beside
// the install folder; empty for an empty install folder.
std::filesystem::path FlagshipSettingsFolder(const std::filesystem::path& installFolder);
int CurrentFlagshipLanguage(const std::filesystem::path& installFolder);
bool SetFlagshipLanguage(const std::filesystem::path& installFolder, int index);

// "settings-" + id in the entry's owner folder; empty for an empty install folder.
std::filesystem::path GameSettingsFolder(const GamePackage& entry,
                                         const std::filesystem::path& installFolder);
// The locale name in launcher.ini, or empty when unset or not a valid locale name.
std::wstring ReadGameLanguage(const GamePackage& entry,
                              const std::filesystem::path& installFolder);
bool WriteGameLanguage(const GamePackage& entry, const std::filesystem::path& installFolder,
                       std::wstring_view localeName);

}  // namespace talvoren
