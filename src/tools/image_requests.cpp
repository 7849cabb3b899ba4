#include "tools/image_requests.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "shared/package_format.h"
#include "tools/board_roles.h"

namespace {

// Attributes may come in either order, and a repeated one replaces the earlier value. An empty
// "name=" still sets the name, to an empty string.
bool ParseAttributes(const std::vector<std::string>& attrs, const std::string& origin,
                     ImagePlan* image, std::string* error) {
    for (const std::string& attr : attrs) {
        if (attr.rfind("flash=", 0) == 0) {
            if (!ParseU32(attr.substr(6), &image->FlashOffset)) {
                *error = "bad flash offset '" + attr.substr(6) + "' for " + origin;
                return false;
            }
        } else if (attr.rfind("name=", 0) == 0) {
            image->Name = attr.substr(5);
        } else {
            *error = "unknown image attribute '" + attr + "' for " + origin;
            return false;
        }
    }
    return true;
}

bool PositionOf(const ImageRequest& request, uint32_t key, uint32_t* position, std::string* error) {
    if (!request.Key.empty() && request.Key[0] >= '0' && request.Key[0] <= '9') {
        if (!ParseU32(request.Key, position)) {
            *error = "bad image position '" + request.Key + "'";
            return false;
        }
        if (*position >= PACKAGE_MAX_SUB_IMAGES) {
            *error = "image position " + request.Key + " is beyond the " +
                     std::to_string(PACKAGE_MAX_SUB_IMAGES) + " positions (0 to " +
                     std::to_string(PACKAGE_MAX_SUB_IMAGES - 1) + ") a package can hold";
            return false;
        }
        return true;
    }
    if (const IMAGE_ROLE_S* beyond = RoleBeyondPackage(request.Key)) {
        *error = "board key " + std::to_string(key) + " has no " + beyond->PackageTitle +
                 " position in a package";
        return false;
    }
    const std::optional<PlacedRole> role = FindRole(request.Key);
    if (!role) {
        *error = "no image role '" + request.Key + "' on board key " + std::to_string(key) +
                 " (its roles: " + RoleWords() + "; or a table position 0 to " +
                 std::to_string(PACKAGE_MAX_SUB_IMAGES - 1) + ")";
        return false;
    }
    *position = role->Position;
    return true;
}

}  // namespace

// Base 0 takes decimal, hex with 0x and octal with a leading 0: "010" is 8. `out` is left alone on
// failure.
bool ParseU32(const std::string& text, uint32_t* out) {
    // strtoull would accept a leading sign and wrap a negative number instead of failing.
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    // strtoull sets errno on overflow but does not clear it, so an old error would spoil a good
    // number.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // The whole text must be used up, so "12k" fails; 4294967296 is one too large.
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) {
        return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

bool RequestImage(const std::string& key, const std::string& file,
                  const std::vector<std::string>& attrs, const std::string& origin,
                  PackagePlan* plan, std::string* error) {
    if (file.empty()) {
        *error = "image " + key + " has no file";
        return false;
    }
    // Starts with no name and flash offset 0, which stay unless an attribute sets them.
    ImageRequest request{key, origin, ImagePlan{file, std::nullopt, 0}};
    if (!ParseAttributes(attrs, origin, &request.Image, error)) {
        return false;
    }
    plan->Requested.push_back(std::move(request));
    return true;
}

// "uImage=a.bin,flash=0x100" becomes key "uImage", file "a.bin" and one attribute. Commas always
// separate, so the file name cannot hold one, but it may hold '=' because only the first is the
// divider.
bool RequestImageOption(const std::string& arg, PackagePlan* plan, std::string* error) {
    std::vector<std::string> parts;
    std::stringstream in(arg);
    for (std::string part; std::getline(in, part, ',');) {
        parts.push_back(part);
    }
    const size_t eq = parts.empty() ? std::string::npos : parts[0].find('=');
    if (eq == std::string::npos) {
        *error = "--image wants ROLE=FILE or POS=FILE, not '" + arg + "'";
        return false;
    }
    const std::string key = parts[0].substr(0, eq);
    return RequestImage(key, parts[0].substr(eq + 1),
                        std::vector<std::string>(parts.begin() + 1, parts.end()), "--image " + key,
                        plan, error);
}

// On failure the images placed before the bad request remain in the map, so the plan should not be
// used then.
bool PlaceImages(PackagePlan* plan, std::string* error) {
    if (!SelectBoard(plan->BoardKey)) {
        *error =
            "board key " + std::to_string(plan->BoardKey) + " has no layout in this build's tables";
        return false;
    }
    std::map<uint32_t, std::string> given;  // position -> the key that took it
    for (const ImageRequest& request : plan->Requested) {
        uint32_t position = 0;
        if (!PositionOf(request, plan->BoardKey, &position, error)) {
            return false;
        }
        // Compares resolved positions, not keys, so a role word and the number of its position are
        // caught as a pair. The failed emplace returns the first entry, whose key goes into the
        // message.
        const auto [taken, fresh] = given.emplace(position, request.Key);
        if (!fresh) {
            *error = "image position " + std::to_string(position) + " is given twice (" +
                     taken->second + " and " + request.Key + ")";
            return false;
        }
        plan->Images.emplace(position, request.Image);
    }
    return true;
}
