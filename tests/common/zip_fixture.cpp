/*
 * Builds a zip archive in a string, field by field. Each member's header and data go to one buffer
 * and its directory entry to another, and the two are joined at the end, followed by the end
 * records. Keeping them apart lets one pass over the members record each offset while the data is
 * still growing. Nothing checks the members against each other, so duplicate or contradictory
 * names go in as given.
 */
#include "common/zip_fixture.h"

#include <zlib.h>

namespace testcommon {
namespace {

// Zip fields are little-endian whatever the host: 0x031e is stored as 1e 03.
void Put16(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v & 0xff));
    out->push_back(static_cast<char>((v >> 8) & 0xff));
}

void Put32(std::string* out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

std::string RawDeflate(const std::string& data) {
    z_stream z{};
    // Negative window bits give a raw deflate stream, without the zlib header and checksum, which
    // is what zip method 8 holds.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound leaves room for the worst case, so a single call with Z_FINISH completes the
    // stream.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

std::string MakeZip(const std::vector<ZipMember>& members, bool zip64End) {
    std::string body;
    std::string dir;
    uint32_t listed = 0;
    for (const ZipMember& m : members) {
        std::string stored = m.Deflate ? RawDeflate(m.Data) : m.Data;
        // The checksum covers the uncompressed data, even when the member is deflated.
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(m.Data.data()), m.Data.size()));
        uint32_t flags = m.Descriptor ? 0x0008 : 0;
        uint32_t method = m.Deflate ? 8 : 0;
        // Taken before the header is appended. A first member named "a" with 5 stored bytes takes
        // 30 + 1 + 5 bytes, so the second starts at 36.
        uint32_t offset = static_cast<uint32_t>(body.size());
        const std::string& localName = m.LocalName.empty() ? m.Name : m.LocalName;

        Put32(&body, 0x04034b50);
        Put16(&body, 20);
        Put16(&body, flags);
        Put16(&body, method);
        Put32(&body, 0);  // time and date
        // With a descriptor, flag bit 3 is set and these three fields are zero; the real values
        // follow the data and also stand in the directory.
        Put32(&body, m.Descriptor ? 0 : crc);
        Put32(&body, m.Descriptor ? 0 : static_cast<uint32_t>(stored.size()));
        Put32(&body, m.Descriptor ? 0 : static_cast<uint32_t>(m.Data.size()));
        Put16(&body, static_cast<uint32_t>(localName.size()));
        Put16(&body, 0);
        body += localName;
        body += stored;
        if (m.Descriptor) {
            Put32(&body, 0x08074b50);
            Put32(&body, crc);
            Put32(&body, static_cast<uint32_t>(stored.size()));
            Put32(&body, static_cast<uint32_t>(m.Data.size()));
        }
        if (m.Unlisted) {
            // The bytes stay in the body, so later offsets count them, but neither the directory
            // nor the listed count mentions the member.
            continue;
        }
        ++listed;
        Put32(&dir, 0x02014b50);
        Put16(&dir, 0x031e);  // made on Unix
        Put16(&dir, 20);
        Put16(&dir, flags);
        Put16(&dir, method);
        Put32(&dir, 0);
        Put32(&dir, crc);
        Put32(&dir, static_cast<uint32_t>(stored.size()));
        Put32(&dir, static_cast<uint32_t>(m.Data.size()));
        Put16(&dir, static_cast<uint32_t>(m.Name.size()));
        Put16(&dir, 0);  // extra
        Put16(&dir, 0);  // comment
        Put16(&dir, 0);  // disk
        Put16(&dir, 0);  // internal attributes
        // The Unix mode sits in the upper half: 0100644 becomes 0x81a40000.
        Put32(&dir, m.Mode << 16);
        Put32(&dir, offset);
        dir += m.Name;
    }
    std::string zip = body + dir;
    if (zip64End) {
        // The locator needs the position of this record, which is where the directory ends.
        uint32_t record = static_cast<uint32_t>(zip.size());
        Put32(&zip, 0x06064b50);
        // The size leaves out the signature and the size field itself: 56 - 12 = 44.
        Put32(&zip, 44);  // size of the rest of the record
        Put32(&zip, 0);
        Put16(&zip, 0x031e);
        Put16(&zip, 45);
        Put32(&zip, 0);  // disk
        Put32(&zip, 0);  // directory's disk
        // These four fields are 64 bits wide, so each value is followed by a zero upper half.
        for (uint32_t v : {listed, listed, static_cast<uint32_t>(dir.size()),
                           static_cast<uint32_t>(body.size())}) {
            Put32(&zip, v);
            Put32(&zip, 0);
        }
        Put32(&zip, 0x07064b50);
        Put32(&zip, 0);
        Put32(&zip, record);
        Put32(&zip, 0);
        Put32(&zip, 1);
    }
    Put32(&zip, 0x06054b50);
    Put16(&zip, 0);
    Put16(&zip, 0);
    Put16(&zip, listed);
    Put16(&zip, listed);
    Put32(&zip, static_cast<uint32_t>(dir.size()));
    Put32(&zip, static_cast<uint32_t>(body.size()));
    Put16(&zip, 0);
    return zip;
}

}  // namespace testcommon
