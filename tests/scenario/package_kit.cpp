/*
 * Builds the update packages that the scenarios serve or read in place, by means of mkpackage from
 * the build directory. The images are filled by PositionBytes, so a test can recompute the
 * expected contents from a size and a seed instead of keeping a copy. MakePackage runs the tool
 * itself and throws on failure, while NewerPackageCommand only returns a command line, without
 * images, for its caller to run.
 */
#include "scenario/package_kit.h"
#include "common/test_files.h"

#include <filesystem>
#include <stdexcept>

#include "scenario/recorder_fixture.h"

// The shifted terms keep the pattern from repeating every 256 bytes: with seed 3, byte 0 is 3 and
// byte 256 is 0 + 7 + 3 = 10.
std::string PositionBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + (i >> 8) * 7 + (i >> 16) + seed) & 0xff);
    }
    return bytes;
}

std::vector<std::string> NewerPackageCommand(const std::string& path) {
    const PackageSpec head;
    return {std::string(BUILD_DIR) + "/bin/mkpackage",
            "-o",
            path,
            "--inner",
            head.inner,
            "--pub",
            head.pub,
            "--board",
            head.boards.front()};
}

void MakePackage(const std::string& path, const PackageSpec& spec) {
    // Made in a directory of its own: the target's path may hold any character.
    char tmpl[] = "/dev/shm/scenario-pkg-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    const std::string work = tmpl;
    const std::string kernel = work + "/kernel";
    const std::string program = work + "/program";
    const std::string made = work + "/Program.bin";
    testcommon::WriteFile(kernel, PositionBytes(spec.kernelSize, 3));
    testcommon::WriteFile(program, PositionBytes(spec.programSize, 4));
    std::vector<std::string> argv = {std::string(BUILD_DIR) + "/bin/mkpackage",
                                     "-o",
                                     made,
                                     "--inner",
                                     spec.inner,
                                     "--pub",
                                     spec.pub,
                                     "--image",
                                     "3=" + kernel,
                                     "--image",
                                     "4=" + program};
    for (const std::string& board : spec.boards) {
        argv.insert(argv.end(), {"--board", board});
    }
    argv.insert(argv.end(), spec.extra.begin(), spec.extra.end());
    RunResult result = testcommon::RunProgram(argv);
    std::error_code error;
    if (result.status == 0) {
        // With an error_code the copy does not throw, so the work directory is removed before a
        // failure is reported. Overwriting lets a test replace a package that is already being
        // served.
        std::filesystem::copy_file(made, path, std::filesystem::copy_options::overwrite_existing,
                                   error);
    }
    std::filesystem::remove_all(work);
    if (result.status != 0 || error) {
        throw std::runtime_error("mkpackage failed: " + result.err + error.message());
    }
}
