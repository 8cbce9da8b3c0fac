// The log line reader over any bytes, read the way ticks read it: in two pieces at any split.
// Reading in pieces must come to exactly what one reading of the whole comes to, every piece
// must end on a line feed or a whole long-line piece, and no more than was given is consumed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "session/log_progress.h"

using talvoren::LogScan;
using talvoren::ScanLogLines;
using talvoren::SessionPhase;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Where the first tick's piece ends, and the stage the reading starts from.
struct Setup {
    std::size_t split;
    SessionPhase start;
};

Setup ReadSetup(const std::uint8_t* data, std::size_t size, std::string_view& log) {
    if (size < 3) {
        log = {};
        return {0, SessionPhase::Opening};
    }
    const std::size_t rest = size - 3;
    log = std::string_view(reinterpret_cast<const char*>(data + 3), rest);
    const std::size_t wanted = static_cast<std::size_t>(data[0]) << 8 | data[1];
    const std::size_t split = wanted % (rest + 1);
    return {split, static_cast<SessionPhase>(data[2] % 3)};
}

void CheckPieces(std::string_view log, const LogScan& scan) {
    Check(scan.consumed <= log.size());
    if (scan.consumed == 0) return;
    const bool endsOnFeed = log[scan.consumed - 1] == '\n';
    const bool longPieces = scan.consumed >= talvoren::longestLogLine;
    Check(endsOnFeed || longPieces);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view log;
    const Setup setup = ReadSetup(data, size, log);

    const LogScan whole = ScanLogLines(log, setup.start);
    CheckPieces(log, whole);

    // A first tick sees only the bytes up to the split; the next one sees the rest.
    const LogScan first = ScanLogLines(log.substr(0, setup.split), setup.start);
    CheckPieces(log.substr(0, setup.split), first);
    const LogScan second = ScanLogLines(log.substr(first.consumed), first.stage);
    Check(first.consumed + second.consumed == whole.consumed);
    Check(second.stage == whole.stage);
    if (whole.stage == SessionPhase::Ready) {
        Check(talvoren::StageOfLogLine(log.substr(0, whole.consumed)).has_value());
    }
    return 0;
}
