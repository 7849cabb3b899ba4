/*
 * Lists a zip archive's members only after proving that the directory and the local headers
 * describe the same bytes. The work runs backwards through the format: the end record is found
 * first, it locates the central directory, and the directory's records then lead to each local
 * header. The members, taken in offset order, must fill the file from byte 0 to the directory
 * without gap or overlap. The steps share one descriptor, and the first failing step sets the
 * reason and ends the run.
 */
#include "personalisation/zip_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "support/file_io.h"

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kDescriptorSig = 0x08074b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr size_t kZip64LocatorSize = 20;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kMaxComment = 0xffff;
constexpr uint16_t kFlagDescriptor = 0x0008;
// A customisation archive's directory is a few hundred bytes.
constexpr uint32_t kMaxDirectory = 1 << 24;

// Zip integers are little-endian; assembling them bytewise also avoids unaligned reads.
uint16_t Get16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(const unsigned char* p) {
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Seeks before reading, so callers may read in whatever order they like. A short read counts as
// failure, which is how a truncated archive shows up.
bool ReadAt(int fd, uint64_t offset, void* buf, size_t len) {
    if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        return false;
    }
    return UPDATE_ReadFull(fd, buf, len) == static_cast<ssize_t>(len);
}

bool HasZip64Extra(const std::vector<unsigned char>& extra) {
    // An extra field is a 2-byte id, a 2-byte length and that many data bytes, so a length of 5
    // moves pos on by 9. Fewer than 4 bytes left over cannot hold another field and end the walk.
    for (size_t pos = 0; pos + 4 <= extra.size();) {
        if (Get16(extra.data() + pos) == kZip64ExtraId) {
            return true;
        }
        pos += 4 + Get16(extra.data() + pos + 2);
    }
    return false;
}

// Some archivers write a ZIP64 end record and its locator before the end record even
// when no size needs them. Where the directory ends, or nothing when they are not there.
std::optional<uint64_t> Zip64RecordStart(int fd, uint64_t endOffset) {
    unsigned char locator[kZip64LocatorSize];
    // The size test comes first because the unsigned subtraction after it would wrap for an end
    // record within the first 20 bytes.
    if (endOffset < kZip64LocatorSize ||
        !ReadAt(fd, endOffset - kZip64LocatorSize, locator, sizeof locator) ||
        Get32(locator) != kZip64LocatorSig) {
        return std::nullopt;
    }
    uint64_t record = Get32(locator + 8) | (uint64_t{Get32(locator + 12)} << 32);
    unsigned char head[12];
    if (!ReadAt(fd, record, head, sizeof head) || Get32(head) != kZip64EndSig) {
        return std::nullopt;
    }
    uint64_t recordSize = Get32(head + 4) | (uint64_t{Get32(head + 8)} << 32);
    // The stored size leaves out the record's first 12 bytes (signature and the size itself): a
    // 56-byte record stores 44. The record must end exactly where the locator begins, so nothing
    // can hide between them.
    if (record + 12 + recordSize != endOffset - kZip64LocatorSize) {
        return std::nullopt;
    }
    return record;
}

// The parts of a directory record needed for the checks; Name and Mode alone go on to the caller.
struct Central {
    std::string Name;
    uint32_t Mode;
    uint16_t Flags;
    uint32_t CompressedSize;
    uint32_t LocalOffset;
};

// Where the member that starts at `c.LocalOffset` ends, after checking that its local
// header names the same member. 0, or -1 with `why` set.
int LocalEnd(int fd, const Central& c, uint64_t* end, std::string* why) {
    unsigned char head[kLocalSize];
    if (!ReadAt(fd, c.LocalOffset, head, sizeof head) || Get32(head) != kLocalSig) {
        *why = "no local header for " + c.Name;
        return -1;
    }
    uint16_t nameLen = Get16(head + 26);
    uint16_t extraLen = Get16(head + 28);
    std::string name(nameLen, '\0');
    // The name must match byte for byte, since a program that follows local headers would extract
    // under this name and not the directory's.
    if (!ReadAt(fd, c.LocalOffset + kLocalSize, name.data(), nameLen) || name != c.Name) {
        *why = "the local header of " + c.Name + " names another member";
        return -1;
    }
    std::vector<unsigned char> extra(extraLen);
    if (!ReadAt(fd, c.LocalOffset + kLocalSize + nameLen, extra.data(), extraLen)) {
        *why = "no local header for " + c.Name;
        return -1;
    }
    // The compressed size comes from the directory, because a local header may leave it to the
    // data descriptor. A member at 0 with a 5-byte name, no extra field and 100 bytes of data ends
    // at 30 + 5 + 100 = 135. The 64-bit start keeps the sum from wrapping.
    uint64_t pos = uint64_t{c.LocalOffset} + kLocalSize + nameLen + extraLen + c.CompressedSize;
    if ((c.Flags & kFlagDescriptor) != 0) {
        unsigned char sig[4];
        if (!ReadAt(fd, pos, sig, sizeof sig)) {
            *why = "the data descriptor of " + c.Name + " is missing";
            return -1;
        }
        // With ZIP64 sizes in the local header the descriptor's sizes take 8 bytes each.
        size_t sizes = HasZip64Extra(extra) ? 16 : 8;
        // The descriptor's signature is optional. With it, signature and CRC take 8 bytes,
        // otherwise the CRC alone takes 4; the member ending at 135 above then ends at 151 or 147.
        pos += (Get32(sig) == kDescriptorSig ? 8 : 4) + sizes;
    }
    *end = pos;
    return 0;
}

// What the end record says about the central directory.
struct EndRecord {
    uint64_t Offset;  // where the end record itself starts
    uint16_t Count;
    uint32_t DirSize;
    uint32_t DirOffset;
};

// Finds the end record (the last 22 bytes but for the archive comment) and checks that
// the directory it names lies where this tool can read it. 0, or -1 with `why` set.
int ReadEndRecord(int fd, uint64_t size, EndRecord* out, std::string* why) {
    // The comment's length is a 16-bit field, so the end record cannot start earlier than this
    // tail. The caller has already refused files under 22 bytes, which keeps the subtractions here
    // from wrapping.
    size_t tailLen = static_cast<size_t>(std::min<uint64_t>(size, kEndSize + kMaxComment));
    std::vector<unsigned char> tail(tailLen);
    if (!ReadAt(fd, size - tailLen, tail.data(), tailLen)) {
        *why = "cannot be read";
        return -1;
    }
    const unsigned char* end = nullptr;
    // Searches from the back and accepts a signature only if its comment length reaches exactly to
    // the end of the file. In a 100-byte archive with a 5-byte comment the match is at 73: 73 + 22
    // + 5 = 100. Signature bytes that merely occur inside the comment normally fail this sum.
    for (size_t i = tailLen - kEndSize + 1; i-- > 0;) {
        const unsigned char* p = tail.data() + i;
        if (Get32(p) == kEndSig && i + kEndSize + Get16(p + 20) == tailLen) {
            end = p;
            break;
        }
    }
    if (end == nullptr) {
        *why = "is not a zip archive";
        return -1;
    }
    out->Offset = size - tailLen + static_cast<uint64_t>(end - tail.data());
    out->Count = Get16(end + 10);
    out->DirSize = Get32(end + 12);
    out->DirOffset = Get32(end + 16);
    if (Get16(end + 4) != 0 || Get16(end + 6) != 0 || Get16(end + 8) != out->Count) {
        *why = "spans several disks";
        return -1;
    }
    // All-ones values are the format's sign that the real number stands in the ZIP64 record, so
    // they must not be used as counts or offsets.
    if (out->Count == 0xffff || out->DirSize == 0xffffffff || out->DirOffset == 0xffffffff) {
        *why = "is a ZIP64 archive";
        return -1;
    }
    uint64_t dirEnd = uint64_t{out->DirOffset} + out->DirSize;
    // The size limit bounds the buffer allocated for the directory later. The directory must end
    // at the end record or at a ZIP64 record before it; an empty optional equals no number, so a
    // missing record fails the comparison.
    if (out->DirSize > kMaxDirectory ||
        (dirEnd != out->Offset && dirEnd != Zip64RecordStart(fd, out->Offset))) {
        *why = "has a damaged directory";
        return -1;
    }
    return 0;
}

// Reads the directory's records into `entries`. 0, or -1 with `why` set.
int ReadCentralDirectory(int fd, const EndRecord& end, std::vector<Central>* entries,
                         std::string* why) {
    std::vector<unsigned char> dir(end.DirSize);
    if (!ReadAt(fd, end.DirOffset, dir.data(), end.DirSize)) {
        *why = "has a damaged directory";
        return -1;
    }
    size_t pos = 0;
    for (uint16_t i = 0; i < end.Count; ++i) {
        const unsigned char* p = dir.data() + pos;
        // The remaining length is tested before the signature is read, which keeps Get32 inside
        // the buffer.
        if (end.DirSize - pos < kCentralSize || Get32(p) != kCentralSig) {
            *why = "has a damaged directory";
            return -1;
        }
        size_t nameLen = Get16(p + 28);
        // Name, extra field and comment follow the fixed 46 bytes, and all three lengths are
        // needed to reach the next record.
        size_t recordLen = kCentralSize + nameLen + Get16(p + 30) + Get16(p + 32);
        if (end.DirSize - pos < recordLen) {
            *why = "has a damaged directory";
            return -1;
        }
        Central c;
        c.Name.assign(reinterpret_cast<const char*>(p + kCentralSize), nameLen);
        // The upper half of the external attributes holds the Unix mode: 0x81a40000 gives 0100644,
        // a regular file with rw-r--r--.
        c.Mode = Get32(p + 38) >> 16;
        c.Flags = Get16(p + 8);
        c.CompressedSize = Get32(p + 20);
        c.LocalOffset = Get32(p + 42);
        if (c.CompressedSize == 0xffffffff || Get32(p + 24) == 0xffffffff ||
            c.LocalOffset == 0xffffffff) {
            *why = "is a ZIP64 archive";
            return -1;
        }
        entries->push_back(std::move(c));
        pos += recordLen;
    }
    // Count and size must agree: bytes left after the last counted record would be entries that
    // this list omits.
    if (pos != end.DirSize) {
        *why = "has a damaged directory";
        return -1;
    }
    return 0;
}

// Members follow one another from the first byte to the directory: an unzip that walks
// the local headers meets no member the directory does not list. 0, or -1 with `why`.
int CheckMembersAdjoin(int fd, const std::vector<Central>& entries, uint32_t dirOffset,
                       std::string* why) {
    // Pointers into `entries`, sorted in place of the records, so the caller's list keeps its
    // directory order.
    std::vector<const Central*> byOffset;
    for (const Central& c : entries) {
        byOffset.push_back(&c);
    }
    std::sort(byOffset.begin(), byOffset.end(),
              [](const Central* a, const Central* b) { return a->LocalOffset < b->LocalOffset; });
    uint64_t expected = 0;
    for (const Central* c : byOffset) {
        // A larger offset means a gap, a smaller one an overlap. Two records naming the same local
        // header fail here too, since the first has already moved `expected` past it.
        if (c->LocalOffset != expected) {
            *why = "holds data that belongs to no listed member";
            return -1;
        }
        if (LocalEnd(fd, *c, &expected, why) != 0) {
            return -1;
        }
    }
    if (expected != dirOffset) {
        *why = "holds data that belongs to no listed member";
        return -1;
    }
    return 0;
}

}  // namespace

int UPDATE_ReadZipDirectory(const char* path, std::vector<ZIP_MEMBER_S>* members,
                            std::string* why) {
    // Cleared at the start and filled only after the last check, so a failure leaves the list
    // empty, never partial.
    members->clear();
    UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = std::string("cannot be read: ") + std::strerror(errno);
        return -1;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size < kEndSize) {
        *why = "is not a zip archive";
        return -1;
    }
    EndRecord end{};
    std::vector<Central> entries;
    if (ReadEndRecord(fd.get(), size, &end, why) != 0 ||
        ReadCentralDirectory(fd.get(), end, &entries, why) != 0 ||
        CheckMembersAdjoin(fd.get(), entries, end.DirOffset, why) != 0) {
        return -1;
    }
    for (Central& c : entries) {
        members->push_back(ZIP_MEMBER_S{std::move(c.Name), c.Mode});
    }
    return 0;
}
