// Update packages for scenario tests, made with mkpackage from position-dependent images.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// `size` bytes, each a function of its offset (and of `seed`), so that any slip of an
// offset shows in a byte-for-byte comparison.
std::string PositionBytes(size_t size, unsigned seed = 0);

struct PackageSpec {
    std::string inner = "KXLPV720R006";
    std::string pub = "B1022P16L03C00107";  // newer than a fresh recorder's
    std::vector<std::string> boards = {"HI3536_NVR"};
    size_t kernelSize = 300000;
    size_t programSize = 500000;
    std::vector<std::string> extra;  // further mkpackage options
};

// mkpackage's command line for a package at `path` with the head of PackageSpec's
// defaults (newer than a fresh recorder's, for its board type); the images follow.
std::vector<std::string> NewerPackageCommand(const std::string& path);

// Writes the package to `path` (its directory must exist); throws when mkpackage fails.
void MakePackage(const std::string& path, const PackageSpec& spec = {});
