/*
 * Decodes a package file into "key: value" lines on one stream and describes damage on another.
 * InspectPackage loads the 4096-byte header area into one buffer, from which the print helpers
 * read at fixed offsets, while ComputedCrc streams the payload from the same descriptor. They
 * share a Report whose Damaged flag is set by a finding and not cleared again, so printing can go
 * on after a finding and the status still ends as INSPECT_DAMAGED. The entries PrintTable collects
 * feed the board view.
 */
#include "tools/package_inspect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "shared/head_fields.h"
#include "shared/package_format.h"
#include "support/crc.h"
#include "support/file_io.h"
#include "tools/board_report.h"

namespace {

// Helpers take this by reference; with a copy, a finding would still be printed but would not
// reach the final status.
struct Report {
    const char* Path;
    FILE* Out;
    FILE* Err;
    bool Damaged = false;

    void damage(const std::string& what) {
        Damaged = true;
        std::fprintf(Err, "pkginfo: %s: %s\n", Path, what.c_str());
    }
};

void PrintHead(Report& r, std::vector<char>& header, uint32_t* announced) {
    char head[PACKAGE_HEAD_SIZE];
    std::memcpy(head, header.data() + PACKAGE_HEAD_OFFSET, sizeof head);
    // strnlen gives the full size only when it met no zero byte. The split still runs then, on a
    // local copy and with the size passed along, so the header buffer stays as read.
    if (strnlen(head, sizeof head) == sizeof head) {
        r.damage("head text is not terminated within its 256 bytes");
    }
    HEAD_FIELDS_S fields;
    UPDATE_SplitHead(head, sizeof head, &fields);
    std::fprintf(r.Out, "inner: %s\nfield1: %s\npub: %s\n", fields.InnerVersion, fields.Field1,
                 fields.PubVersion);
    if (fields.FieldCount > 4) {
        std::fprintf(r.Out, "head-fields: %d (fields after the fourth are ignored)\n",
                     fields.FieldCount);
    }
    // A head without the fourth field leaves the expected checksum at 0.
    *announced = fields.FieldCount > 3 ? UPDATE_ParseCrcSum(fields.CrcSum) : 0;
    std::fprintf(r.Out, "crc-text: %s\n", fields.FieldCount > 3 ? fields.CrcSum : "(none)");
    std::fprintf(r.Out, "crc-announced: 0x%08x\n", *announced);
}

void PrintCompat(Report& r, const std::vector<char>& header) {
    const char* list = header.data() + PACKAGE_COMPATLIST_OFFSET;
    const size_t len = strnlen(list, PACKAGE_COMPATLIST_SIZE);
    if (len == PACKAGE_COMPATLIST_SIZE) {
        r.damage("compatibility list is not terminated within its 1792 bytes");
    }
    std::vector<std::string> boards;
    // Starting at len is allowed so that a trailing separator yields its empty last name: "A$B$"
    // has len 4, and the starts 0, 2 and 4 give "A", "B" and "". After the last name start is len
    // + 1, which ends the loop. The test of len keeps an empty list at 0 boards instead of one
    // empty name.
    for (size_t start = 0; len > 0 && start <= len;) {
        const char* sep = static_cast<const char*>(std::memchr(list + start, '$', len - start));
        const size_t stop = sep != nullptr ? static_cast<size_t>(sep - list) : len;
        boards.emplace_back(list + start, stop - start);
        start = stop + 1;
    }
    std::fprintf(r.Out, "boards: %zu\n", boards.size());
    for (size_t i = 0; i < boards.size(); ++i) {
        // The index counts from 0, so the sixty-fifth name, index 64, is the first one marked.
        std::fprintf(r.Out, "board: %s%s\n", boards[i].c_str(),
                     i >= COMPAT_MAX_ENTRIES ? " (beyond the 64 examined)" : "");
    }
}

// The table's entries by position; empty when the count cannot be trusted.
std::vector<SUB_IMAGE_S> PrintTable(Report& r, const std::vector<char>& header, uint64_t size) {
    uint32_t count = 0;
    std::memcpy(&count, header.data() + PACKAGE_COUNT_OFFSET, sizeof count);
    std::fprintf(r.Out, "count: %u\n", count);
    std::vector<SUB_IMAGE_S> entries;
    if (count == 0) {
        r.damage("SubImageCount is 0");
        return entries;
    }
    // Without this bound the loop below would copy entries from beyond the end of the header
    // buffer.
    if (count > PACKAGE_MAX_SUB_IMAGES) {
        r.damage("SubImageCount " + std::to_string(count) + " is more than the " +
                 std::to_string(PACKAGE_MAX_SUB_IMAGES) + " entries the header area holds");
        return entries;
    }
    for (uint32_t i = 0; i < count; ++i) {
        SUB_IMAGE_S e;
        std::memcpy(&e, header.data() + PACKAGE_TABLE_OFFSET + i * sizeof e, sizeof e);
        entries.push_back(e);
        // The name may fill its array without a terminator, so its length is bounded before it
        // becomes a string.
        const std::string name(e.FileName, strnlen(e.FileName, sizeof e.FileName));
        std::fprintf(r.Out, "image %u: length=%u offset=%u flash=0x%x name=%s\n", i, e.FileLength,
                     e.FileOffset, e.FlashOffset, name.c_str());
        // An absent position has no range to check, but it stays in the list so that an entry's
        // index remains its table position.
        if (e.FileLength == 0) {
            continue;
        }
        if (e.FileOffset < PACKAGE_PAYLOAD_OFFSET) {
            r.damage("image " + std::to_string(i) + " starts inside the header area");
        }
        // The sum is made in 64 bits: offset 4294967295 with length 2 would wrap to 1 in 32 bits
        // and pass as inside the file.
        if (uint64_t{e.FileOffset} + e.FileLength > size) {
            r.damage("image " + std::to_string(i) + " ends at " +
                     std::to_string(uint64_t{e.FileOffset} + e.FileLength) +
                     ", beyond the end of the file (" + std::to_string(size) + " bytes)");
        }
    }
    return entries;
}

bool ComputedCrc(Report& r, int fd, uint32_t* crc) {
    std::vector<uint8_t> buffer(PACKAGE_CHUNK_SIZE);
    // The explicit seek makes the checksum start at the payload however far the descriptor was
    // read before. It then runs to the end of the file, so an appended trailer is counted too.
    if (::lseek(fd, static_cast<off_t>(PACKAGE_PAYLOAD_OFFSET), SEEK_SET) < 0) {
        r.damage("cannot seek to the payload");
        return false;
    }
    uint32_t value = CRC_PACKET_INIT;
    for (;;) {
        const ssize_t n = UPDATE_ReadFull(fd, buffer.data(), buffer.size());
        if (n < 0) {
            r.damage(std::string("read error: ") + std::strerror(errno));
            return false;
        }
        if (n == 0) {
            break;
        }
        value = UPDATE_CrcUpdate(buffer.data(), static_cast<size_t>(n), value);
    }
    *crc = value;
    return true;
}

}  // namespace

int InspectPackage(const char* path, uint32_t boardKey, FILE* out, FILE* err) {
    Report r{path, out, err};
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        r.damage(std::string("cannot open: ") + std::strerror(errno));
        return INSPECT_DAMAGED;
    }
    if (!S_ISREG(st.st_mode)) {
        r.damage("not a regular file");
        return INSPECT_DAMAGED;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    std::vector<char> header(PACKAGE_PAYLOAD_OFFSET, 0);
    const ssize_t got = UPDATE_ReadFull(fd.get(), header.data(), header.size());
    if (got < 0) {
        r.damage(std::string("read error: ") + std::strerror(errno));
        return INSPECT_DAMAGED;
    }
    std::fprintf(out, "file: %s\nsize: %llu\n", path, static_cast<unsigned long long>(size));
    // The cast to unsigned relies on the negative case having returned above. A short header ends
    // the inspection, since the helpers would otherwise show the buffer's zero filling as
    // contents.
    if (static_cast<size_t>(got) < PACKAGE_PAYLOAD_OFFSET) {
        r.damage("only " + std::to_string(got) + " bytes: shorter than the 4096-byte header area");
        return INSPECT_DAMAGED;
    }

    uint32_t announced = 0;
    PrintHead(r, header, &announced);
    uint32_t crc = 0;
    const bool have_crc = ComputedCrc(r, fd.get(), &crc);
    if (have_crc) {
        std::fprintf(out, "crc-computed: 0x%08x\n", crc);
        std::fprintf(out, "crc: %s\n", crc == announced ? "match" : "mismatch");
    }
    PrintCompat(r, header);
    const std::vector<SUB_IMAGE_S> entries = PrintTable(r, header, size);
    if (!entries.empty()) {
        PrintBoardView(boardKey, entries, out);
    }
    // Damage outranks the checksums: a package whose sums match but whose image ends beyond the
    // file still gives INSPECT_DAMAGED.
    if (r.Damaged || !have_crc) {
        return INSPECT_DAMAGED;
    }
    return crc == announced ? INSPECT_MATCH : INSPECT_MISMATCH;
}
