#include "tools/board_report.h"

#include <string>

#include "tools/board_roles.h"

namespace {

// A zero length marks an empty table entry, and a position past the table's end counts as absent
// too.
bool Present(const std::vector<SUB_IMAGE_S>& entries, uint32_t position) {
    return position < entries.size() && entries[position].FileLength != 0;
}

// The destination and size part of a position's line; counts an oversized image.
std::string Placement(const PlacedRole& role, uint32_t length, int* oversized) {
    // Without a device there is no partition name either, so this returns before either pointer is
    // made into a string.
    if (role.Device == nullptr) {
        return ": " + std::to_string(length) + " bytes";
    }
    std::string text = std::string(" -> ") + role.Device;
    if (role.PartSize == 0) {
        return text + ": " + std::to_string(length) + " bytes";
    }
    text += " (" + std::string(role.PartName) + "): " + std::to_string(length) + " of " +
            std::to_string(role.PartSize) + " bytes";
    // Equal sizes fit: 4096 bytes in a 4096 byte partition are not counted.
    if (length > role.PartSize) {
        ++*oversized;
        text += ", TOO LARGE for the partition";
    }
    return text;
}

}  // namespace

int PrintBoardView(uint32_t key, const std::vector<SUB_IMAGE_S>& entries, FILE* out) {
    std::fprintf(out, "board-key: %s\n", BoardSummary(key).c_str());
    const std::vector<PlacedRole> roles = BoardRoles();
    int oversized = 0;
    for (uint32_t position = 0; position < entries.size(); ++position) {
        if (!Present(entries, position)) {
            continue;
        }
        std::string line;
        for (const PlacedRole& role : roles) {
            if (role.Position == position) {
                line += (line.empty() ? "" : "; ") + std::string(role.Role->PackageTitle) + " (" +
                        role.Role->PackageWord + ")" +
                        Placement(role, entries[position].FileLength, &oversized);
            }
        }
        std::fprintf(out, "position %u: %s\n", position,
                     line.empty() ? "read by no update on this board" : line.c_str());
    }
    std::string all;
    for (const PlacedRole& role : FullUpdateRoles()) {
        all += (all.empty() ? "" : ", ") + std::string(role.Role->PackageTitle) + " " +
               std::to_string(role.Position) +
               (Present(entries, role.Position) ? "" : " (missing)");
    }
    std::fprintf(out, "all-writes: %s\n", all.empty() ? "nothing" : all.c_str());
    return oversized;
}
