/*
 * Turns the command line and any manifest files into one PackagePlan. Both sources end in the same
 * two helpers, add_image for images and apply for the shared settings, so they follow the same
 * rules and give the same messages. Options take effect in the order given, and a manifest is read
 * at the point where its option stands. A repeated single setting replaces the earlier one, boards
 * add up, and a repeated image position is an error. On failure the error text is set and the plan
 * may already be partly filled.
 */
#include "package/tools/build_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "shared/package_format.h"

namespace {

bool parse_u32(const std::string& text, uint32_t* out) {
    // strtoull accepts a sign and negates the value, so "-18446744073709551615" would come out as
    // 1 and pass the range test.
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    // strtoull sets errno on overflow but does not reset it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    // Base 0 follows the C prefixes: "16" and "0x10" are both sixteen, while "010" is eight.
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    // end must have reached the NUL, which refuses "12k". The value is parsed wider than 32 bits
    // so that 0x100000000 is seen as too large and not cut to 0.
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) {
        return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

// The field counts as given even when the value is empty. The constant true lets apply return the
// call directly.
bool assign(std::optional<std::string>& field, const std::string& value) {
    field = value;
    return true;
}

// One image: its position, file and attributes (flash=OFFSET, name=NAME).
bool add_image(const std::string& pos, const std::string& file,
               const std::vector<std::string>& attrs, PackagePlan* plan, std::string* error) {
    uint32_t position = 0;
    if (!parse_u32(pos, &position)) {
        *error = "bad image position '" + pos + "'";
        return false;
    }
    // A package holds fourteen positions, so 13 is the last one accepted.
    if (position >= PACKAGE_MAX_SUB_IMAGES) {
        *error = "image position " + pos + " is beyond the " +
                 std::to_string(PACKAGE_MAX_SUB_IMAGES) + " positions (0 to " +
                 std::to_string(PACKAGE_MAX_SUB_IMAGES - 1) + ") a package can hold";
        return false;
    }
    if (file.empty()) {
        *error = "image position " + pos + " has no file";
        return false;
    }
    // emplace below would silently keep the first image, so a repeat is caught here. Positions are
    // compared as numbers: "3" and "0x3" are the same one.
    if (plan->Images.count(position) != 0) {
        *error = "image position " + pos + " is given twice";
        return false;
    }
    // The image is put together on the side and joins the plan after all its attributes have
    // parsed, so a bad attribute leaves Images as it was.
    ImagePlan image;
    image.Path = file;
    for (const std::string& attr : attrs) {
        // rfind with start 0 can match only at the beginning, which makes it a prefix test.
        // "flash=0x40000" leaves "0x40000", or 262144. If an attribute is repeated, the last one
        // counts.
        if (attr.rfind("flash=", 0) == 0) {
            if (!parse_u32(attr.substr(6), &image.FlashOffset)) {
                *error = "bad flash offset '" + attr.substr(6) + "' for position " + pos;
                return false;
            }
        } else if (attr.rfind("name=", 0) == 0) {
            image.Name = attr.substr(5);
        } else {
            *error = "unknown image attribute '" + attr + "' for position " + pos;
            return false;
        }
    }
    plan->Images.emplace(position, std::move(image));
    return true;
}

// --image POS=FILE[,flash=OFFSET][,name=NAME]
bool add_image_option(const std::string& arg, PackagePlan* plan, std::string* error) {
    std::vector<std::string> parts;
    std::stringstream in(arg);
    std::string part;
    // "2=root.img,flash=0x40000" splits into "2=root.img" and "flash=0x40000". The comma always
    // separates, so a file whose name contains one has to be given through a manifest.
    while (std::getline(in, part, ',')) {
        parts.push_back(part);
    }
    // An empty argument yields no parts at all, and parts[0] must not be touched then. The first
    // '=' is the divider, so the file name itself may contain more of them.
    const size_t eq = parts.empty() ? std::string::npos : parts[0].find('=');
    if (eq == std::string::npos) {
        *error = "--image wants POS=FILE, not '" + arg + "'";
        return false;
    }
    return add_image(parts[0].substr(0, eq), parts[0].substr(eq + 1),
                     std::vector<std::string>(parts.begin() + 1, parts.end()), plan, error);
}

// A setting shared by the command line and the manifest.
bool apply(const std::string& key, const std::string& value, PackagePlan* plan,
           std::string* error) {
    if (key == "inner") {
        return assign(plan->Inner, value);
    }
    if (key == "pub") {
        return assign(plan->Pub, value);
    }
    if (key == "field1") {
        plan->Field1 = value;
        return true;
    }
    if (key == "board") {
        // Boards are collected in the order given, where the other settings replace.
        plan->Boards.push_back(value);
        return true;
    }
    if (key == "head") {
        return assign(plan->RawHead, value);
    }
    if (key == "compat") {
        return assign(plan->RawCompat, value);
    }
    // This setting and the next two write the same Announce field, so the last one given decides.
    // AnnounceText stays set after a switch to another mode, and a reader must look at Announce
    // first.
    if (key == "announce-crc") {
        plan->Announce = CrcAnnounce::Literal;
        plan->AnnounceText = value;
        return true;
    }
    if (key == "signed-crc") {
        plan->Announce = CrcAnnounce::Signed;
        return true;
    }
    if (key == "no-crc") {
        plan->Announce = CrcAnnounce::Omitted;
        return true;
    }
    if (key == "count") {
        // Parsed into a local first, so a bad number leaves the plan's count untouched. It is not
        // compared with the images here, since more of them may still follow.
        uint32_t count = 0;
        if (!parse_u32(value, &count)) {
            *error = "bad count '" + value + "'";
            return false;
        }
        plan->Count = count;
        return true;
    }
    *error = "unknown setting '" + key + "'";
    return false;
}

// The slash is kept so that a file name can be appended directly: "cfg/pkg.txt" gives "cfg/", and
// "pkg.txt" gives an empty string, which leaves names relative to the working directory.
std::string dir_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool ReadManifest(const std::string& path, PackagePlan* plan, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read manifest " + path;
        return false;
    }
    const std::string base = dir_of(path);
    std::string line;
    // The number also advances on skipped lines, so the position in a message is the one an editor
    // shows.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // The carriage return is trimmed as well, so manifests with CRLF line ends read the same.
        const size_t first = line.find_first_not_of(" \t\r");
        // A '#' starts a comment only as the first visible character; further on it belongs to the
        // value.
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        const size_t last = line.find_last_not_of(" \t\r");
        line = line.substr(first, last - first + 1);
        // Only the first gap divides, so a value keeps its inner blanks: "field1  a b" gives the
        // key "field1" and the value "a b". Without a gap the whole line is the key and the value
        // is empty.
        const size_t gap = line.find_first_of(" \t");
        const std::string key = line.substr(0, gap);
        const size_t start = gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
        const std::string value = start == std::string::npos ? std::string() : line.substr(start);
        bool ok = false;
        if (key == "image") {
            std::vector<std::string> words;
            // Words are split at blanks here, not at commas as on the command line, so a file name
            // may hold commas but no blanks.
            std::stringstream ws(value);
            for (std::string w; ws >> w;) {
                words.push_back(w);
            }
            if (words.size() < 2) {
                *error = where + "image wants POS FILE [flash=OFFSET] [name=NAME]";
                return false;
            }
            // A relative image file is looked up beside the manifest, which makes the result
            // independent of the working directory. Reading a word never yields an empty one, so
            // its first character exists.
            const std::string file = words[1][0] == '/' ? words[1] : base + words[1];
            ok = add_image(words[0], file, std::vector<std::string>(words.begin() + 2, words.end()),
                           plan, error);
        } else {
            ok = apply(key, value, plan, error);
        }
        // The helpers know nothing of files and lines, so the place is put in front here, as in
        // "pkg.txt:3: bad count 'x'".
        if (!ok) {
            *error = where + *error;
            return false;
        }
    }
    return true;
}

OptionsResult ParseBuildOptions(int argc, char** argv, PackagePlan* plan, std::string* error) {
    enum {
        // Starting at 256 keeps these codes apart from every character getopt_long can return,
        // such as 'o', ':' and '?'.
        OPT_INNER = 256,
        OPT_PUB,
        OPT_FIELD1,
        OPT_BOARD,
        OPT_IMAGE,
        OPT_MANIFEST,
        OPT_ANNOUNCE,
        OPT_SIGNED,
        OPT_NOCRC,
        OPT_HEAD,
        OPT_COMPAT,
        OPT_COUNT,
        OPT_SIGN_KEY,
    };
    static const option kOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"inner", required_argument, nullptr, OPT_INNER},
        {"pub", required_argument, nullptr, OPT_PUB},
        {"field1", required_argument, nullptr, OPT_FIELD1},
        {"board", required_argument, nullptr, OPT_BOARD},
        {"image", required_argument, nullptr, OPT_IMAGE},
        {"manifest", required_argument, nullptr, OPT_MANIFEST},
        {"announce-crc", required_argument, nullptr, OPT_ANNOUNCE},
        {"signed-crc", no_argument, nullptr, OPT_SIGNED},
        {"no-crc", no_argument, nullptr, OPT_NOCRC},
        {"head", required_argument, nullptr, OPT_HEAD},
        {"compat", required_argument, nullptr, OPT_COMPAT},
        {"count", required_argument, nullptr, OPT_COUNT},
        {"sign-key", required_argument, nullptr, OPT_SIGN_KEY},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // getopt keeps its position in a global, so it is set back to allow more than one call in a
    // process. Its own messages are switched off because errors are returned through error.
    optind = 1;
    opterr = 0;
    for (;;) {
        // The leading ':' makes a missing value come back as ':' and not as '?', so the two
        // mistakes get different messages.
        const int opt = getopt_long(argc, argv, ":o:h", kOptions, nullptr);
        if (opt == -1) {
            break;
        }
        // optarg is null for options without a value, and a std::string must not be built from
        // null.
        const std::string arg = optarg != nullptr ? optarg : "";
        bool ok = true;
        switch (opt) {
            case 'o':
                plan->Output = arg;
                break;
            case 'h':
                // Help ends parsing at once: options after it are not looked at, but a mistake
                // before it has already been reported.
                return OptionsResult::Help;
            case OPT_INNER:
                ok = apply("inner", arg, plan, error);
                break;
            case OPT_PUB:
                ok = apply("pub", arg, plan, error);
                break;
            case OPT_FIELD1:
                ok = apply("field1", arg, plan, error);
                break;
            case OPT_BOARD:
                ok = apply("board", arg, plan, error);
                break;
            case OPT_IMAGE:
                ok = add_image_option(arg, plan, error);
                break;
            case OPT_MANIFEST:
                // The place among the options matters: with "count 5" in the manifest, "--count 3"
                // before it ends as 5 and after it as 3.
                ok = ReadManifest(arg, plan, error);
                break;
            case OPT_ANNOUNCE:
                ok = apply("announce-crc", arg, plan, error);
                break;
            case OPT_SIGNED:
                ok = apply("signed-crc", arg, plan, error);
                break;
            case OPT_NOCRC:
                ok = apply("no-crc", arg, plan, error);
                break;
            case OPT_HEAD:
                ok = apply("head", arg, plan, error);
                break;
            case OPT_COMPAT:
                ok = apply("compat", arg, plan, error);
                break;
            case OPT_COUNT:
                ok = apply("count", arg, plan, error);
                break;
            case OPT_SIGN_KEY:
                // Set directly and not through apply, so a manifest that names a signing key is
                // refused as an unknown setting.
                plan->SignKey = arg;
                break;
            // getopt has already moved past the option, so the entry before optind is the one that
            // lacks its value.
            case ':':
                *error = std::string("option ") + argv[optind - 1] + " wants a value";
                return OptionsResult::Error;
            default:
                *error = std::string("unknown option ") + argv[optind - 1];
                return OptionsResult::Error;
        }
        if (!ok) {
            return OptionsResult::Error;
        }
    }
    // There are no positional arguments, so a leftover word is more likely a typing slip and is
    // not ignored.
    if (optind < argc) {
        *error = std::string("unexpected argument '") + argv[optind] + "'";
        return OptionsResult::Error;
    }
    // The options were well formed; whether the plan is complete enough to build is not decided
    // here.
    return OptionsResult::Build;
}
