// The member list of a zip archive, read from its central directory and checked against
// the local headers, so that any unzip program sees exactly these members.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZIP_MEMBER_S {
    std::string Name;
    // The Unix mode from the external attributes (0 when the archive gives none).
    uint32_t Mode;
};

// Reads the members of `path`. 0 with `members` filled; -1 with `why` saying what is
// wrong when the file is not a zip archive this tool can vouch for (not a zip,
// truncated, ZIP64 or multi-disk, a local header that disagrees with the directory,
// bytes that belong to no member).
int UPDATE_ReadZipDirectory(const char* path, std::vector<ZIP_MEMBER_S>* members, std::string* why);
