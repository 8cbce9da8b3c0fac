// Fixture maker: writes XEX2 headers, extracted game folders, XDVDFS disc images and the fuzz
// targets' seed corpus from command-line parameters.
//
//   xbox-fixtures xex FILE [xex options]
//   xbox-fixtures folder DIR [xex options] [--no-ashengame]
//   xbox-fixtures image FILE [xex options] [image options]
//   xbox-fixtures corpus DIR
//
// xex options:   --title-id HEX  --headers N  --declared-headers N  --exec-slot N|none
//                --exec-offset N  --length N  --magic TEXT
// image options: --partition N (0 to 3, or a byte offset)  --shape balanced|chain
//                --fillers N (names sorting before default.xex)  --xex-in root|subfolder|none
//                --xex-sector N  --root-sector N  --root-size N  --size N  --fuzz-input
// Numbers are decimal or 0x-prefixed hexadecimal. Exit code 0 on success, 1 when writing
// failed, 2 for a usage error.
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "xbox-fixtures/fixture_bytes.h"
#include "xbox-fixtures/fixture_files.h"
#include "xbox-fixtures/fuzz_input.h"

namespace talvoren::fixtures {
namespace {

using Path = std::filesystem::path;

struct Arguments {
    std::string command;
    Path target;
    std::map<std::string, std::string> options;
};

std::uint64_t Number(const std::string& text) {
    std::size_t used = 0;
    const std::uint64_t value = std::stoull(text, &used, 0);
    if (used != text.size()) throw std::invalid_argument("not a number: " + text);
    return value;
}

std::uint32_t Number32(const std::string& text) {
    const std::uint64_t value = Number(text);
    if (value > 0xFFFFFFFFull) throw std::invalid_argument("above 32 bits: " + text);
    return static_cast<std::uint32_t>(value);
}

Arguments Parse(const std::vector<Path>& args) {
    if (args.size() < 2) throw std::invalid_argument("a command and a target are needed");
    Arguments parsed{args[0].string(), args[1], {}};
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string name = args[i].string();
        if (name.rfind("--", 0) != 0) throw std::invalid_argument("unexpected " + name);
        const bool flag = name == "--no-ashengame" || name == "--fuzz-input";
        if (flag) {
            parsed.options[name] = std::string(1, '1');
        } else if (i + 1 < args.size()) {
            parsed.options[name] = args[++i].string();
        } else {
            throw std::invalid_argument(name + " needs a value");
        }
    }
    return parsed;
}

XexSpec XexFromOptions(const std::map<std::string, std::string>& options) {
    XexSpec spec;
    for (const auto& [name, value] : options) {
        if (name == "--title-id") spec.titleId = Number32(value.rfind("0x", 0) == 0 ? value : "0x" + value);
        else if (name == "--headers") spec.optionalHeaderCount = Number32(value);
        else if (name == "--declared-headers") spec.declaredHeaderCount = Number32(value);
        else if (name == "--exec-slot") spec.executionInfoSlot = value == "none" ? std::nullopt : std::optional(Number32(value));
        else if (name == "--exec-offset") spec.executionInfoOffset = Number32(value);
        else if (name == "--length") spec.length = Number(value);
        else if (name == "--magic") spec.magic = value;
    }
    if (spec.optionalHeaderCount > 65536) throw std::invalid_argument("at most 65536 headers are written");
    return spec;
}

std::uint64_t PartitionStart(const std::string& value) {
    const std::uint64_t n = Number(value);
    return n < 4 ? fuzzPartitionStarts[n] : n;
}

DiscImageSpec ImageFromOptions(const std::map<std::string, std::string>& options) {
    DiscImageSpec spec;
    auto option = [&](const char* name) -> const std::string* {
        auto found = options.find(name);
        return found == options.end() ? nullptr : &found->second;
    };
    if (auto* v = option("--partition")) spec.partitionStart = PartitionStart(*v);
    const TreeShape shape = (option("--shape") && *option("--shape") == "chain") ? TreeShape::Chain
                                                                                 : TreeShape::Balanced;
    spec.rootShape = shape;
    spec.root = FillerFiles(option("--fillers") ? static_cast<int>(Number(*option("--fillers"))) : 3);

    DiscNode xex = File("default.xex", MakeXex(XexFromOptions(options)));
    if (auto* v = option("--xex-sector")) xex.sector = Number32(*v);
    const std::string where = option("--xex-in") ? *option("--xex-in") : "root";
    if (where == "root") {
        spec.root.push_back(std::move(xex));
    } else if (where == "subfolder") {
        spec.root.push_back(Folder("media", {std::move(xex)}));
    } else if (where != "none") {
        throw std::invalid_argument("--xex-in takes root, subfolder or none");
    }
    if (auto* v = option("--root-sector")) spec.rootSector = Number32(*v);
    if (auto* v = option("--root-size")) spec.rootSize = Number32(*v);
    if (auto* v = option("--size")) spec.imageSize = Number(*v);
    return spec;
}

int PartitionIndex(std::uint64_t start) {
    for (int i = 0; i < 4; ++i) {
        if (fuzzPartitionStarts[i] == start) return i;
    }
    throw std::invalid_argument("fuzz input needs one of the four partition starts");
}

bool WriteImage(const Arguments& args) {
    const DiscImageSpec spec = ImageFromOptions(args.options);
    const SparseImage image = MakeDiscImage(spec);
    if (args.options.count("--fuzz-input")) {
        return WriteBytes(args.target, EncodeDiscFuzzInput(image, PartitionIndex(spec.partitionStart)));
    }
    return WriteSparseImage(args.target, image);
}

struct DiscSeed {
    const char* name;
    int partition;
    DiscImageSpec spec;
};

std::vector<DiscSeed> DiscSeeds() {
    const std::string flagship = MakeXex({});
    XexSpec otherTitle;
    otherTitle.titleId = 0x4D5307E6;
    XexSpec manyHeaders;
    manyHeaders.optionalHeaderCount = 12;
    manyHeaders.executionInfoSlot = 7;

    // Seeds stay small: the executable lies in the sector after the root directory.
    const auto xexAt34 = [](std::string bytes) {
        DiscNode xex = File("default.xex", std::move(bytes));
        xex.sector = 34;
        return xex;
    };
    std::vector<DiscSeed> seeds;
    for (int p = 0; p < 4; ++p) {
        DiscImageSpec spec;
        spec.partitionStart = fuzzPartitionStarts[p];
        spec.root = FillerFiles(4);
        spec.root.push_back(xexAt34(flagship));
        spec.root.push_back(File("zz-media", ""));
        seeds.push_back({"balanced", p, spec});
    }
    DiscImageSpec chain;
    chain.rootShape = TreeShape::Chain;
    chain.root = FillerFiles(12);
    chain.root.push_back(xexAt34(MakeXex(manyHeaders)));
    seeds.push_back({"chain", 0, chain});

    DiscImageSpec other;
    DiscNode otherXex = xexAt34(MakeXex(otherTitle));
    otherXex.name = "DEFAULT.XEX";
    other.root = {otherXex, File("_cache", ""), File("video.wmv", "")};
    seeds.push_back({"other-title", 2, other});

    DiscImageSpec nested;
    nested.root = {Folder("media", {File("default.xex", flagship)}), File("b", "")};
    seeds.push_back({"subfolder", 0, nested});

    DiscImageSpec broken;
    broken.root = FillerFiles(2);
    broken.root.push_back(xexAt34(flagship));
    broken.root[1].rightLink = 0xFFFF;
    seeds.push_back({"broken-link", 3, broken});
    return seeds;
}

bool WriteCorpus(const Path& dir) {
    bool ok = true;
    for (DiscSeed& seed : DiscSeeds()) {
        seed.spec.partitionStart = fuzzPartitionStarts[seed.partition];
        const std::string name = std::string(seed.name) + "-" + std::to_string(seed.partition);
        ok &= WriteBytes(dir / "disc" / name, EncodeDiscFuzzInput(MakeDiscImage(seed.spec), seed.partition));
    }
    XexSpec many;
    many.optionalHeaderCount = 40;
    many.executionInfoSlot = 31;
    XexSpec none;
    none.executionInfoSlot = std::nullopt;
    XexSpec past;
    past.executionInfoOffset = 0x7FFFFFF0;
    past.length = 64;
    XexSpec tooMany;
    tooMany.optionalHeaderCount = 2;
    tooMany.declaredHeaderCount = 1025;
    const std::pair<const char*, XexSpec> xexSeeds[] = {
        {"flagship", {}}, {"many-headers", many}, {"no-execution-info", none},
        {"info-past-end", past}, {"too-many-headers", tooMany}};
    for (const auto& [name, spec] : xexSeeds) {
        const std::string bytes = MakeXex(spec);
        ok &= WriteBytes(dir / "xex" / name, EncodeXexFuzzInput(bytes, 0, bytes.size()));
    }
    // The same executable further into a stream, as it sits inside a disc image.
    const std::string inside = std::string(300, '\x5A') + MakeXex({});
    ok &= WriteBytes(dir / "xex" / "at-offset", EncodeXexFuzzInput(inside, 300, inside.size() - 300));
    return ok;
}

bool Run(const Arguments& args) {
    if (args.command == "xex") return WriteBytes(args.target, MakeXex(XexFromOptions(args.options)));
    if (args.command == "folder") {
        return WriteGameFolder(args.target, MakeXex(XexFromOptions(args.options)),
                               args.options.count("--no-ashengame") == 0);
    }
    if (args.command == "image") return WriteImage(args);
    if (args.command == "corpus") return WriteCorpus(args.target);
    throw std::invalid_argument("unknown command " + args.command);
}

int Main(const std::vector<Path>& args) {
    Arguments parsed;
    try {
        parsed = Parse(args);
        return Run(parsed) ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "xbox-fixtures: %s\n", error.what());
        return 2;
    }
}

}  // namespace
}  // namespace talvoren::fixtures

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    std::vector<std::filesystem::path> args(argv + 1, argv + argc);
    return talvoren::fixtures::Main(args);
}
