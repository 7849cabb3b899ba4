// One simulated MTD device: an image file (PATH), its geometry (PATH.geom), the NAND
// page map (PATH.pages) and the counters (PATH.stat). It answers as the Linux MTD
// character device does (mtdchar over nandsim or mtdram), with the stricter rules that
// let tests catch a tool writing unerased flash. Every call returns -errno on failure.
#pragma once

#include <mtd/mtd-user.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flash_counters.h"
#include "flash_geometry.h"
#include "flash_image.h"

namespace flashmodel {

class Device {
  public:
    // Opens the device whose image is `path`; nullptr with -errno in *error.
    static std::unique_ptr<Device> open(const std::string& path, int* error);
    // Creates the device, or resets an existing one: all flash erased, counters zero.
    static int create(const std::string& path, const Geometry& geometry, std::string* error);
    // True when `path` has a geometry file, i.e. is a simulated MTD device.
    static bool exists(const std::string& path);
    // The image that holds a device's bytes: its own, or its chip's for a window.
    static std::string image_path(const std::string& path, const Geometry& geometry);

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device();

    const Geometry& geometry();
    // A descriptor that stays open as long as the device is.
    int fd() const { return image_.fd(); }

    // MEMGETINFO.
    void info(mtd_info_user* info);
    // read(2) at `offset`: clipped at the end of the device, 0 there.
    ssize_t read(uint64_t offset, void* buf, size_t len);
    // write(2) at `offset`: ENOSPC at or past the end, clipped before it; EINVAL for an
    // unaligned NAND write; EIO for a bad or failing block, and for programming unerased
    // flash (counted as refused). Units before the failing one stay programmed.
    ssize_t write(uint64_t offset, const void* buf, size_t len);
    // MEMERASE: EINVAL for a range past the end or not on block boundaries; EIO at the
    // first bad or failing block (the blocks before it are erased).
    int erase(uint64_t start, uint64_t len);
    // MEMGETBADBLOCK: 1 bad, 0 good.
    int block_is_bad(int64_t offset);
    // MEMUNLOCK: accepted on NOR; NAND answers the kernel's ENOTSUPP (524).
    int unlock(uint64_t start, uint64_t len);

    // Puts bytes into the flash as a factory would: no rules, no counters.
    int load(uint64_t offset, const void* buf, size_t len);
    int counters(Counters* out);
    // Replaces the armed faults and restarts their counts.
    int set_faults(const Faults& faults);

  private:
    struct Stop;

    explicit Device(std::string path);
    static int open_storage(const std::string& path, const Geometry& geometry, ImageFile* image,
                            PageMap* pages);
    int read_geometry();
    int reload_geometry_if_changed();
    int find_write_stop(uint64_t offset, const unsigned char* data, size_t len,
                        const CounterRecord& record, Stop* stop);
    // The bytes to store: `data`, or a copy in *copy with the armed write flips applied.
    const unsigned char* apply_write_flips(uint64_t offset, const unsigned char* data, size_t len,
                                           CounterRecord* record, std::vector<unsigned char>* copy);
    int erase_block(uint32_t block);
    [[noreturn]] void power_cut(const CounterRecord& record, const char* what);

    std::string path_;
    Geometry geometry_;
    uint64_t generation_ = 0;
    bool loaded_ = false;
    ImageFile image_;
    PageMap pages_;
    CounterFile counters_;
};

// The kernel's "operation not supported" of MTD drivers; not in the user headers.
inline constexpr int ENOTSUPP_KERNEL = 524;

// Inside a simulated recorder, a power cut leaves "DEVICE after write|erase N" lines in
// POWERCUT_MARK_DIR/powercut, so that the recorder can report why its command ended.
inline constexpr const char* POWERCUT_MARK_DIR = "/.sim";
// With this file in POWERCUT_MARK_DIR a power cut stops the whole recorder (its init
// ends the run with the power-cut status), not only the process that caused it.
inline constexpr const char* POWERCUT_STOPS_RECORDER = "powercut-stops-recorder";

}  // namespace flashmodel
