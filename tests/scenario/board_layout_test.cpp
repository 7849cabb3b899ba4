// A fresh recorder's flash is the tool's own layout of its board: /proc/mtd, the
// devices' geometry and the devices the board's slots name all agree with the tables
// the tool is built with, for every board the recorder has a description of.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/slot_entries.h"
#include "flash/layout.h"
#include "scenario/recorder_fixture.h"

namespace {

// Sizes are in bytes, read from the hexadecimal columns.
struct MtdLine {
    uint64_t Size;
    uint64_t EraseSize;
    std::string Name;
};

// "mtdN: SIZE ERASESIZE "NAME"" lines by N; a malformed line fails the test.
std::map<int, MtdLine> ParseProcMtd(const std::string& text) {
    std::map<int, MtdLine> devices;
    std::istringstream in(text);
    std::string line;
    // The header is taken off first, so the loop below sees device lines only.
    std::getline(in, line);
    EXPECT_EQ(line, "dev:    size   erasesize  name");
    while (std::getline(in, line)) {
        int n = 0;
        unsigned long long size = 0;
        unsigned long long erase = 0;
        char name[64] = "";
        int used = 0;
        // %n does not count towards the 4 conversions and is reached only after the closing quote,
        // so used stays 0 on a line cut short and differs from the length when text follows. %63[
        // leaves room for the terminator and does not match an empty name.
        if (std::sscanf(line.c_str(), "mtd%d: %8llx %8llx \"%63[^\"]\"%n", &n, &size, &erase, name,
                        &used) != 4 ||
            static_cast<size_t>(used) != line.size()) {
            ADD_FAILURE() << "bad /proc/mtd line: " << line;
            continue;
        }
        devices[n] = {size, erase, name};
    }
    return devices;
}

// Splits at the first '=' only, so a=b=c gives a the value b=c. A line without '=' is passed over,
// and a repeated key keeps its last value.
std::map<std::string, std::string> ParseGeometry(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) {
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return values;
}

const PART_INFO_S* EntryNamed(const PART_INFO_S* table, const std::string& name) {
    for (int i = 0; i < PART_TABLE_ENTRIES; ++i) {
        // An entry of size 0 stands for a partition the board lacks. Testing the size first keeps
        // its PartName from being read.
        if (table[i].PartSize != 0 && name == table[i].PartName) {
            return &table[i];
        }
    }
    return nullptr;
}

// Takes the keys from the names of the description files, so a new one is tested without a change
// here. Their order is whatever the directory gives.
std::vector<uint32_t> DescribedKeys() {
    std::vector<uint32_t> keys;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/sim/boards")) {
        std::string name = entry.path().filename().string();
        unsigned key = 0;
        int used = 0;
        // key4.txt still converts one number, but the match stops before %n and used stays 0;
        // key4.conf.bak matches, yet used is 9 and the name is 13 long. Both are passed over.
        if (std::sscanf(name.c_str(), "key%u.conf%n", &key, &used) == 1 &&
            static_cast<size_t>(used) == name.size()) {
            // Boards whose partitions are block devices (eMMC, the disk layouts) have no
            // MTD devices for them: block_device_board_test.cpp checks those.
            const BOARD_INDEX_S* board = UPDATE_FindBoardLayout(key);
            const char* uboot =
                board == nullptr ? nullptr : board->Layout->Slots[SLOT_UBOOT].DevPath;
            // A key without a layout stays in the list, so the test fails on it instead of leaving
            // it out. The 8 characters compared are the length of /dev/mtd, which drops paths such
            // as /dev/mmcblk0.
            if (uboot == nullptr || std::strncmp(uboot, "/dev/mtd", 8) == 0) {
                keys.push_back(key);
            }
        }
    }
    return keys;
}

const char* FlashTypeName(uint32_t type) {
    return type == FLASH_NAND ? "nand" : type == FLASH_NOR ? "nor" : "emmc";
}

TEST(BoardLayout, FreshRecorderFlashIsTheToolsLayout) {
    std::vector<uint32_t> keys = DescribedKeys();
    // With no keys the loop would check nothing and the test would pass.
    ASSERT_FALSE(keys.empty());
    for (uint32_t key : keys) {
        SCOPED_TRACE("board key " + std::to_string(key));
        const BOARD_INDEX_S* board = UPDATE_FindBoardLayout(key);
        ASSERT_NE(board, nullptr);
        const BOARD_LAYOUT_S& layout = *board->Layout;
        Recorder rec({"--board-key", std::to_string(key)});

        std::map<int, MtdLine> mtd = ParseProcMtd(rec.Read("/proc/mtd"));
        ASSERT_FALSE(mtd.empty());
        for (const auto& [n, line] : mtd) {
            std::string dev = "/dev/mtd" + std::to_string(n);
            const PART_INFO_S* entry = EntryNamed(layout.PartTable, line.Name);
            ASSERT_NE(entry, nullptr) << dev << " " << line.Name;
            EXPECT_EQ(line.Size, entry->PartSize) << dev;
            EXPECT_EQ(line.EraseSize, entry->EraseSize) << dev;
            std::map<std::string, std::string> geom = ParseGeometry(rec.Read(dev + ".geom"));
            // Indexing a key the file lacks gives an empty string, so a missing line fails the
            // comparison.
            EXPECT_EQ(geom["type"], FlashTypeName(layout.FlashType)) << dev;
            EXPECT_EQ(geom["size"], std::to_string(entry->PartSize)) << dev;
            EXPECT_EQ(geom["erasesize"], std::to_string(entry->EraseSize)) << dev;
        }
        // The map is ordered by device number, so rbegin() is the highest one, and the number
        // after it must not exist.
        EXPECT_FALSE(rec.Exists("/dev/mtd" + std::to_string(mtd.rbegin()->first + 1)));

        // Each slot's device holds the partition the tool writes through that slot. A
        // slot may name a device for a partition the table lacks (key 4's web client):
        // the board has no such device.
        for (const testcommon::SlotEntry& pair : testcommon::kWrittenSlots) {
            const char* path = layout.Slots[pair.Slot].DevPath;
            if (path == nullptr) {
                continue;
            }
            if (layout.PartTable[pair.Entry].PartSize == 0) {
                EXPECT_FALSE(rec.Exists(path)) << path;
                continue;
            }
            int n = -1;
            int used = 0;
            // The whole path has to be /dev/mtd and a number: /dev/mtdblock3 converts nothing, and
            // /dev/mtd3ro leaves text after the number.
            ASSERT_TRUE(std::sscanf(path, "/dev/mtd%d%n", &n, &used) == 1 &&
                        static_cast<size_t>(used) == std::strlen(path))
                << path;
            auto it = mtd.find(n);
            // Has to stop the test, because the lines below read through the iterator.
            ASSERT_NE(it, mtd.end()) << path << " missing";
            EXPECT_EQ(it->second.Name, layout.PartTable[pair.Entry].PartName) << path;
            EXPECT_EQ(it->second.Size, layout.PartTable[pair.Entry].PartSize) << path;
        }
    }
}

TEST(BoardLayout, KeyWithoutDescriptionIsRefusedBeforeAnythingIsMade) {
    // The process id keeps runs side by side apart. The directory must not exist beforehand, or
    // the last check in the loop would fail.
    std::string dir = "/dev/shm/board-layout-refused-" + std::to_string(getpid());
    const struct {
        const char* Key;
        const char* Message;
    } kCases[] = {
        {"12", "no description of board key 12"},  // a table but no board record
        {"13", "no description of board key 13"},
        {"40", "no description of board key 40"},
        {"7x", "--board-key needs a number"},
    };
    for (const auto& c : kCases) {
        testcommon::ProgramRun r =
            testcommon::RunProgram({std::string(SOURCE_DIR) + "/sim/recorder", "new", dir,
                                    "--build", BUILD_DIR, "--no-build", "--board-key", c.Key});
        EXPECT_EQ(r.status, 2) << c.Key;
        EXPECT_NE(r.err.find(c.Message), std::string::npos) << c.Key << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir)) << c.Key;
    }
}

}  // namespace
