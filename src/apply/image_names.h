// The image name of each update type, by bit number of UpdateType: what a pass is
// called in the log and in the name of the package's second link.
#pragma once

inline constexpr int IMAGE_NAME_COUNT = 12;

inline constexpr const char* ImageNames[IMAGE_NAME_COUNT] = {
    "uImage.bin",     "Program.bin",     "Uboot.bin",        "Config.bin",
    "Bootlog.bin",    "Activex.bin",     "Update.bin",       "Oem.bin",
    "SlaveUboot.bin", "SlaveKernel.bin", "SlaveProgram.bin", "TvConfig.bin",
};

// The name of the full-update pass.
inline constexpr const char* ALL_PASS_NAME = "All.bin";
