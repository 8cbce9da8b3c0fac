#include "launch/game_settings.h"

#include <fstream>
#include <system_error>

#include "install/install_layout.h"

namespace talvoren {
namespace {

// The file is one short line; nothing past this is ever looked at.
constexpr std::streamsize settingsReadLimit = 4096;
constexpr int localeNameCapacity = LOCALE_NAME_MAX_LENGTH;  // 85
constexpr int displayNameCapacity = 170;

bool IsSpanish(LANGID language) noexcept { return PRIMARYLANGID(language) == LANG_SPANISH; }

bool CreateFolderWithParents(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return !error && std::filesystem::is_directory(folder, error);
}

// Accepts only real locale names: the invariant locale ("") names no language.
bool IsLocaleName(const std::wstring& name) {
    return !name.empty() && name.find(L'\0') == std::wstring::npos &&
           IsValidLocaleName(name.c_str());
}

std::filesystem::path LauncherIniPath(const GamePackage& entry,
                                      const std::filesystem::path& installFolder) {
    const std::filesystem::path folder = GameSettingsFolder(entry, installFolder);
    return folder.empty() ? folder : folder / launcherIniName;
}

}  // namespace

bool IsSpanishLanguagePair(LANGID interfaceLanguage, LANGID defaultLanguage) noexcept {
    return IsSpanish(interfaceLanguage) || IsSpanish(defaultLanguage);
}

bool IsSpanishUser() {
    return IsSpanishLanguagePair(GetUserDefaultUILanguage(), GetUserDefaultLangID());
}

std::array<std::wstring_view, 3> FlagshipLanguageLabels() noexcept {
    return {FlagshipLanguages[0].label, FlagshipLanguages[1].label, FlagshipLanguages[2].label};
}

int DefaultFlagshipLanguage() { return IsSpanishUser() ? 0 : 1; }

std::wstring LanguageDisplayName(std::wstring_view localeName) {
    const std::wstring name(localeName);
    wchar_t buffer[displayNameCapacity] = {};
    if (GetLocaleInfoEx(name.c_str(), LOCALE_SNATIVEDISPLAYNAME, buffer, displayNameCapacity) ==
        0) {
        return name;
    }
    return buffer;
}

GameSettings ReadGameSettings(const std::filesystem::path& folder) {
    std::ifstream in(folder / gameSettingsFileName, std::ios::binary);
    if (!in) return GameSettings{};
    std::string bytes(static_cast<size_t>(settingsReadLimit), '\0');
    in.read(bytes.data(), settingsReadLimit);
    bytes.resize(static_cast<size_t>(in.gcount()));
    return ParseGameSettings(bytes);
}

HRESULT WriteGameSettings(const std::filesystem::path& folder, const GameSettings& settings) {
    const std::filesystem::path pending = folder / gameSettingsPendingName;
    const std::filesystem::path target = folder / gameSettingsFileName;
    const std::string line = FormatGameSettings(settings);
    std::ofstream out(pending, std::ios::binary | std::ios::trunc);
    if (!out) return E_FAIL;
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.close();
    if (!out) return E_FAIL;
    // One rename: readers see the old line or the new one, never a partial file.
    if (!MoveFileExW(pending.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return E_FAIL;
    return S_OK;
}

std::filesystem::path FlagshipSettingsFolder(const std::filesystem::path& installFolder) {
    const GamePackage* flagship = FindBuiltInPackage(flagshipId);
    if (installFolder.empty() || flagship == nullptr) return {};
    if (IsInstalled(*flagship, installFolder)) {
        return GameExecutable(*flagship, installFolder).parent_path();
    }
    return KeptFlagshipSettingsFolder(installFolder);
}

int CurrentFlagshipLanguage(const std::filesystem::path& installFolder) {
    const std::filesystem::path folder = FlagshipSettingsFolder(installFolder);
    if (!folder.empty()) {
        const GameSettings settings = ReadGameSettings(folder);
        if (settings.language >= 0) return settings.language;
    }
    return DefaultFlagshipLanguage();
}

bool SetFlagshipLanguage(const std::filesystem::path& installFolder, int index) {
    if (index < 0 || index >= static_cast<int>(FlagshipLanguages.size())) return false;
    const std::filesystem::path folder = FlagshipSettingsFolder(installFolder);
    if (folder.empty() || !CreateFolderWithParents(folder)) return false;
    GameSettings settings = ReadGameSettings(folder);
    settings.language = index;
    return WriteGameSettings(folder, settings) == S_OK;
}

std::filesystem::path GameSettingsFolder(const GamePackage& entry,
                                         const std::filesystem::path& installFolder) {
    if (installFolder.empty()) return {};
    return OwnerFolderOf(entry, installFolder) / (L"settings-" + std::wstring(entry.id));
}

std::wstring ReadGameLanguage(const GamePackage& entry,
                              const std::filesystem::path& installFolder) {
    const std::filesystem::path ini = LauncherIniPath(entry, installFolder);
    if (ini.empty()) return {};
    wchar_t buffer[localeNameCapacity] = {};
    GetPrivateProfileStringW(launcherIniSection, launcherIniLanguageKey, L"", buffer,
                             localeNameCapacity, ini.c_str());
    std::wstring value(buffer);
    return IsLocaleName(value) ? value : std::wstring();
}

bool WriteGameLanguage(const GamePackage& entry, const std::filesystem::path& installFolder,
                       std::wstring_view localeName) {
    const std::wstring value(localeName);
    if (installFolder.empty() || !IsLocaleName(value)) return false;
    const std::filesystem::path folder = GameSettingsFolder(entry, installFolder);
    if (!CreateFolderWithParents(folder)) return false;
    const std::filesystem::path ini = folder / launcherIniName;
    return WritePrivateProfileStringW(launcherIniSection, launcherIniLanguageKey, value.c_str(),
                                      ini.c_str()) != FALSE;
}

}  // namespace talvoren
