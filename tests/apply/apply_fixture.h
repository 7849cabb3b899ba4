// The package application runs in-process in a fresh recorder: packages are made with
// mkpackage in the scratch directory, and the flash model shows what was written.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "flash/writer_fixture.h"
#include "package/subimage_table.h"
#include "shared/update_pass.h"
#include "shared/update_request.h"

class ApplyTest : public WriterTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a package of pattern `images` (table position to size) and of given image
    // `files` (position to path) with further mkpackage options at `path` (the scratch
    // directory's Program.bin by default), and reads its table. The package's path.
    std::string MakePackage(const std::map<int, size_t>& images,
                            const std::vector<std::string>& extra = {},
                            const std::string& path = "",
                            const std::map<int, std::string>& files = {});
    // Runs the package application for a request of `types`.
    int Apply(uint16_t types, uint16_t force = 0);
    // The bytes of image `position` of the package.
    std::vector<unsigned char> ImageBytes(int position) const;
    // The flash of `device` starts with image `position`.
    void ExpectWritten(const std::string& device, int position) const;
    // The first bytes of every recorder device: what a run must not change.
    static std::vector<uint64_t> AllDevices() { return Devices(""); }

    std::string package;
    SubImageTablePtr table;
    UpdateRequest request{};
    uint32_t crcNum = 0;
};
