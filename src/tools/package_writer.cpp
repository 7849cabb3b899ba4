#include "tools/package_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "shared/package_format.h"
#include "support/crc.h"
#include "support/file_io.h"
#include "tools/package_sign.h"

namespace {

// Each limit is one less than its field, and the header and entries start out zeroed, so the byte
// left over is the terminator. A head field of 256 bytes holds 255 characters.
constexpr size_t kMaxHeadChars = PACKAGE_HEAD_SIZE - 1;
constexpr size_t kMaxCompatChars = PACKAGE_COMPATLIST_SIZE - 1;
constexpr size_t kMaxNameChars = sizeof(SUB_IMAGE_S::FileName) - 1;

bool CheckField(const char* what, const std::string& text, size_t max, std::string* error) {
    if (text.size() > max) {
        *error = std::string(what) + " '" + text + "' is longer than its " + std::to_string(max) +
                 " characters";
        return false;
    }
    // A separator inside a field would shift the ones after it: a public version "1$2" would be
    // split into two fields.
    if (text.find(HEAD_SEPARATOR) != std::string::npos) {
        *error = std::string(what) + " '" + text + "' holds the separator '$'";
        return false;
    }
    return true;
}

// "img/uImage" gives "uImage"; a path without a slash is returned whole.
std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Joins a table entry with the path it came from, so that the copying step can open the file the
// entry was measured on.
struct Placed {
    uint32_t Position;
    std::string Path;
    SUB_IMAGE_S Entry;
};

// Table entries in position order, with offsets from 4096 onwards.
bool PlaceImagesInPayload(const PackagePlan& plan, std::vector<Placed>* placed,
                          std::string* error) {
    uint64_t offset = PACKAGE_PAYLOAD_OFFSET;
    // The map iterates by ascending position, whatever order the images were given in. Images of
    // 100 and 50 bytes get offsets 4096 and 4196, and a third would start at 4246.
    for (const auto& [position, image] : plan.Images) {
        struct stat st {};
        if (::stat(image.Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            *error = "cannot read image file " + image.Path + " (position " +
                     std::to_string(position) + ")";
            return false;
        }
        const std::string name = image.Name.value_or(BaseName(image.Path));
        if (name.size() > kMaxNameChars) {
            *error = "image name '" + name + "' is longer than its " +
                     std::to_string(kMaxNameChars) + " characters";
            return false;
        }
        const uint64_t length = static_cast<uint64_t>(st.st_size);
        // Both operands are 64-bit, so the sum cannot wrap before the comparison; the casts to 32
        // bits below depend on this check.
        if (offset + length > 0xFFFFFFFFull) {
            *error = "image " + image.Path + " ends beyond the 4 GiB that 32-bit offsets reach";
            return false;
        }
        Placed p{position, image.Path, SUB_IMAGE_S{}};
        // The entry was value-initialised and the name's length checked above, so at least one
        // zero byte follows the copied name.
        std::memcpy(p.Entry.FileName, name.data(), name.size());
        p.Entry.FileLength = static_cast<uint32_t>(length);
        p.Entry.FileOffset = static_cast<uint32_t>(offset);
        p.Entry.FlashOffset = image.FlashOffset;
        placed->push_back(p);
        offset += length;
    }
    return true;
}

// Appends to the string it is given, so the caller must pass an empty one. A raw list skips the
// checks on single names and their number, but still has to fit the field.
bool BuildCompat(const PackagePlan& plan, std::string* compat, std::string* error) {
    if (plan.RawCompat) {
        *compat = *plan.RawCompat;
    } else {
        if (plan.Boards.size() > COMPAT_MAX_ENTRIES) {
            *error = std::to_string(plan.Boards.size()) + " board types: a package lists at most " +
                     std::to_string(COMPAT_MAX_ENTRIES);
            return false;
        }
        for (const std::string& board : plan.Boards) {
            if (board.empty() || board.find(HEAD_SEPARATOR) != std::string::npos) {
                *error = "board type '" + board + "' is empty or holds the separator '$'";
                return false;
            }
            *compat += (compat->empty() ? "" : "$") + board;
        }
    }
    if (compat->size() > kMaxCompatChars) {
        *error = "compatibility list of " + std::to_string(compat->size()) +
                 " characters is longer than its " + std::to_string(kMaxCompatChars);
        return false;
    }
    return true;
}

// Needs the checksum of the whole payload, so it runs after the last image is copied. Without a
// raw head it dereferences Inner and Pub, which CheckPlan has made sure are set.
bool BuildHead(const PackagePlan& plan, uint32_t crc, std::string* head, std::string* error) {
    if (plan.RawHead) {
        *head = *plan.RawHead;
    } else {
        std::string announced;
        char number[16];
        switch (plan.Announce) {
            case CrcAnnounce::Unsigned:
                std::snprintf(number, sizeof number, "%" PRIu32, crc);
                announced = number;
                break;
            case CrcAnnounce::Signed:
                // The same 32 bits are read as signed: a checksum of 0xffffffff is announced as -1
                // here and as 4294967295 in the unsigned form. The longest result, -2147483648,
                // takes 11 characters and fits the buffer.
                std::snprintf(number, sizeof number, "%" PRId32, static_cast<int32_t>(crc));
                announced = number;
                break;
            case CrcAnnounce::Literal:
                announced = plan.AnnounceText;
                break;
            case CrcAnnounce::Omitted:
                break;
        }
        if (!CheckField("inner version", *plan.Inner, HEAD_INNER_CHARS, error) ||
            !CheckField("field 1", plan.Field1, HEAD_FIELD1_CHARS, error) ||
            !CheckField("public version", *plan.Pub, HEAD_PUB_CHARS, error) ||
            !CheckField("announced checksum", announced, HEAD_CRC_CHARS, error)) {
            return false;
        }
        *head = *plan.Inner + "$" + plan.Field1 + "$" + *plan.Pub;
        // Omitting the checksum drops the separator too, giving three fields as in "a$b$c". An
        // empty literal text still adds it, giving "a$b$c$" with an empty fourth field.
        if (plan.Announce != CrcAnnounce::Omitted) {
            *head += "$" + announced;
        }
    }
    if (head->size() > kMaxHeadChars) {
        *error = "head text of " + std::to_string(head->size()) +
                 " characters is longer than its " + std::to_string(kMaxHeadChars);
        return false;
    }
    return true;
}

// Copies one image into the payload, continuing the checksum.
bool CopyImage(int out, const Placed& image, std::vector<uint8_t>& buffer, uint32_t* crc,
               std::string* error) {
    UniqueFd in(::open(image.Path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        *error = "cannot open image file " + image.Path;
        return false;
    }
    // The length comes from the table entry, not from the file's present end, so the copied bytes
    // match the offsets already given to later images.
    uint64_t left = image.Entry.FileLength;
    while (left > 0) {
        const size_t want = left < buffer.size() ? static_cast<size_t>(left) : buffer.size();
        const ssize_t got = UPDATE_ReadFull(in.get(), buffer.data(), want);
        // No more than the bytes still due is requested, so a short count means that the file
        // shrank or failed to read.
        if (got != static_cast<ssize_t>(want)) {
            *error = "image file " + image.Path + " changed or could not be read";
            return false;
        }
        *crc = UPDATE_CrcUpdate(buffer.data(), want, *crc);
        if (UPDATE_WriteFull(out, buffer.data(), want) != 0) {
            *error = "cannot write the package";
            return false;
        }
        left -= want;
    }
    return true;
}

bool CheckPlan(const PackagePlan& plan, std::string* error) {
    if (plan.Output.empty()) {
        *error = "no output file (-o)";
    } else if (!plan.RawHead && (!plan.Inner || !plan.Pub)) {
        *error = "--inner and --pub (or --head) are required";
    } else if (!plan.RawCompat && plan.Boards.empty()) {
        *error = "at least one --board (or --compat) is required";
    } else if (plan.Images.empty() && !plan.Count) {
        *error = "no --image: a package needs at least one table position (or --count)";
    } else if (!plan.Images.empty() && plan.Images.rbegin()->first >= PACKAGE_MAX_SUB_IMAGES) {
        // The table lives inside the header buffer: a position past it would write beyond.
        *error = "image position " + std::to_string(plan.Images.rbegin()->first) +
                 " is beyond the table a package holds";
    } else {
        return true;
    }
    return false;
}

bool WriteAll(const PackagePlan& plan, const std::string& path, std::string* error) {
    std::vector<Placed> placed;
    std::string compat;
    // Layout and compatibility list come before the file is created, so a missing image or an
    // overlong name fails without touching the disk.
    if (!PlaceImagesInPayload(plan, &placed, error) || !BuildCompat(plan, &compat, error)) {
        return false;
    }
    UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out.valid()) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // Leaves room for the header area, which is filled in once the checksum is known.
    if (::lseek(out.get(), static_cast<off_t>(PACKAGE_PAYLOAD_OFFSET), SEEK_SET) < 0) {
        *error = "cannot seek in " + path;
        return false;
    }
    std::vector<uint8_t> buffer(PACKAGE_CHUNK_SIZE);
    uint32_t crc = CRC_PACKET_INIT;
    for (const Placed& image : placed) {
        if (!CopyImage(out.get(), image, buffer, &crc, error)) {
            return false;
        }
    }
    std::string head;
    if (!BuildHead(plan, crc, &head, error)) {
        return false;
    }
    std::vector<uint8_t> header(PACKAGE_PAYLOAD_OFFSET, 0);
    std::memcpy(header.data() + PACKAGE_HEAD_OFFSET, head.data(), head.size());
    std::memcpy(header.data() + PACKAGE_COMPATLIST_OFFSET, compat.data(), compat.size());
    // The entries are in position order, so the last one has the highest position: images at 0 and
    // 3 give a count of 4, and positions 1 and 2 stay zero.
    const uint32_t count = plan.Count.value_or(placed.empty() ? 0 : placed.back().Position + 1);
    std::memcpy(header.data() + PACKAGE_COUNT_OFFSET, &count, sizeof count);
    for (const Placed& image : placed) {
        std::memcpy(header.data() + PACKAGE_TABLE_OFFSET + image.Position * sizeof(SUB_IMAGE_S),
                    &image.Entry, sizeof image.Entry);
    }
    if (::lseek(out.get(), 0, SEEK_SET) < 0 ||
        UPDATE_WriteFull(out.get(), header.data(), header.size()) != 0) {
        *error = "cannot write the package header";
        return false;
    }
    // release() hands over the descriptor, so the destructor does not close it a second time. The
    // result is checked because a delayed write error may first appear at close.
    if (::close(out.release()) != 0) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool WritePackage(const PackagePlan& plan, std::string* error) {
    if (!CheckPlan(plan, error)) {
        return false;
    }
    const std::string partial = plan.Output + ".tmp";
    // Signing comes before the rename, so a failed signature leaves an earlier package at the
    // output path as it was.
    if (!WriteAll(plan, partial, error) ||
        (plan.SignKey && !SignPackage(partial, *plan.SignKey, error))) {
        ::unlink(partial.c_str());
        return false;
    }
    // The temporary name lies in the output's own directory, so the rename can replace the old
    // file in one step. The message is built before the unlink, which could change errno.
    if (::rename(partial.c_str(), plan.Output.c_str()) != 0) {
        *error = "cannot rename " + partial + " to " + plan.Output + ": " + std::strerror(errno);
        ::unlink(partial.c_str());
        return false;
    }
    return true;
}
