// Where the customisation archive's items and the generated information files lie.
#pragma once

// The archive unpacks into /tmp; its items live in the top-level directory "oem".
inline constexpr const char* OEM_UNPACK_DIR = "/tmp";
inline constexpr const char* OEM_DIR = "/tmp/oem";
inline constexpr const char* OEM_TOP_NAME = "oem";

inline constexpr const char* OEM_MANUINFO = "/tmp/oem/manuinfo.txt";
inline constexpr const char* OEM_MANUINFO_ADAPTED = "/tmp/oem/manuinfoTmp.txt";
inline constexpr const char* OEM_CFGINFO = "/tmp/oem/cfginfo.txt";
inline constexpr const char* OEM_LOGO_NAME = "bootlogo_non.gz";
// Where a package's own neutral boot logo is unpacked for the logo program.
inline constexpr const char* NEUTRAL_LOGO_PATH = "/tmp/bootlogo_non.gz";
inline constexpr const char* OEM_RES_NAME = "res.zip";
inline constexpr const char* OEM_RES_WRAPPED_NAME = "res_compress.tar.gz";

// The language settings' configuration file, generated and removed again.
inline constexpr const char* LANGUAGE_CFGINFO = "/tmp/cfginfo.txt";
