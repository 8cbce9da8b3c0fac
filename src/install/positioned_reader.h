// Positioned reads from an open byte stream, for the readers of untrusted disc and executable
// bytes. Plain C++ with no platform types, so those readers also build natively.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvoren {

// Reads exactly `size` bytes at `offset`; a read that fails or comes back short answers false.
// A function pointer with its context rather than a base class: the stream is whatever the
// caller owns (a file handle, bytes in memory, a counting wrapper).
struct PositionedReader {
    bool (*readAt)(void* context, std::uint64_t offset, void* buffer, std::size_t size) = nullptr;
    void* context = nullptr;

    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
        return readAt != nullptr && readAt(context, offset, buffer, size);
    }
};

// A reader over any object with `bool ReadAt(std::uint64_t, void*, std::size_t)`, const or
// not; the object must outlive the reader.
template <typename Source>
PositionedReader ReaderOver(Source& source) {
    return {[](void* context, std::uint64_t offset, void* buffer, std::size_t size) {
                return static_cast<Source*>(context)->ReadAt(offset, buffer, size);
            },
            const_cast<void*>(static_cast<const void*>(&source))};
}

}  // namespace talvoren
