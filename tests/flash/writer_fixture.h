// The partition writer's tests run in-process in a fresh recorder: they read what the
// writer logged, what the recorder's programs were called with, and the flash model.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/device_bytes.h"
#include "common/slot_entries.h"
#include "flash/layout.h"
#include "flash/write_command.h"
#include "sim/sim_test_support.h"
#include "support/log.h"
#include "support/test_pause.h"

class WriterTest : public sim_test_support::RecorderTest {
  protected:
    void SetUp() override {
        sim_test_support::RecorderTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        saved_ = ActiveLayout;
        UPDATE_GetBoardLayout(&ActiveLayout);
        pauses = 0;
        UPDATE_SetTestPause([](UPDATE_PAUSE_E kind, unsigned seconds) {
            if (kind == UPDATE_PAUSE_E::Retry) {
                pauses += seconds;
            }
        });
        // The package's own tool: the tool of this build.
        ::unlink("/tmp/busybox");
        ASSERT_EQ(::symlink((std::string(BUILD_DIR) + "/bin/update").c_str(), "/tmp/busybox"), 0);
        ASSERT_EQ(UPDATE_OpenLog(), 0);
        ::unlink("/.sim/calls.log");
    }
    void TearDown() override {
        UPDATE_CloseLog();
        UPDATE_SetTestPause(nullptr);
        if (saved_ != nullptr) {
            ActiveLayout = saved_;
        }
        sim_test_support::RecorderTest::TearDown();
    }

    // The log file's messages without their date and source prefix.
    static std::vector<std::string> LogLines() { return Lines("/var/log/update.log", true); }
    static std::vector<std::string> Calls() { return Lines("/.sim/calls.log", false); }

    static std::vector<std::string> Lines(const std::string& path, bool stripPrefix) {
        std::vector<unsigned char> bytes = testcommon::ReadBytes(path);
        std::vector<std::string> lines;
        std::string line;
        for (unsigned char c : bytes) {
            if (c != '\n') {
                line.push_back(static_cast<char>(c));
                continue;
            }
            size_t cut = stripPrefix ? line.find(']') : std::string::npos;
            lines.push_back(cut == std::string::npos ? line : line.substr(cut + 1));
            line.clear();
        }
        return lines;
    }

    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        for (const std::string& l : lines) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }

    // An image file of `size` bytes in the scratch directory.
    std::string Image(size_t size, const std::string& name = "image.bin", unsigned seed = 1) {
        std::string path = dir + "/" + name;
        testcommon::WriteFile(path, testcommon::FlashPattern(size, seed));
        return path;
    }

    // `length` bytes of a plain file from `offset` (an eMMC device, say).
    static std::vector<unsigned char> ReadAt(const std::string& path, off_t offset, size_t length) {
        std::vector<unsigned char> bytes(length);
        int fd = ::open(path.c_str(), O_RDONLY);
        ssize_t n = fd >= 0 ? ::pread(fd, bytes.data(), length, offset) : -1;
        if (fd >= 0) {
            ::close(fd);
        }
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return bytes;
    }

    // Digest of every recorder flash device but `except`, to show what a run left alone:
    // of a device that holds `except` as a window (the whole chip), the bytes around it.
    static std::vector<uint64_t> Devices(const std::string& except) {
        std::vector<uint64_t> all;
        for (int i = 0; i < 12; ++i) {
            all.push_back(testcommon::DigestOutside("/dev/mtd" + std::to_string(i), except));
        }
        return all;
    }

    // Selects board `key` and gives the recorder that board's flash: model devices of
    // the table's sizes for NOR and NAND, sparse files for eMMC block devices.
    static void LayOutBoard(uint32_t key) {
        ASSERT_EQ(UPDATE_SelectBoardLayout(key, &ActiveLayout), 0);
        const BOARD_LAYOUT_S& board = *ActiveLayout;
        auto make = [&](const std::string& path, const PART_INFO_S& part) {
            if (board.FlashType == FLASH_EMMC) {
                testcommon::WriteFile(path, "");
                ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(part.PartSize)), 0) << path;
                return;
            }
            flashmodel::Geometry g =
                board.FlashType == FLASH_NOR
                    ? sim_test_support::Nor(part.PartSize / part.EraseSize, part.EraseSize)
                    : sim_test_support::Nand(part.PartSize / part.EraseSize);
            std::string why;
            ASSERT_EQ(flashmodel::Device::create(path, g, &why), 0) << path << ": " << why;
        };
        make(board.FlashType == FLASH_EMMC ? "/dev/mmcblk0" : "/dev/mtd0",
             board.PartTable[PART_CHIP]);
        for (const auto& [slot, entry] : testcommon::kWrittenSlots) {
            if (board.Slots[slot].DevPath != nullptr && board.PartTable[entry].PartSize != 0) {
                make(board.Slots[slot].DevPath, board.PartTable[entry]);
            }
        }
    }

    static inline unsigned pauses = 0;

  private:
    const BOARD_LAYOUT_S* saved_ = nullptr;
};
