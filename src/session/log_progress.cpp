#include "session/log_progress.h"

#include <algorithm>
#include <array>

namespace talvoren {
namespace {

struct Marker {
    std::string_view text;
    SessionPhase stage;
};

constexpr std::array<Marker, 3> markers = {{
    {"Initializing shader storage", SessionPhase::PreparingGraphics},
    {"SHADERSTORAGE loaded", SessionPhase::LoadingGame},
    {"FRAMESTATS frames=", SessionPhase::Ready},
}};

}  // namespace

std::optional<SessionPhase> StageOfLogLine(std::string_view line) noexcept {
    for (const Marker& marker : markers) {
        if (line.find(marker.text) != std::string_view::npos) return marker.stage;
    }
    return std::nullopt;
}

LogScan ScanLogLines(std::string_view bytes, SessionPhase stage) noexcept {
    LogScan scan{0, stage};
    while (scan.stage != SessionPhase::Ready && scan.consumed < bytes.size()) {
        const std::string_view rest = bytes.substr(scan.consumed);
        const std::size_t feed = rest.find('\n');
        std::size_t length = 0;
        if (feed != std::string_view::npos && feed < longestLogLine) {
            length = feed + 1;
        } else if (rest.size() >= longestLogLine) {
            length = longestLogLine;  // an endless line: taken in pieces
        } else {
            break;  // incomplete: read again, whole, once its line feed is there
        }
        if (const auto found = StageOfLogLine(rest.substr(0, length))) scan.stage = *found;
        scan.consumed += length;
    }
    return scan;
}

}  // namespace talvoren
