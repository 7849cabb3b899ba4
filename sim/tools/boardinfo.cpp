// Prints a board's layout from the tool's own tables, one item a line, so that the
// simulated recorder lays out exactly the flash the tool expects:
//   key KEY
//   flash nand|nor|emmc            (the board record; absent for a table-only key)
//   mask 0xUPDATEMASK
//   part INDEX NAME 0xOFFSET 0xSIZE 0xERASESIZE FLAG   (present entries, by index)
//   slot INDEX IMAGEINDEX DEVPATH                      (slots that name a device)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "flash/layout.h"

namespace {

constexpr const char* kUsage =
    "usage: boardinfo [--key N]\n"
    "Prints board N's layout (default: the build's key) from the tool's tables:\n"
    "  key N\n"
    "  flash nand|nor|emmc\n"
    "  mask 0xUPDATEMASK\n"
    "  part INDEX NAME 0xOFFSET 0xSIZE 0xERASESIZE FLAG   one per present entry\n"
    "  slot INDEX IMAGEINDEX DEVPATH                      one per slot with a device\n"
    "A key with a partition table but no board record has no flash, mask and slot "
    "lines.\n";

const char* FlashName(uint32_t type) {
    switch (type) {
        case FLASH_NOR:
            return "nor";
        case FLASH_NAND:
            return "nand";
        case FLASH_EMMC:
            return "emmc";
        default:
            return "unknown";
    }
}

bool IsAbsent(const PART_INFO_S& entry) {
    static const PART_INFO_S kZero{};
    return std::memcmp(&entry, &kZero, sizeof entry) == 0;
}

bool ParseKey(const char* text, uint32_t* key) {
    if (text[0] < '0' || text[0] > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > UINT32_MAX) {
        return false;
    }
    *key = static_cast<uint32_t>(value);
    return true;
}

void PrintTable(const PART_INFO_S* table) {
    for (int i = 0; i < PART_TABLE_ENTRIES; ++i) {
        const PART_INFO_S& e = table[i];
        if (IsAbsent(e)) {
            continue;
        }
        // The name field may fill all 16 bytes without a terminator.
        std::printf("part %d %.*s 0x%llx 0x%llx 0x%x %u\n", i,
                    static_cast<int>(strnlen(e.PartName, sizeof e.PartName)), e.PartName,
                    static_cast<unsigned long long>(e.PartOffset),
                    static_cast<unsigned long long>(e.PartSize), e.EraseSize, e.PartFlag);
    }
}

void PrintBoard(const BOARD_LAYOUT_S& board) {
    std::printf("flash %s\nmask 0x%x\n", FlashName(board.FlashType), board.UpdateMask);
}

void PrintSlots(const BOARD_LAYOUT_S& board) {
    for (int i = 0; i < SLOT_COUNT; ++i) {
        const PART_SLOT_S& s = board.Slots[i];
        if (s.DevPath != nullptr) {
            std::printf("slot %d %u %s\n", i, s.ImageIndex, s.DevPath);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t key = BOARD_LAYOUT_KEY_VALUE;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--key") == 0) {
        if (!ParseKey(argv[2], &key)) {
            std::fprintf(stderr, "boardinfo: bad key %s (a decimal number)\n", argv[2]);
            return 2;
        }
    } else if (argc != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const BOARD_INDEX_S* board = UPDATE_FindBoardLayout(key);
    const PART_INDEX_S* table = UPDATE_FindPartTable(key);
    if (board == nullptr && table == nullptr) {
        std::fprintf(stderr, "boardinfo: the tool has no layout for key %u\n", key);
        return 1;
    }
    std::printf("key %u\n", key);
    if (board != nullptr) {
        PrintBoard(*board->Layout);
    }
    if (table != nullptr) {
        PrintTable(table->Table);
    }
    if (board != nullptr) {
        PrintSlots(*board->Layout);
    }
    return 0;
}
