// Shared pieces of the simulator's tests: they run inside a throw-away simulated
// recorder (sim/recorder unit) and work in a scratch directory under its /tmp.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/test_files.h"
#include "flash_device.h"

namespace sim_test_support {

inline constexpr uint32_t PAGE = 2048;
// Left by a test that programs unerased flash on purpose (sim/recorder unit checks).
inline constexpr const char* VIOLATIONS_EXPECTED = "/.sim/violations-expected";
inline constexpr uint32_t BLOCK = 128 * 1024;

flashmodel::Geometry Nand(uint32_t blocks, std::vector<uint32_t> bad = {});
flashmodel::Geometry Nor(uint32_t blocks, uint32_t erasesize = 64 * 1024);

using ProgramResult = testcommon::ProgramRun;
// A simulated recorder program of this build.
std::string SimTool(const std::string& name);

// Skips unless inside a simulated recorder, and gives each test a fresh scratch directory.
class RecorderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // This test writes unerased flash on purpose: the checks after it let that pass.
    void ExpectViolations();
    // Creates (or resets) a model device at dir/name.
    std::string MakeDevice(const std::string& name, const flashmodel::Geometry& geometry);
    std::unique_ptr<flashmodel::Device> OpenDevice(const std::string& path);

    std::string dir;
};

}  // namespace sim_test_support
