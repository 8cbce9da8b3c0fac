#include "launch/flagship_launch.h"

#include <d3d12.h>
#include <dxgi1_4.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "common/unique_handle.h"
#include "install/flagship_content.h"
#include "launch/flagship_data.h"
#include "launch/graphics_defaults.h"
#include "launch/job_launch.h"

namespace talvoren {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t discImageExtractionMargin = 536870912;  // 512 MiB
constexpr std::uint64_t capableVideoMemory = 4294967296;        // 4 GiB

constexpr wchar_t keyboardMovementBindings[] =
    L" --keybind_lstick_up=W,Up --keybind_lstick_down=S,Down --keybind_lstick_left=A,Left"
    L" --keybind_lstick_right=D,Right --keybind_rstick_up=None --keybind_rstick_down=None"
    L" --keybind_rstick_left=None --keybind_rstick_right=None";

bool ReadWholeFile(const fs::path& file, std::string& content) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool ConfigFileBindsPrimaryAction(const fs::path& gameFolder) {
    std::string content;
    if (!ReadWholeFile(gameFolder / L"asf2.toml", content)) return false;
    return ConfigBindsPrimaryAction(content);
}

// Writes the new content beside the target and moves it over in one step.
bool ReplaceFile(const fs::path& target, const fs::path& pending, const std::string& content) {
    {
        std::ofstream out(pending, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) return false;
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (out.good() && MoveFileExW(pending.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return true;
        }
    }
    DeleteFileW(pending.c_str());
    return false;
}

// A disc image is unpacked by the game on its own volume; it needs the image's size and more.
int CheckRoomForDiscImage(const fs::path& image, const fs::path& gameFolder, HWND owner,
                          const FreeSpaceQuery& freeSpace) {
    std::error_code ec;
    const std::uint64_t imageSize = fs::file_size(image, ec);
    const std::optional<std::uint64_t> available = freeSpace(gameFolder);
    if (ec || !available) return launchFailed;
    if (*available < imageSize + discImageExtractionMargin) {
        MessageBoxW(owner,
                    L"No hay espacio para extraer esta imagen. Elige otra unidad desde "
                    L"«Ubicación de juegos» y vuelve a intentarlo.",
                    L"TALVOREN Oficial", MB_ICONWARNING);
        return launchRefused;
    }
    return launchStarted;
}

bool CreateEmptyLog(const fs::path& logPath) {
    std::error_code ec;
    fs::create_directories(logPath.parent_path(), ec);
    if (ec) return false;
    std::ofstream log(logPath, std::ios::binary | std::ios::trunc);
    if (!log.is_open()) return false;
    log.close();
    return !log.fail();
}

bool IsCapableAdapter(IDXGIAdapter1* adapter, PFN_D3D12_CREATE_DEVICE createDevice) {
    DXGI_ADAPTER_DESC1 description{};
    if (FAILED(adapter->GetDesc1(&description))) return false;
    if ((description.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0) return false;
    if (description.DedicatedVideoMemory < capableVideoMemory) return false;
    ComPtr<ID3D12Device> device;
    if (FAILED(createDevice(adapter, D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device),
                            reinterpret_cast<void**>(device.put())))) {
        return false;
    }
    D3D12_FEATURE_DATA_ARCHITECTURE architecture{};
    architecture.NodeIndex = 0;
    return SUCCEEDED(device.get()->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE, &architecture,
                                                       sizeof(architecture))) &&
           !architecture.UMA;
}

struct LibraryTraits {
    using Handle = HMODULE;
    static Handle Invalid() noexcept { return nullptr; }
    static bool IsValid(Handle h) noexcept { return h != nullptr; }
    static void Close(Handle h) noexcept { FreeLibrary(h); }
};

}  // namespace

bool IsQuotableArgument(const std::wstring& text) {
    return text.find_first_of(L"\"\r\n") == std::wstring::npos;
}

bool ConfigBindsPrimaryAction(std::string_view toml) {
    constexpr std::string_view key = "keybind_a";
    std::size_t lineStart = 0;
    while (lineStart <= toml.size()) {
        std::size_t lineEnd = toml.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = toml.size();
        std::string_view line = toml.substr(lineStart, lineEnd - lineStart);
        const std::size_t keyAt = line.find_first_not_of(" \t");
        if (keyAt != std::string_view::npos && line.substr(keyAt, key.size()) == key) {
            const std::string_view rest = line.substr(keyAt + key.size());
            const std::size_t valueAt = rest.find_first_not_of(" \t");
            if (valueAt != std::string_view::npos && rest[valueAt] == '=') return true;
        }
        if (lineEnd == toml.size()) break;
        lineStart = lineEnd + 1;
    }
    return false;
}

std::wstring MouseScaleText(int percent) {
    const int hundredths = percent % 100;
    return std::to_wstring(percent / 100) + L"." + (hundredths < 10 ? L"0" : L"") +
           std::to_wstring(hundredths);
}

std::wstring FlagshipArguments(const std::wstring& dataRoot, const GameSettings& settings,
                               bool configBindsPrimaryAction) {
    const auto& language = FlagshipLanguages[static_cast<std::size_t>(settings.language)];
    std::wstring arguments =
        L"--asf2_update_check=false --asf2_launcher=false --game_data_root=\"" + dataRoot;
    arguments += L"\" --asf2_voice_language=" + std::wstring(language.code);
    arguments += L" --user_language=" + std::to_wstring(language.consoleLanguage);
    if (!configBindsPrimaryAction) arguments += L" --keybind_a=Space,Shift";
    if (settings.keyboardMovement) arguments += keyboardMovementBindings;
    if (settings.mouseSensitivity != 0) {
        const std::wstring scale = MouseScaleText(settings.mouseSensitivity);
        arguments += L" --asf2_mouse_scale=" + scale + L" --mnk_sensitivity=" + scale;
    }
    return arguments;
}

bool HasCapableGpu() {
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(factory.put())))) {
        return false;
    }
    // Loaded on demand: a missing or disabled Direct3D 12 simply means "not capable".
    UniqueHandle<LibraryTraits> d3d12(LoadLibraryW(L"d3d12.dll"));
    auto createDevice = d3d12 ? reinterpret_cast<PFN_D3D12_CREATE_DEVICE>(reinterpret_cast<void*>(
                                    GetProcAddress(d3d12.get(), "D3D12CreateDevice")))
                              : nullptr;
    for (UINT index = 0;; ++index) {
        ComPtr<IDXGIAdapter1> adapter;
        if (FAILED(factory.get()->EnumAdapters1(index, adapter.put()))) return false;
        if (createDevice != nullptr && IsCapableAdapter(adapter.get(), createDevice)) return true;
    }
}

namespace {

// The adapter test runs only once the file has been read.
template <typename CapableTest>
bool RewriteDefaultsFile(const fs::path& gameFolder, CapableTest capableGpu) {
    const fs::path target = gameFolder / L"asf2.default.toml";
    std::string content;
    if (!ReadWholeFile(target, content)) return false;
    if (!RewriteGraphicsDefaults(content, capableGpu())) return true;
    const fs::path pending = gameFolder / (L"asf2.default.talvoren." +
                                           std::to_wstring(GetCurrentProcessId()) + L".pending");
    return ReplaceFile(target, pending, content);
}

}  // namespace

bool ApplyGraphicsDefaults(const fs::path& gameFolder) {
    return RewriteDefaultsFile(gameFolder, &HasCapableGpu);
}

bool ApplyGraphicsDefaults(const fs::path& gameFolder, bool capableGpu) {
    return RewriteDefaultsFile(gameFolder, [capableGpu] { return capableGpu; });
}

int LaunchFlagship(const fs::path& executable, HWND owner, SessionLaunch& launch,
                   const FreeSpaceQuery& freeSpace) {
    const fs::path gameFolder = executable.parent_path();
    const fs::path dataRoot = FlagshipDataRoot(gameFolder);
    if (dataRoot.empty()) return launchFailed;
    if (IsGameDiscImage(dataRoot)) {
        const int room = CheckRoomForDiscImage(dataRoot, gameFolder, owner, freeSpace);
        if (room != launchStarted) return room;
    }
    std::wstring root = dataRoot.wstring();
    if (!IsQuotableArgument(root)) return launchFailed;
    if (root.back() == L'\\') root += L'.';  // keeps the closing quote from being escaped

    GameSettings settings = ReadGameSettings(gameFolder);
    if (settings.language == -1) {
        settings.language = DefaultFlagshipLanguage();
        if (FAILED(WriteGameSettings(gameFolder, settings))) return launchFailed;
    }
    std::wstring arguments =
        FlagshipArguments(root, settings, ConfigFileBindsPrimaryAction(gameFolder));

    if (!ApplyGraphicsDefaults(gameFolder)) {
        OutputDebugStringW(L"TALVOREN: could not set Ashen 2 graphics defaults.\n");
    }
    const fs::path logPath = gameFolder / L"logs" / L"talvoren-session.log";
    launch.logPath = logPath.wstring();
    if (!IsQuotableArgument(launch.logPath)) return launchFailed;
    if (!CreateEmptyLog(logPath)) return launchFailed;
    arguments += L" --fullscreen=false --asf2_skip_intro_movies=true --asf2_frame_log=true"
                 L" --log_file=\"" + launch.logPath + L"\"";
    return StartInJob(executable, gameFolder, arguments, launch);
}

}  // namespace talvoren
