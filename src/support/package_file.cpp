/*
 * Ties the package file to the address it came from through a small record beside it. Preparing or
 * creating the package drops the record, and UPDATE_RecordPackageSource writes a new one once the
 * file is complete. The later check builds the expected text again and compares it byte for byte
 * with the record.
 */
#include "support/package_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "support/device_tools.h"
#include "support/file_io.h"
#include "support/own_files.h"

namespace {

constexpr std::string_view kSharedTmp = "/tmp";
// A longer expected text cannot equal the at most 4096 bytes read back, so such a package is not
// recognised.
constexpr size_t kRecordMax = 4096;

// The record: the address and the file's size, one per line.
std::string RecordText(const char* url, long long size) {
    // Address A and size 1500 give "A\n1500\n", so a package whose size has changed since no
    // longer matches.
    return std::string(url) + "\n" + std::to_string(size) + "\n";
}

long long PackageSize() {
    struct stat st;
    return ::lstat(PATH_PACKAGE, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace

int UPDATE_PreparePackageFile() {
    // Dropped before the package is touched, so a stop in between cannot leave the old address
    // standing for new content.
    UPDATE_ForgetPackageSource();
    return UPDATE_PrepareOwnFile(PATH_PACKAGE, 0644);
}

int UPDATE_CreatePackageFile() {
    UPDATE_ForgetPackageSource();
    return UPDATE_CreateOwnFile(PATH_PACKAGE, 0644);
}

void UPDATE_ForgetPackageSource() {
    ::unlink(PATH_PACKAGE_SOURCE);
}

int UPDATE_RecordPackageSource(const char* url) {
    const long long size = PackageSize();
    if (url == nullptr || size < 0) {
        return -1;
    }
    UniqueFd fd(UPDATE_CreateOwnFile(PATH_PACKAGE_SOURCE, 0644));
    const std::string text = RecordText(url, size);
    if (!fd.valid() || UPDATE_WriteFull(fd.get(), text.data(), text.size()) != 0) {
        // Removes a record that was only partly written.
        UPDATE_ForgetPackageSource();
        return -1;
    }
    return 0;
}

bool UPDATE_KeptPackageIsFrom(const char* url) {
    if (url == nullptr || !UPDATE_IsOwnFile(PATH_PACKAGE) ||
        !UPDATE_IsOwnFile(PATH_PACKAGE_SOURCE)) {
        return false;
    }
    UniqueFd fd(::open(PATH_PACKAGE_SOURCE, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    char text[kRecordMax];
    ssize_t len = UPDATE_ReadFull(fd.get(), text, sizeof text);
    return len > 0 &&
           std::string_view(text, static_cast<size_t>(len)) == RecordText(url, PackageSize());
}

bool UPDATE_PackageIsTrusted(const char* path) {
    std::string_view p(path != nullptr ? path : "");
    size_t slash = p.rfind('/');
    if (slash == std::string_view::npos) {
        return true;
    }
    std::string_view dir = p.substr(0, slash);
    // Repeated slashes are trimmed before the comparison: "/tmp//a.bin" first gives "/tmp/", then
    // "/tmp".
    while (dir.size() > 1 && dir.back() == '/') {
        dir.remove_suffix(1);
    }
    return dir != kSharedTmp || UPDATE_IsOwnFile(path);
}
