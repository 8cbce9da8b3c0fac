// Stand-in for the system archive tool "tar.exe", which Wine does not ship. It takes exactly
//   tar.exe -xf "ARCHIVE"
// recognises a ZIP archive by its content (whatever the file is called), and unpacks every
// member into the current folder. Exit code 0 only when every member was written whole and
// matched its CRC; otherwise a message on stderr and exit code 1 (2 for a wrong command line).
// Member names that are absolute or climb out with ".." refuse the archive before anything
// is written.

#include <cstdio>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zip_archive.h"

namespace talvoren {
namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

std::wstring ToUtf16(const std::u32string& text) {
    std::wstring out;
    for (const char32_t c : text) {
        if (c < 0x10000) {
            out.push_back(static_cast<wchar_t>(c));
        } else {
            out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::filesystem::path ToRelativePath(const MemberPath& member) {
    std::filesystem::path path;
    for (const std::u32string& part : member.parts) path /= ToUtf16(part);
    return path;
}

struct PlannedMember {
    const ZipMember* member;
    std::filesystem::path target;
    bool isFolder;
};

// Every name is checked before the first byte is written.
std::vector<PlannedMember> PlanExtraction(const std::vector<ZipMember>& members) {
    std::vector<PlannedMember> plan;
    plan.reserve(members.size());
    for (const ZipMember& member : members) {
        const MemberPath path = ResolveMemberPath(member);
        plan.push_back({&member, ToRelativePath(path), path.isFolder});
    }
    return plan;
}

void WriteMember(std::istream& archive, const PlannedMember& planned) {
    if (planned.target.has_parent_path()) {
        std::filesystem::create_directories(planned.target.parent_path());
    }
    std::ofstream out(planned.target, std::ios::binary | std::ios::trunc);
    if (!out) throw ZipError("cannot create \"" + planned.member->rawName + "\"");
    ReadMemberData(archive, *planned.member, [&](const unsigned char* data, std::size_t size) {
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) throw ZipError("cannot write \"" + planned.member->rawName + "\"");
    });
    out.close();
    if (!out) throw ZipError("cannot write \"" + planned.member->rawName + "\"");
}

void ExtractArchive(const std::filesystem::path& archivePath) {
    std::ifstream archive(archivePath, std::ios::binary);
    if (!archive) throw ZipError("cannot open the archive");
    char first[4] = {};
    archive.read(first, sizeof first);
    if (!LooksLikeZip(std::string_view(first, static_cast<std::size_t>(archive.gcount())))) {
        throw ZipError("unrecognised archive format");
    }
    const std::vector<ZipMember> members = ReadZipDirectory(archive);
    for (const PlannedMember& planned : PlanExtraction(members)) {
        if (planned.isFolder) {
            if (!planned.target.empty()) std::filesystem::create_directories(planned.target);
        } else {
            WriteMember(archive, planned);
        }
    }
}

int Run(int argc, wchar_t** argv) {
    if (argc != 3 || std::wcscmp(argv[1], L"-xf") != 0) {
        std::fputs("usage: tar.exe -xf ARCHIVE\n", stderr);
        return exitUsage;
    }
    try {
        ExtractArchive(argv[2]);
        return exitSuccess;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tar.exe: %s\n", error.what());
        return exitFailure;
    }
}

}  // namespace
}  // namespace talvoren

int wmain(int argc, wchar_t** argv) { return talvoren::Run(argc, argv); }
