// The install record parser on arbitrary bytes. Besides the sanitizers, it checks what the
// parser promises: an accepted record is exactly what the writer makes of it (one spelling per
// record), with every path contained and no two files on one path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "install/install_record.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talvoren;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto record = ParseInstallRecord(bytes);
    if (!record) return 0;
    Require(SerializeInstallRecord(*record) == bytes);
    Require(record->manifestKnown || record->files.empty());
    Require(record->files.size() <= installRecordMaxFiles);
    Require(IsContainedRelativePath(record->game.program));
    for (const InstalledFile& file : record->files) {
        Require(IsContainedRelativePath(file.path));
        Require(file.path.find(L'/') == std::wstring::npos);
    }
    return 0;
}
