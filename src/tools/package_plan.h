// What mkpackage is asked to build, as gathered from its options and manifests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "flash/layout.h"

struct ImagePlan {
    std::string Path;
    std::optional<std::string> Name;  // default: the file's base name
    uint32_t FlashOffset = 0;
};

// An image as the command line or a manifest gave it, before the board places it.
struct ImageRequest {
    std::string Key;     // a table position or a role word
    std::string Origin;  // where it was given, for messages
    ImagePlan Image;
};

enum class CrcAnnounce {
    Unsigned,  // the computed checksum as 0..4294967295
    Signed,    // the computed checksum as a signed 32-bit number
    Literal,   // AnnounceText as given
    Omitted,   // a head of three fields
};

struct PackagePlan {
    std::string Output;
    std::optional<std::string> Inner;
    std::string Field1;
    std::optional<std::string> Pub;
    std::vector<std::string> Boards;
    std::optional<std::string> RawHead;    // the whole head text; no checksum added
    std::optional<std::string> RawCompat;  // the whole compatibility list text
    std::vector<ImageRequest> Requested;   // in the order given
    std::map<uint32_t, ImagePlan> Images;  // by table position, once placed
    std::optional<uint32_t> Count;         // SubImageCount to write instead of max + 1
    CrcAnnounce Announce = CrcAnnounce::Unsigned;
    std::string AnnounceText;
    uint32_t BoardKey = BOARD_LAYOUT_KEY_VALUE;  // whose layout places and checks images
    bool Strict = false;                         // a warning about the board refuses
    bool AllowOversize = false;                  // an image larger than its partition passes
    std::optional<std::string> SignKey;          // Ed25519 private key PEM: append a signature
};
