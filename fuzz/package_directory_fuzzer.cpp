// The package directory reader (src/install/zip_directory.cpp) over a virtual file: the first
// eight bytes say how many zero bytes come before the rest (u64, little-endian, up to 2^40),
// so that a few bytes stand for a package of any size and ZIP64 offsets can point anywhere in
// it. Every read must lie inside the file, and the reader may read no more than the end
// search, the ZIP64 records and one directory of at most 64 MiB. An accepted manifest must
// make an install record that reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "install/install_record.h"
#include "install/zip_directory.h"
#include "read_budget.h"

namespace {

using namespace talvoren;

void Require(bool condition) {
    if (!condition) std::abort();
}

class VirtualPackage {
public:
    VirtualPackage(std::uint64_t zeros, std::string_view tail) : zeros_(zeros), tail_(tail) {}
    std::uint64_t Size() const { return zeros_ + tail_.size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
        Require(offset <= Size() && Size() - offset >= size);  // the reader checks first
        auto* out = static_cast<char*>(buffer);
        for (std::size_t i = 0; i < size;) {
            const std::uint64_t at = offset + i;
            if (at < zeros_) {
                const std::size_t run =
                    static_cast<std::size_t>(std::min<std::uint64_t>(zeros_ - at, size - i));
                std::memset(out + i, 0, run);
                i += run;
            } else {
                const std::size_t from = static_cast<std::size_t>(at - zeros_);
                const std::size_t run = std::min(tail_.size() - from, size - i);
                std::memcpy(out + i, tail_.data() + from, run);
                i += run;
            }
        }
        return true;
    }

private:
    std::uint64_t zeros_;
    std::string_view tail_;
};

// The end search, the ZIP64 locator and record, then the directory.
constexpr std::uint64_t maxBytes = 22 + 65535 + 20 + 56 + zipDirectoryMaxBytes;
constexpr std::uint64_t maxReads = 4;

RecordedGame SomeGame() {
    RecordedGame game;
    game.id = L"juego";
    game.title = L"Juego";
    game.version = L"1.0";
    game.program = L"bin/juego.exe";
    game.sha256 = std::wstring(64, L'0');
    return game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    std::uint64_t zeros = 0;
    for (int i = 0; i < 8; ++i) zeros |= static_cast<std::uint64_t>(data[i]) << (8 * i);
    zeros &= (std::uint64_t{1} << 40) - 1;
    const VirtualPackage package(zeros, {reinterpret_cast<const char*>(data + 8), size - 8});
    fuzzing::ReadBudget budget(package, maxBytes, maxReads);
    const auto members = ReadZipDirectory(ReaderOver(budget), package.Size());
    if (!members) return 0;
    Require(members->size() <= installRecordMaxFiles);
    for (const ZipDirectoryMember& member : *members) {
        Require(!member.name.empty() && member.isFolder == member.name.ends_with('/'));
    }
    const auto files = ManifestFromZip(*members);
    if (!files) return 0;
    Require(files->size() <= members->size());
    InstallRecord record{SomeGame(), true, *files};
    const auto back = ParseInstallRecord(SerializeInstallRecord(record));
    Require(back.has_value() && back->files.size() == files->size());
    for (std::size_t i = 0; i < files->size(); ++i) {
        Require(back->files[i].path == (*files)[i].path);
    }
    return 0;
}
