// Test helpers for the recorder's pseudo-files and version files: rewrite them for one
// test and put them back afterwards, so cases sharing one recorder do not leak.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/test_files.h"

namespace recorder_files {

// These tests rewrite /proc and / files: only ever inside the simulated recorder.
inline bool InsideRecorder() {
    return access("/.sim", F_OK) == 0;
}

inline std::optional<std::string> Read(const std::string& path) {
    if (access(path.c_str(), R_OK) != 0) {
        return std::nullopt;
    }
    return testcommon::ReadFile(path);
}

using testcommon::WriteFile;

// Remembers the files it is given and restores their contents (or absence) on exit.
class Saved {
  public:
    explicit Saved(std::vector<std::string> paths) {
        for (std::string& path : paths) {
            std::optional<std::string> text = Read(path);
            saved_.emplace_back(std::move(path), std::move(text));
        }
    }
    ~Saved() {
        for (const auto& [path, text] : saved_) {
            if (text) {
                WriteFile(path, *text);
            } else {
                std::remove(path.c_str());
            }
        }
    }
    Saved(const Saved&) = delete;
    Saved& operator=(const Saved&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Covers /proc with an empty file system for one test: every pseudo-file is then
// absent. (The recorder's pseudo-files are bind mounts and cannot be deleted.)
class ProcHidden {
  public:
    ProcHidden() {
        mounted_ = InsideRecorder() && mount("none", "/proc", "tmpfs", 0, "size=64k") == 0;
    }
    ~ProcHidden() {
        if (mounted_) {
            umount2("/proc", MNT_DETACH);
        }
    }
    bool Ok() const { return mounted_; }
    ProcHidden(const ProcHidden&) = delete;
    ProcHidden& operator=(const ProcHidden&) = delete;

  private:
    bool mounted_ = false;
};

}  // namespace recorder_files
