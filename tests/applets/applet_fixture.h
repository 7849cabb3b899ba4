// Runs the tool's MTD applets as child processes (each failure ends the process) on
// flash-model devices in a scratch directory of the recorder.
#pragma once

#include <string>
#include <vector>

#include "sim/sim_test_support.h"

class AppletTest : public sim_test_support::RecorderTest {
  protected:
    // `update APPLET ARGS...` of this build.
    sim_test_support::ProgramResult Applet(const std::vector<std::string>& args) {
        return testcommon::RunProgram(std::string(BUILD_DIR) + "/bin/update", args);
    }

    // A device that holds factory data everywhere, so that an erase shows.
    std::string FilledDevice(const std::string& name, const flashmodel::Geometry& geometry) {
        std::string path = MakeDevice(name, geometry);
        std::vector<unsigned char> data = testcommon::FlashPattern(geometry.size, 9);
        OpenDevice(path)->load(0, data.data(), data.size());
        return path;
    }

    std::vector<unsigned char> Contents(const std::string& path) {
        auto device = OpenDevice(path);
        std::vector<unsigned char> bytes(device->geometry().size);
        device->read(0, bytes.data(), bytes.size());
        return bytes;
    }

    flashmodel::Counters Counters(const std::string& path) {
        flashmodel::Counters c{};
        OpenDevice(path)->counters(&c);
        return c;
    }

    std::string File(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::string path = dir + "/" + name;
        testcommon::WriteFile(path, bytes);
        return path;
    }
};
