// Runs the tool's MTD applets as child processes (each failure ends the process) on
// flash-model devices in a scratch directory of the recorder.
#pragma once

#include <string>
#include <vector>

#include "sim/sim_test_support.h"

class AppletTest : public simtest::RecorderTest {
  protected:
    // `update APPLET ARGS...` of this build.
    simtest::ProgramResult Applet(const std::vector<std::string>& args) {
        return simtest::run_program(std::string(BUILD_DIR) + "/bin/update", args);
    }

    // A device that holds factory data everywhere, so that an erase shows.
    std::string FilledDevice(const std::string& name, const flashmodel::Geometry& geometry) {
        std::string path = make_device(name, geometry);
        std::vector<unsigned char> data = simtest::pattern(geometry.size, 9);
        open_device(path)->load(0, data.data(), data.size());
        return path;
    }

    std::vector<unsigned char> Contents(const std::string& path) {
        auto device = open_device(path);
        std::vector<unsigned char> bytes(device->geometry().size);
        device->read(0, bytes.data(), bytes.size());
        return bytes;
    }

    flashmodel::Counters Counters(const std::string& path) {
        flashmodel::Counters c{};
        open_device(path)->counters(&c);
        return c;
    }

    std::string File(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::string path = dir + "/" + name;
        simtest::write_file(path, bytes);
        return path;
    }
};
