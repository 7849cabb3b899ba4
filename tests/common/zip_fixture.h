// Zip archives made in the test, including the malformed and hostile ones that no
// archiver writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testcommon {

struct ZipMember {
    std::string Name = "";
    std::string Data = "";
    uint32_t Mode = 0100644;  // Unix mode in the external attributes
    bool Deflate = false;
    bool Descriptor = false;     // sizes in a data descriptor after the data
    std::string LocalName = "";  // the local header's name when it is to differ
    bool Unlisted = false;       // in the data, but not in the directory
};

// With `zip64End`, a ZIP64 end record and its locator precede the end record, as some
// archivers write them.
std::string MakeZip(const std::vector<ZipMember>& members, bool zip64End = false);

}  // namespace testcommon
