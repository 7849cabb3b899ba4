/*
 * Decides whether the boot environment needs rewriting, and passes a slave layout request on to
 * the slave boot command fix-up. The decision itself works on texts alone;
 * update_nvram_NeedUpdateEnv feeds it from the board probes and the recorded versions, so those
 * versions must be filled in before it runs. The decision writes nothing to the environment.
 */
#include "bootenv/env_update.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "bootenv/env_generation.h"
#include "bootenv/slave_fixup.h"
#include "shared/recorded_versions.h"
#include "support/board_probes.h"
#include "support/log.h"

namespace {

constexpr size_t kProbeSize = 128;  // what the identity probes fill
// The length of both kFamilies entries; a longer entry would be compared only by its first 15
// characters.
constexpr size_t kFamilyPrefixLen = 15;
constexpr const char* kFamilies[] = {"KXLPV720R005B16", "WTQDV640R009B28"};
constexpr const char* kExcludedBoards[] = {"ZPH-C710-T08@32-K", "ZPH-C710-T08@64-K"};
// Boot loaders from this revision on already read the small environment block.
constexpr const char* kUbootRevSmallEnv = "58";

bool InFamily(const char* innerVersion) {
    for (const char* prefix : kFamilies) {
        if (std::strncmp(innerVersion, prefix, kFamilyPrefixLen) == 0) {
            return true;
        }
    }
    return false;
}

bool Excluded(const char* boardType) {
    for (const char* board : kExcludedBoards) {
        if (std::strcmp(boardType, board) == 0) {
            return true;
        }
    }
    return false;
}

// Characters 2-3 of the revision, compared as bytes; a shorter text compares lower.
bool UbootBelowSmallEnv(const char* ubootRev) {
    const size_t len = strnlen(ubootRev, 4);
    const std::string_view group =
        len <= 2 ? std::string_view() : std::string_view(ubootRev + 2, len - 2);
    // The text "Unknown" gives "kn", which sorts above "58", so an unreadable revision asks for no
    // rewrite.
    return group < kUbootRevSmallEnv;
}

}  // namespace

int update_nvram_DecideUpdateEnv(const char* innerVersion, const char* boardType,
                                 const char* imagePubVersion, const char* ubootRev) {
    if (!InFamily(innerVersion) || Excluded(boardType)) {
        return 0;
    }
    // A package of the large-block generation asks for the rewrite whatever boot loader is
    // installed; the revision matters only for the small-block one.
    if (!update_nvram_IsSmallEnvGeneration(imagePubVersion)) {
        UPDATE_LOG("Image need to update env\n");
        return 1;
    }
    if (UbootBelowSmallEnv(ubootRev)) {
        UPDATE_LOG("Local need to update env\n");
        return 1;
    }
    return 0;
}

int update_nvram_NeedUpdateEnv() {
    char ubootRev[kProbeSize] = {};
    char boardType[kProbeSize] = "Unknown";
    // Unreadable probes answer "Unknown", which is compared like any other text.
    UPDATE_GetUbootRev(ubootRev);
    UPDATE_GetBoardType(boardType);
    return update_nvram_DecideUpdateEnv(LocalInnerVersion, boardType, ImagePubVersion, ubootRev);
}

int update_nvram_UpdateEnv(int mode) {
    // Only the low byte reaches the fix-up, so 256 counts as layout 0.
    const int ret = update_nvram_FixupSlaveCmdEnv4Hi3536(static_cast<uint8_t>(mode & 0xff));
    if (ret == 0) {
        UPDATE_LOG("\nsuccess to update env\n");
    } else {
        UPDATE_LOG("\nFailed to update main env\n");
    }
    return ret;
}
