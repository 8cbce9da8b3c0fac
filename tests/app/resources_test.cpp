// What the executable carries: icon group, version resources, console settings template and
// manifest (linked into this test program from the same resource script).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>

namespace talvoren {
namespace {

// Reads resources out of the running test program's own module and compares them with expected
// values. Every lookup goes through Resource, which yields a view of the bytes, or an empty one
// when the lookup or load fails. Version blocks are copied from that view before being queried,
// and the manifest is checked both as text and through its effect on the process.
constexpr WORD english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// The view points into the loaded module, so nothing is freed and it stays valid while the module
// is loaded. Callers must go by size(), since the bytes may contain zeros.
std::string_view Resource(const wchar_t* type, const wchar_t* name, WORD language = english) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceExW(module, type, name, language);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    if (loaded == nullptr) return {};
    return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
}

#pragma pack(push, 2)
// Packing to 2 gives 4 + 4 + 4 + 2 = 14 bytes, the stride used below; default alignment would pad
// this to 16, and copying sizeof(entry) would run past the last entry.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST(Resources, IconGroupHoldsSixThirtyTwoBitImages) {
    const std::string_view group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u);
    WORD count = 0;
    std::memcpy(&count, group.data() + 4, 2);
    // Must stop the test on another count, because sizes is indexed up to count.
    ASSERT_EQ(count, 6);
    ASSERT_EQ(group.size(), 6u + 14u * count);
    const int sizes[] = {16, 24, 32, 48, 64, 128};
    for (WORD i = 0; i < count; ++i) {
        GroupIconEntry entry{};
        std::memcpy(&entry, group.data() + 6 + 14 * i, sizeof(entry));
        EXPECT_EQ(entry.width == 0 ? 256 : entry.width, sizes[i]);
        EXPECT_EQ(entry.bitCount, 32);
        EXPECT_EQ(entry.id, i + 1);
        const std::string_view image = Resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
        EXPECT_EQ(image.size(), entry.bytes);
    }
}

std::wstring VersionString(const wchar_t* key, WORD id) {
    const std::string_view block = Resource(RT_VERSION, MAKEINTRESOURCEW(id));
    if (block.empty()) return {};
    std::string copy(block);  // VerQueryValue may write into the block
    wchar_t* value = nullptr;
    UINT length = 0;
    // 040904b0 is language 0x0409 followed by code page 0x04b0 (1200), the same pair the
    // Translation check expects.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
    if (!VerQueryValueW(copy.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) {
        return {};
    }
    // length includes the terminating null: "0.4.11" is reported as 7 and cut to 6. The text is
    // copied out because value points into copy, which ends with this call.
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST(Resources, FlagshipVersionResourceDescribesTheStampedGame) {
    struct Row {
        const wchar_t* key;
        const wchar_t* value;
    };
    const Row rows[] = {
        {L"FileDescription", L"TALVOREN Juegos"},
        {L"ProductName", L"TALVOREN Juegos"},
        {L"FileVersion", L"0.4.11"},
        {L"OriginalFilename", L"asf2.exe"},
        {L"Comments", L"Ashfall 2 PC port, integrado por TALVOREN"},
    };
    for (const Row& row : rows) EXPECT_EQ(VersionString(row.key, 2), row.value) << row.key;

    std::string copy(Resource(RT_VERSION, MAKEINTRESOURCEW(2)));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each DWORD packs two 16-bit numbers: 0x00000004 is 0 and 4, 0x000B0000 is 11 and 0, which
    // together read 0.4.11.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00000004u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x000B0000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00000004u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    DWORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(*translation, MAKELONG(0x0409, 1200));

    EXPECT_EQ(VersionString(L"ProductName", 1), L"TALVOREN");
}

TEST(Resources, ConsoleSettingsTemplateIsZeroOutsideItsTable) {
    const std::string_view image = Resource(RT_RCDATA, MAKEINTRESOURCEW(101));
    ASSERT_EQ(image.size(), 6680u);
    struct Run {
        std::size_t offset;
        std::string_view bytes;
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps embedded zeros: the run at 2290 is 16 bytes long, where a plain C string
    // would end after 3.
    const Run runs[] = {
        {1807, "\x40\x01"sv},
        {2290, "GMT\0BST\0\x0A\x05\x00\x02\x03\x05\x00\x01"sv},
        {2310, "\xFF\xFF\xFF\xC4"sv},
        {2325, "\x01"sv},
        {2331, "\x01\x00\x01"sv},
        {2337, "\x40"sv},
        {2342, "\x67\x03"sv},
        {2626, "\x05\x00\x02\xD0\x05\x00\x02\xD0\x02\xD0\x02\x40"sv},
        {2641, "\xFF"sv},
        {2727, "\x3F\x33\x33\x33"sv},
        {6160, "\0X\0e\0n\0i\0a\0 \0T\0V"sv},
    };
    std::string expected(6680, '\0');
    // Replacing as many bytes as are inserted keeps the length at 6680, so later offsets stay
    // true.
    for (const Run& run : runs) expected.replace(run.offset, run.bytes.size(), run.bytes);
    EXPECT_EQ(image, expected);
}

TEST(Resources, ManifestAsksForCommonControlsSixAndPerMonitorAwareness) {
    const std::string_view manifest =
        Resource(RT_MANIFEST, MAKEINTRESOURCEW(1), english);
    ASSERT_FALSE(manifest.empty());
    for (const char* needle :
         {"Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"", "level=\"asInvoker\"",
          "uiAccess=\"false\"", "PerMonitorV2", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        EXPECT_NE(manifest.find(needle), std::string_view::npos) << needle;
    }
    // The manifest is in force: version 6 of the common controls is loaded.
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(controls, nullptr);
    EXPECT_NE(GetProcAddress(controls, "TaskDialogIndirect"), nullptr);
    // Both per-monitor versions map to this value, so only the text search above tells
    // PerMonitorV2 apart.
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
}

}  // namespace
}  // namespace talvoren
