#include "tools/board_check.h"

#include <sys/stat.h>

#include "apply/package_positions.h"
#include "apply/pass_targets.h"
#include "tools/board_roles.h"

namespace {

std::string WordOf(const std::vector<PlacedRole>& roles, int slot) {
    for (const PlacedRole& role : roles) {
        if (role.Slot == slot) {
            return role.Role->PackageWord;
        }
    }
    return "?";
}

// An image's size, or -1 when it cannot be read (the writer says so later).
long long SizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

bool Fits(const PackagePlan& plan, const PlacedRole& role, std::string* error) {
    const auto image = plan.Images.find(role.Position);
    if (image == plan.Images.end() || role.PartSize == 0 || plan.AllowOversize) {
        return true;
    }
    const long long size = SizeOf(image->second.Path);
    if (size < 0 || static_cast<unsigned long long>(size) <= role.PartSize) {
        return true;
    }
    *error = std::string(role.Role->PackageTitle) + " image " + image->second.Path + " (position " +
             std::to_string(role.Position) + ") is " + std::to_string(size) +
             " bytes, larger than the " + std::to_string(role.PartSize) + " bytes of partition " +
             role.PartName + " (" + role.Device + ") on board key " + std::to_string(plan.BoardKey);
    return false;
}

void WarnMissing(const PackagePlan& plan, const PlacedRole& role, const std::string& why,
                 std::vector<std::string>* warnings) {
    if (plan.Images.count(role.Position) != 0) {
        return;
    }
    // One warning per missing image, with the first update that needs it.
    const std::string what = "no " + std::string(role.Role->PackageTitle) + " image (" +
                             role.Role->PackageWord + ", position " +
                             std::to_string(role.Position) + ")";
    for (const std::string& seen : *warnings) {
        if (seen.rfind(what, 0) == 0) {
            return;
        }
    }
    warnings->push_back(what + ", but " + why + " writes " + role.Device + " (" + role.PartName +
                        ")");
}

// An update of one main-chip image writes the slave's counterpart in the same pass.
void WarnSlaveCounterparts(const PackagePlan& plan, const std::vector<PlacedRole>& roles,
                           std::vector<std::string>* warnings) {
    // All type bits set asks for the steps of every kind of update; asking again with one step's
    // own types gives what is written along with it.
    for (const PASS_TARGET_S& step : UPDATE_PassTargets(UINT32_MAX)) {
        if (step.SlaveChip) {
            continue;
        }
        const std::string why = "a \"" + WordOf(roles, step.Slot) + "\" update";
        for (const PASS_TARGET_S& written : UPDATE_PassTargets(step.Types)) {
            for (const PlacedRole& role : roles) {
                // Warns only if the package carries the main-chip image, and not about that image
                // itself.
                if (role.Slot == written.Slot && written.Slot != step.Slot &&
                    plan.Images.count(UPDATE_SlotPosition(step.Slot)) != 0) {
                    WarnMissing(plan, role, why, warnings);
                }
            }
        }
    }
}

}  // namespace

bool CheckAgainstBoard(const PackagePlan& plan, std::vector<std::string>* warnings,
                       std::string* error) {
    const std::vector<PlacedRole> roles = BoardRoles();
    for (const PlacedRole& role : roles) {
        if (!Fits(plan, role, error)) {
            return false;
        }
    }
    // Runs before the slave check, so an image missing for both is reported with the "all" update
    // as its reason.
    for (const PlacedRole& role : FullUpdateRoles()) {
        WarnMissing(plan, role, "an \"all\" update", warnings);
    }
    WarnSlaveCounterparts(plan, roles, warnings);
    return true;
}
