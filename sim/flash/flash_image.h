// The stored bytes of a simulated device. The image holds every flash byte complemented
// (image byte = flash byte XOR 0xFF), so that a new sparse file, and a hole punched into
// one, read back as erased flash (0xFF) and cost no disk space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "positional_io.h"

namespace flashmodel {

// Each call returns 0 or -errno.
class ImageFile {
  public:
    ImageFile() = default;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // A window (a partition) sees `size` bytes of its chip's image from `base`.
    int open(const std::string& path);
    int open_window(const std::string& chip_path, uint64_t base);
    // Makes the whole image (or window) erased flash of `size` bytes.
    int reset(uint64_t size);
    int fd() const { return fd_.get(); }

    // True flash bytes; whatever lies past the end of the file reads as erased.
    int read(uint64_t offset, void* buf, size_t len) const;
    // Stores true flash bytes as given.
    int store(uint64_t offset, const void* buf, size_t len);
    // Makes the range erased flash.
    int erase(uint64_t offset, uint64_t len);

  private:
    ScopedFd fd_;
    uint64_t base_ = 0;
    bool window_ = false;
};

// Which NAND pages were programmed since their block was erased: one byte per page in
// PATH.pages (0 erased, 1 programmed), sparse like the image.
class PageMap {
  public:
    PageMap() = default;
    PageMap(const PageMap&) = delete;
    PageMap& operator=(const PageMap&) = delete;

    int open(const std::string& path, uint64_t pages);
    // A window's `pages` pages of its chip's map from `first_page`.
    int open_window(const std::string& chip_path, uint64_t pages, uint64_t first_page);
    int reset(uint64_t pages);

    // The first programmed page in [first, first + count), or first + count when none.
    int first_programmed(uint64_t first, uint64_t count, uint64_t* found) const;
    int mark(uint64_t first, uint64_t count, bool programmed);

  private:
    ScopedFd fd_;
    uint64_t first_page_ = 0;
    bool window_ = false;
};

std::string pages_path(const std::string& image_path);

}  // namespace flashmodel
