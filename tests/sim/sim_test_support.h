// Shared pieces of the simulator's tests: they run inside a throw-away simulated
// recorder (sim/recorder unit) and work in a scratch directory under its /tmp.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "flash_device.h"

namespace simtest {

inline constexpr uint32_t PAGE = 2048;
// Left by a test that programs unerased flash on purpose (sim/recorder unit checks).
inline constexpr const char* VIOLATIONS_EXPECTED = "/.sim/violations-expected";
inline constexpr uint32_t BLOCK = 128 * 1024;

flashmodel::Geometry nand(uint32_t blocks, std::vector<uint32_t> bad = {});
flashmodel::Geometry nor(uint32_t blocks, uint32_t erasesize = 64 * 1024);

// A bytes pattern that differs from page to page.
std::vector<unsigned char> pattern(size_t len, unsigned seed = 1);

std::vector<unsigned char> read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
void write_file(const std::string& path, const std::vector<unsigned char>& bytes);

using ProgramResult = testcommon::ProgramRun;
// Runs `program` with `args` and waits for it.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args);
// A simulated recorder program of this build.
std::string sim_tool(const std::string& name);

// Skips unless inside a simulated recorder, and gives each test a fresh scratch directory.
class RecorderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // This test writes unerased flash on purpose: the checks after it let that pass.
    void expect_violations();
    // Creates (or resets) a model device at dir/name.
    std::string make_device(const std::string& name, const flashmodel::Geometry& geometry);
    std::unique_ptr<flashmodel::Device> open_device(const std::string& path);

    std::string dir;
};

}  // namespace simtest
