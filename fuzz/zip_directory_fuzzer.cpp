// libFuzzer target: the archive tool stand-in's ZIP reader over a whole archive in memory:
// the central directory, the path rules and whole-archive checks, then member data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tar-stand-in/zip_archive.h"

namespace {

// A bomb that passes every check may still unpack to 1,000 times its size: stop early so that
// one input stays well under the time limit.
constexpr std::uint64_t maxUnpackedBytes = 64u << 20;
constexpr std::size_t maxMembersRead = 64;

struct OutputBudgetSpent {};

// What an accepted plan must hold, checked with simpler rules than the reader's own: every
// component is a plain name, and no two files meet once ASCII case and trailing dots and
// spaces are ignored.
void CheckAcceptedPlan(const std::vector<talvoren::PlannedMember>& plan) {
    std::set<std::u32string> files;
    for (const talvoren::PlannedMember& planned : plan) {
        std::u32string key;
        for (std::u32string part : planned.path.parts) {
            if (part.find_first_of(U"/\\:") != std::u32string::npos) __builtin_trap();
            while (!part.empty() && (part.back() == U'.' || part.back() == U' ')) part.pop_back();
            if (part.empty()) __builtin_trap();  // "", "." , ".." or dots and spaces only
            for (char32_t& c : part) {
                if (c >= U'a' && c <= U'z') c -= U'a' - U'A';
            }
            key += part + U'/';
        }
        if (!planned.path.isFolder && !files.insert(key).second) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talvoren;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    LooksLikeZip(bytes);
    std::istringstream archive(bytes);

    ZipDirectory directory;
    try {
        directory = ReadZipDirectory(archive);
    } catch (const ZipError&) {
        return 0;
    }
    for (const ZipMember& member : directory.members) {
        try {
            ResolveMemberPath(member);
        } catch (const ZipError&) {
        }
    }
    try {
        CheckAcceptedPlan(PlanExtraction(archive, directory));
    } catch (const ZipError&) {
        // Members of a refused archive are still read: the reader must hold up on its own.
    }

    std::uint64_t unpacked = 0;
    const std::size_t members = std::min(directory.members.size(), maxMembersRead);
    for (std::size_t i = 0; i < members; ++i) {
        const ZipMember& member = directory.members[i];
        std::uint64_t given = 0;
        try {
            ReadMemberData(archive, member, [&](const unsigned char*, std::size_t count) {
                given += count;
                if (given > member.size) __builtin_trap();  // more than the member holds
                unpacked += count;
                if (unpacked > maxUnpackedBytes) throw OutputBudgetSpent{};
            });
            if (given != member.size) __builtin_trap();  // accepted, yet short
        } catch (const ZipError&) {
        } catch (const OutputBudgetSpent&) {
            break;
        }
    }
    return 0;
}
