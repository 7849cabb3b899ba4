// The parsed command line of the update tool.
#pragma once

#include <cstddef>
#include <cstdint>

enum TransTypes : uint16_t {
    TRANS_TFTP = 0,
    TRANS_FTP = 1,
    TRANS_LOCAL = 3,
    TRANS_CLOUD = 5,
};

enum InfoKinds : uint16_t {
    INFO_INNERVERSION = 0,
    INFO_VERSION = 20,
    INFO_HELP = 30,
};

// UpdateType bits; the same positions index a board's UpdateMask.
enum UpdateTypes : uint16_t {
    UPDATE_TYPE_UIMAGE = 0x001,
    UPDATE_TYPE_PROGRAM = 0x002,
    UPDATE_TYPE_UBOOT = 0x004,
    UPDATE_TYPE_CONFIG = 0x008,
    UPDATE_TYPE_BOOTLOGO = 0x010,
    UPDATE_TYPE_ACTIVEX = 0x020,
    UPDATE_TYPE_UPDATE = 0x040,  // first-stage run: hand over to the package's own tool
    UPDATE_TYPE_OEM = 0x080,
    UPDATE_TYPE_SLAVE_UBOOT = 0x100,
    UPDATE_TYPE_SLAVE_KERNEL = 0x200,
    UPDATE_TYPE_SLAVE_PROGRAM = 0x400,
    UPDATE_TYPE_TVCONFIG = 0x800,
    UPDATE_TYPE_ALL = 0x0a3,
};

// Whether a run with `types` is a first-stage run, which hands its passes over to the
// package's own tool.
constexpr bool UPDATE_IsFirstStage(uint32_t types) {
    return (types & UPDATE_TYPE_UPDATE) != 0;
}

// The image types of `types`: everything but the first-stage bit.
constexpr uint32_t UPDATE_ImageTypes(uint32_t types) {
    return types & ~static_cast<uint32_t>(UPDATE_TYPE_UPDATE);
}

// Size of a path text (a package's name on the server or on the recorder, its directory,
// the request's RemotePath), the terminator included.
inline constexpr size_t UPDATE_PATH_SIZE = 512;

struct UpdateRequest {
    uint16_t UpdateType;
    uint16_t InfoKind;
    uint16_t TransType;
    uint16_t ForceFlag;
    uint16_t RebootFlag;
    uint16_t DebugFlag;
    uint16_t PathFlag;
    uint16_t CheckFlag;
    uint16_t FixFlag;
    uint16_t FixMode;
    char Remote[32];
    char User[32];
    char Password[32];
    char RemotePath[UPDATE_PATH_SIZE];
    char Url[256];
};

// Stands in for a password wherever one would reach the log or the console.
inline constexpr const char* PASSWORD_MASK = "******";

// The tool's own version, shown by the usage text.
inline constexpr const char* UPDATE_TOOL_VERSION = "v2.01";

// Build settings (see docs/building.md).
inline constexpr const char* DefaultFtpUser = DEFAULT_FTP_USER;
inline constexpr const char* DefaultFtpPassword = DEFAULT_FTP_PASSWORD;

// Size of the pass-through text and of a relaunch parameter text.
inline constexpr int UPDATE_PARA_SIZE = 512;
