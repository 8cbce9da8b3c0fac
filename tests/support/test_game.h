// Driving the test game (tools/test-game): its options and what it records about itself.
#pragma once

#include <windows.h>

#include <filesystem>
#include <map>
#include <string>

namespace talvoren::testing {

// The test game program beside the test programs.
std::filesystem::path TestGame();

// Sets the test game's options (TALVOREN_TEST_GAME) for the processes this test starts.
class ScopedGameOptions {
public:
    explicit ScopedGameOptions(const std::wstring& options);
    ~ScopedGameOptions();
    ScopedGameOptions(const ScopedGameOptions&) = delete;
    ScopedGameOptions& operator=(const ScopedGameOptions&) = delete;
};

// The option that makes the game write its record to `record`.
std::wstring RecordOption(const std::filesystem::path& record);

// What the test game wrote about itself (key=value lines); empty when no record appeared.
std::map<std::string, std::wstring> ReadRecord(const std::filesystem::path& file);

}  // namespace talvoren::testing
