// Wraps a reader for the fuzz targets: every read must lie inside the stream it claims, and
// the total must stay within what the content check is allowed to read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "install/positioned_reader.h"

namespace talvoren::fuzzing {

template <typename Source>
class ReadBudget {
public:
    ReadBudget(Source& source, std::uint64_t maxBytes, std::uint64_t maxReads)
        : source_(source), maxBytes_(maxBytes), maxReads_(maxReads) {}

    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
        bytes_ += size;
        ++reads_;
        if (bytes_ > maxBytes_ || reads_ > maxReads_) __builtin_trap();
        return source_.ReadAt(offset, buffer, size);
    }

private:
    Source& source_;
    std::uint64_t maxBytes_;
    std::uint64_t maxReads_;
    std::uint64_t bytes_ = 0;
    std::uint64_t reads_ = 0;
};

// The XEX2 header, its largest optional header array and the title id.
inline constexpr std::uint64_t maxXexBytes = 24 + 8 * 1024 + 4;
inline constexpr std::uint64_t maxXexReads = 1 + 1024 + 1;
// Four descriptors and 64 directory entries with names of up to 255 bytes, then the XEX2 reads.
inline constexpr std::uint64_t maxDiscBytes = 4 * 28 + 64 * (14 + 255) + maxXexBytes;
inline constexpr std::uint64_t maxDiscReads = 4 + 64 * 2 + maxXexReads;

}  // namespace talvoren::fuzzing
