/*
 * Guards the unpacking of a customisation archive from both sides. Before it, the archive's
 * directory is read and each member's name and mode are judged, the first refusal ending the
 * check. After it, the tree on disk is walked, since what was really created may differ from what
 * the directory announced. The walk reports through a file-level counter, so two walks must not
 * run at once.
 */
#include "personalisation/custom_archive.h"

#include <ftw.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "personalisation/oem_paths.h"
#include "personalisation/zip_directory.h"
#include "support/log.h"

namespace {

// A member name fit for the log: control characters would break its lines.
std::string Printable(std::string_view name) {
    std::string out;
    for (char c : name.substr(0, 128)) {
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
    }
    return out;
}

// Why a member may not be unpacked, or nullptr when it may.
const char* Refusal(const ZIP_MEMBER_S& member) {
    std::string_view name = member.Name;
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return "has no usable name";
    }
    if (name.front() == '/') {
        return "has an absolute path";
    }
    // Some unzip programs read a backslash as a separator.
    if (name.find('\\') != std::string_view::npos) {
        return "has a backslash in its path";
    }
    // Looks at whole path parts, so "a/../b" is refused while "a..b" passes. A trailing slash
    // leaves an empty last part, which is accepted.
    for (size_t start = 0; start <= name.size();) {
        size_t slash = name.find('/', start);
        std::string_view part = name.substr(start, slash - start);
        if (part == "..") {
            return "climbs out of its directory";
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    // A mode without file type bits is accepted, as an archive need not record a Unix type.
    uint32_t type = member.Mode & S_IFMT;
    if (type != 0 && type != S_IFREG && type != S_IFDIR) {
        return type == S_IFLNK ? "is a link" : "is not a plain file";
    }
    return nullptr;
}

// The slash must follow the name directly: "oem/" and "oem/x" count, "oem" and "oem2/x" do not.
bool UnderOem(std::string_view name) {
    std::string_view top = OEM_TOP_NAME;
    return name.size() > top.size() && name.starts_with(top) && name[top.size()] == '/';
}

// Counted by the walk below; only the update worker unpacks archives.
int g_foreignEntries = 0;

// Returning 0 keeps the walk going, so every foreign entry it meets is logged. Directories that
// cannot be read and entries without a usable stat count as foreign too.
int NoteForeign(const char* path, const struct stat* st, int flag, struct FTW* /*ftw*/) {
    bool plain = flag == FTW_D || flag == FTW_DP || (flag == FTW_F && S_ISREG(st->st_mode));
    if (!plain) {
        ++g_foreignEntries;
        UPDATE_LOG_FILE("%s is not a plain file.\n", Printable(path).c_str());
    }
    return 0;
}

}  // namespace

int UPDATE_CheckCustomArchive(const char* archive, bool* hasOem) {
    *hasOem = false;
    std::vector<ZIP_MEMBER_S> members;
    std::string why;
    if (UPDATE_ReadZipDirectory(archive, &members, &why) != 0) {
        UPDATE_LOG_FILE("custom archive %s %s.\n", archive, why.c_str());
        return -1;
    }
    for (const ZIP_MEMBER_S& member : members) {
        if (const char* refusal = Refusal(member)) {
            UPDATE_LOG_FILE("custom archive %s refused: member %s %s.\n", archive,
                            Printable(member.Name).c_str(), refusal);
            return -1;
        }
        *hasOem = *hasOem || UnderOem(member.Name);
    }
    return 0;
}

int UPDATE_CheckUnpackedTree(const char* dir) {
    struct stat st {};
    // lstat does not follow a link, so a link to a directory fails here.
    if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        UPDATE_LOG_FILE("%s is not a directory.\n", dir);
        return -1;
    }
    g_foreignEntries = 0;
    // FTW_PHYS makes the walk report links instead of following them out of the tree.
    if (nftw(dir, NoteForeign, 16, FTW_PHYS) != 0 || g_foreignEntries != 0) {
        return -1;
    }
    return 0;
}
