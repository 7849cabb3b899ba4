// A pass written by this tool itself: preparation, the partition writes, the slave chip.
#include "apply/direct_route.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apply/package_positions.h"
#include "apply/write_steps.h"
#include "bootenv/env_update.h"
#include "flash/flash_prep.h"
#include "package/unpack.h"
#include "personalisation/custom_package.h"
#include "personalisation/language.h"
#include "personalisation/oem_paths.h"
#include "shared/update_request.h"
#include "support/device_tools.h"
#include "support/log.h"
#include "support/own_files.h"
#include "support/runner.h"
#include "version/upgrade_decision.h"

namespace {

constexpr const char* kInstalledTool = "/tmp/update";
constexpr const char* kCustomArchive = "/tmp/custom.zip";
constexpr size_t kExePathChars = 64;
// The types whose partitions may carry a JFFS2 file system.
constexpr uint32_t kJffs2Types = 0x03f;
// Slave memory layout of the releases that need the slave boot loader fix-up.
constexpr int kSlaveLayoutUp = 1;

// The partition writer and the MTD applets run /tmp/busybox as root: it must be this
// tool, and root's own. Another account's file or link under the name is replaced.
int LinkTool() {
    if (UPDATE_IsOwnTarget(PATH_PACKAGE_TOOL) && ::access(PATH_PACKAGE_TOOL, X_OK) == 0) {
        return 0;
    }
    std::string cmd;
    int ret;
    if (UPDATE_IsOwnTarget(kInstalledTool) && ::access(kInstalledTool, R_OK | X_OK) == 0) {
        cmd = std::string("ln -s ") + kInstalledTool + " " + PATH_PACKAGE_TOOL;
        ret = (::unlink(PATH_PACKAGE_TOOL) == 0 || errno == ENOENT) &&
                      ::symlink(kInstalledTool, PATH_PACKAGE_TOOL) == 0
                  ? 0
                  : -1;
    } else {
        char exe[kExePathChars + 1] = {};
        ssize_t n = ::readlink(PROC_SELF_EXE, exe, sizeof exe);
        if (n < 0 || static_cast<size_t>(n) >= sizeof exe) {
            UPDATE_LOG("read update link failed, error: %s\n",
                       std::strerror(n < 0 ? errno : ENAMETOOLONG));
            return -1;
        }
        cmd = "cp -f " + UPDATE_ShellQuote(exe) + " " + PATH_PACKAGE_TOOL;
        ret = UPDATE_CopyToOwnFile(exe, PATH_PACKAGE_TOOL, 0755);
    }
    // The link or copy is made here, not by "ln" or "cp", which would follow a name
    // planted in the meantime; the message still names what was meant.
    if (ret != 0) {
        UPDATE_LOG("exec cmd %s failed\n", cmd.c_str());
    }
    return ret;
}

// The status of a command run through the C library's shell call: its exit code, or -1
// when it did not exit normally. The raw wait status could read as 0 in an exit code.
int ShellStatus(const char* cmd) {
    int status = std::system(cmd);
    if (status == -1 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The package's neutral boot logo. A package without one leaves the device's logo
// alone: an empty file written in its place would blank it.
int WriteNeutralLogo(const UPDATE_PASS_S* pass) {
    const SUB_IMAGE_S& logoImage = UPDATE_NeutralLogoImage(pass->pstFileStruct);
    if (logoImage.FileLength == 0) {
        return 0;
    }
    const char* logo = NEUTRAL_LOGO_PATH;
    int ret = UPDATE_UnpackFile(pass->pszBinFile, logoImage.FileOffset, logoImage.FileLength, logo);
    if (ret != 0) {
        UPDATE_LOG_FILE("update unpack custom file failed.\n");
        return ret;
    }
    char cmd[128];
    std::snprintf(cmd, sizeof cmd, "flash_tool w %s", logo);
    ret = ShellStatus(cmd);
    if (ret != 0) {
        UPDATE_LOG_FILE("UPDATE_LoadLogoFile %s failed.\n", OEM_LOGO_NAME);
    }
    return ret;
}

int InstallCustomisation(const UPDATE_PASS_S* pass, const SUB_IMAGE_S& custom) {
    int ret = WriteNeutralLogo(pass);
    if (ret != 0) {
        return ret;
    }
    UPDATE_LOG_FILE("update custom file.\n");
    ret = UPDATE_UnpackFile(pass->pszBinFile, custom.FileOffset, custom.FileLength, kCustomArchive);
    if (ret != 0) {
        UPDATE_LOG_FILE("update unpack custom file failed.\n");
        return ret;
    }
    UPDATE_LOG_FILE("update UPDATE_LoadCustom.\n");
    if (UPDATE_LoadCustom(kCustomArchive) != 0) {
        // The images matter more than the customer's extras: the pass goes on.
        UPDATE_LOG_FILE("load custom failed.\n");
    }
    return 0;
}

int Prepare(const UPDATE_PASS_S* pass) {
    UPDATE_ConfigLanguage();
    int ret = LinkTool();
    if (ret != 0) {
        return ret;
    }
    const SUB_IMAGE_S& custom = UPDATE_CustomImage(pass->pstFileStruct);
    UPDATE_LOG_FILE("customization length: %d.\n", static_cast<int>(custom.FileLength));
    if (custom.FileLength != 0 && (pass->Types & UPDATE_TYPE_UBOOT) == 0) {
        ret = InstallCustomisation(pass, custom);
        if (ret != 0) {
            return ret;
        }
    }
    if ((pass->Types & kJffs2Types) != 0) {
        UPDATE_KillJffs2Gc();
    }
    return 0;
}

}  // namespace

int UPDATE_WriteDirect(UPDATE_PASS_S* pass) {
    int ret = Prepare(pass);
    if (ret != 0) {
        return ret;
    }
    ret = UPDATE_RunWriteSteps(pass);
    if (ret != 0) {
        return ret;
    }
    if (UPDATE_NeedSlaveUbootUp() == 1) {
        pass->Types |= UPDATE_TYPE_SLAVE_UBOOT;
        ret = update_nvram_UpdateEnv(kSlaveLayoutUp);
        if (ret != 0) {
            return ret;
        }
    }
    return UPDATE_UpdateSlave(pass);
}
