// The flagship's progress log turned into load stages: marker lines, read as raw bytes, only
// whole lines, a little more on every supervision tick. The matching is plain C++ over bytes so
// that it also builds natively and can be fuzzed; the file reading is a thin layer around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "session/session_phase.h"

namespace talvoren {

// At most this much of the log is read on one tick; the rest waits for the next.
inline constexpr std::size_t logBytesPerTick = 1 << 20;
// A line that grows past this without a line feed is taken as it is, so that one endless line
// is not read again and again.
inline constexpr std::size_t longestLogLine = 64 * 1024;

// The stage a line sets: the first marker of the table it contains, case-sensitive; nullopt
// for a line without one.
std::optional<SessionPhase> StageOfLogLine(std::string_view line) noexcept;

struct LogScan {
    std::size_t consumed = 0;  // bytes of whole lines taken; the rest is read again later
    SessionPhase stage = SessionPhase::Opening;
};

// Reads the lines at the start of `bytes` (the log from the last offset on) up to the first
// frame-statistics line, which makes the stage Ready and stops the reading. A last line
// without its line feed is left for later unless it is longestLogLine bytes long already.
LogScan ScanLogLines(std::string_view bytes, SessionPhase stage) noexcept;

// One tick of reading the log at `path` from `offset`: updates offset and stage. An empty path,
// a stage already Ready, or a log that cannot be opened leaves both as they are. A log shorter
// than the offset was started again (a relaunched game): it is read from its start.
void ReadLogProgress(const std::wstring& path, std::int64_t& offset, SessionPhase& stage);

}  // namespace talvoren
