// Small ZIP archives written byte by byte for the tests: stored members with true local
// headers (so that the archive tool unpacks them), or central records that say whatever a test
// needs (sizes past 4 GiB, ZIP64 fields, odd flags) over data that is not there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/crc32.h"

namespace talvoren::testing {

class ZipBuilder {
public:
    struct Member {
        std::string name;
        std::string data;              // stored as is after the local header
        std::uint16_t flags = 0x0800;  // UTF-8 names unless a test says otherwise
        std::uint32_t crc32 = 0;
        std::uint64_t size = 0;        // what the directory says it unpacks to
        bool zip64 = false;            // sizes and offset in a ZIP64 extra field
    };

    // A stored member whose directory record tells the truth about it.
    ZipBuilder& Add(std::string name, std::string data, std::uint16_t flags = 0x0800) {
        const std::uint32_t crc = Crc32Of(data);
        const std::uint64_t size = data.size();
        members_.push_back({std::move(name), std::move(data), flags, crc, size, false});
        return *this;
    }
    ZipBuilder& Add(Member member) {
        members_.push_back(std::move(member));
        return *this;
    }
    // Saturated end record fields and the ZIP64 end records after the directory.
    ZipBuilder& Zip64End() {
        zip64End_ = true;
        return *this;
    }
    ZipBuilder& Comment(std::string comment) {
        comment_ = std::move(comment);
        return *this;
    }

    std::string Build() const {
        std::string body, directory;
        for (const Member& m : members_) {
            const std::uint64_t offset = body.size();
            const std::uint32_t shortCompressed =
                m.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(m.data.size());
            const std::uint32_t shortSize = m.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(m.size);
            Put32(body, 0x04034B50);
            Put16(body, m.zip64 ? 45 : 20), Put16(body, m.flags), Put16(body, 0);  // stored
            Put16(body, 0), Put16(body, 0x21);  // time, date
            Put32(body, m.crc32), Put32(body, shortCompressed), Put32(body, shortSize);
            Put16(body, static_cast<std::uint16_t>(m.name.size()));
            Put16(body, m.zip64 ? 20 : 0);
            body += m.name;
            if (m.zip64) {
                Put16(body, 1), Put16(body, 16), Put64(body, m.size), Put64(body, m.data.size());
            }
            body += m.data;

            Put32(directory, 0x02014B50);
            Put16(directory, m.zip64 ? 45 : 20), Put16(directory, m.zip64 ? 45 : 20);
            Put16(directory, m.flags), Put16(directory, 0), Put16(directory, 0);
            Put16(directory, 0x21);
            Put32(directory, m.crc32), Put32(directory, shortCompressed);
            Put32(directory, shortSize);
            Put16(directory, static_cast<std::uint16_t>(m.name.size()));
            Put16(directory, m.zip64 ? 28 : 0);
            Put16(directory, 0), Put16(directory, 0), Put16(directory, 0), Put32(directory, 0);
            Put32(directory, m.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
            directory += m.name;
            if (m.zip64) {
                Put16(directory, 1), Put16(directory, 24);
                Put64(directory, m.size), Put64(directory, m.data.size()), Put64(directory, offset);
            }
        }
        std::string archive = body + directory;
        const std::uint64_t count = members_.size();
        if (zip64End_) {
            const std::uint64_t recordAt = archive.size();
            Put32(archive, 0x06064B50), Put64(archive, 44), Put16(archive, 45);
            Put16(archive, 45), Put32(archive, 0), Put32(archive, 0);
            Put64(archive, count), Put64(archive, count), Put64(archive, directory.size());
            Put64(archive, body.size());
            Put32(archive, 0x07064B50), Put32(archive, 0), Put64(archive, recordAt);
            Put32(archive, 1);
        }
        Put32(archive, 0x06054B50), Put16(archive, 0), Put16(archive, 0);
        const std::uint16_t shortCount = zip64End_ ? 0xFFFF : static_cast<std::uint16_t>(count);
        Put16(archive, shortCount), Put16(archive, shortCount);
        Put32(archive, zip64End_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory.size()));
        Put32(archive, zip64End_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(body.size()));
        Put16(archive, static_cast<std::uint16_t>(comment_.size()));
        return archive + comment_;
    }

private:
    static void Put16(std::string& out, std::uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    }
    static void Put32(std::string& out, std::uint32_t v) {
        Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
        Put16(out, static_cast<std::uint16_t>(v >> 16));
    }
    static void Put64(std::string& out, std::uint64_t v) {
        Put32(out, static_cast<std::uint32_t>(v));
        Put32(out, static_cast<std::uint32_t>(v >> 32));
    }

    std::vector<Member> members_;
    bool zip64End_ = false;
    std::string comment_;
};

}  // namespace talvoren::testing
