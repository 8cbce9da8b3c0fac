#include "support/test_game.h"

#include "common/text_encoding.h"
#include "support/test_support.h"

namespace talvoren::testing {

std::filesystem::path TestGame() { return BinaryDir() / L"test-game.exe"; }

ScopedGameOptions::ScopedGameOptions(const std::wstring& options) {
    SetEnvironmentVariableW(L"TALVOREN_TEST_GAME", options.c_str());
}

ScopedGameOptions::~ScopedGameOptions() { SetEnvironmentVariableW(L"TALVOREN_TEST_GAME", nullptr); }

std::wstring RecordOption(const std::filesystem::path& record) {
    return L"--record=\"" + record.wstring() + L"\"";
}

namespace {

std::map<std::string, std::wstring> ParseRecord(const std::string& text) {
    std::map<std::string, std::wstring> record;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        record[line.substr(0, equals)] = DecodeUtf8(line.substr(equals + 1)).value_or(L"?");
    }
    return record;
}

}  // namespace

std::map<std::string, std::wstring> ReadRecord(const std::filesystem::path& file) {
    // The game replaces its record in one move; under load a read can still meet the file
    // a moment before it can be read, so wait for a whole record.
    std::map<std::string, std::wstring> record;
    WaitUntil([&] {
        record = ParseRecord(ReadFile(file));
        return record.count("command_line") != 0;
    });
    return record;
}

}  // namespace talvoren::testing
