#include "tools/build_options.h"

#include <getopt.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "tools/image_requests.h"

namespace {

using Apply = bool (*)(const std::string& value, PackagePlan* plan, std::string* error);

// One setting: its long option (also its manifest key), and what it does to the plan.
struct BuildOption {
    // Also used as the name in getopt's table, which keeps the pointer; the rows are static, so it
    // stays valid.
    const char* Name;
    bool TakesValue;
    char Short;       // 0 for none
    bool InManifest;  // a manifest line may give it too
    // Receives an empty string when the option has no value.
    Apply Run;        // nullptr: --help
};

// A text setting, stored as given.
template <auto Field>
bool Set(const std::string& v, PackagePlan* p, std::string*) {
    p->*Field = v;
    return true;
}
// A switch that takes no value.
template <auto Field>
bool Enable(const std::string&, PackagePlan* p, std::string*) {
    p->*Field = true;
    return true;
}
// Adds to the list, so the option may be repeated, unlike the text settings, which overwrite.
bool AddBoard(const std::string& v, PackagePlan* p, std::string*) {
    p->Boards.push_back(v);
    return true;
}
// The three announce settings write the same choice, so the last one given wins.
bool AnnounceLiteral(const std::string& v, PackagePlan* p, std::string*) {
    p->Announce = CrcAnnounce::Literal;
    p->AnnounceText = v;
    return true;
}
bool AnnounceSigned(const std::string&, PackagePlan* p, std::string*) {
    p->Announce = CrcAnnounce::Signed;
    return true;
}
bool AnnounceNothing(const std::string&, PackagePlan* p, std::string*) {
    p->Announce = CrcAnnounce::Omitted;
    return true;
}
// Parsed into a local first, so a bad value leaves the plan's count as it was.
bool SetCount(const std::string& v, PackagePlan* p, std::string* error) {
    uint32_t count = 0;
    if (!ParseU32(v, &count)) {
        *error = "bad count '" + v + "'";
        return false;
    }
    p->Count = count;
    return true;
}
bool SetBoardKey(const std::string& v, PackagePlan* p, std::string* error) {
    // Can parse straight into the plan, since ParseU32 writes its result only on success.
    if (!ParseU32(v, &p->BoardKey)) {
        *error = "bad board key '" + v + "'";
        return false;
    }
    return true;
}
// Read at the point where the option stands: options after it override the manifest, and the
// manifest overrides those before it. Its row is closed to manifests, so one cannot name another.
bool ReadManifestOption(const std::string& v, PackagePlan* p, std::string* error) {
    return ReadManifest(v, p, error);
}

// The options in the order --help lists them; a new option is one more row.
const BuildOption kBuildOptions[] = {
    {"output", true, 'o', false, Set<&PackagePlan::Output>},
    {"inner", true, 0, true, Set<&PackagePlan::Inner>},
    {"pub", true, 0, true, Set<&PackagePlan::Pub>},
    {"field1", true, 0, true, Set<&PackagePlan::Field1>},
    {"board", true, 0, true, AddBoard},
    {"image", true, 0, false, RequestImageOption},
    {"manifest", true, 0, false, ReadManifestOption},
    {"board-key", true, 0, true, SetBoardKey},
    {"strict", false, 0, true, Enable<&PackagePlan::Strict>},
    {"announce-crc", true, 0, true, AnnounceLiteral},
    {"signed-crc", false, 0, true, AnnounceSigned},
    {"no-crc", false, 0, true, AnnounceNothing},
    {"head", true, 0, true, Set<&PackagePlan::RawHead>},
    {"compat", true, 0, true, Set<&PackagePlan::RawCompat>},
    {"count", true, 0, true, SetCount},
    {"allow-oversize", false, 0, true, Enable<&PackagePlan::AllowOversize>},
    {"sign-key", true, 0, false, Set<&PackagePlan::SignKey>},
    {"help", false, 'h', false, nullptr},
};
// Long-only options are numbered from above any character code, so they cannot clash with a short
// letter or with getopt's ':' and '?'. Row 1, "inner", becomes 257.
constexpr int kFirstLongValue = 256;

// Keeps the slash so a file name can be appended directly: "cfg/pkg.txt" gives "cfg/", and
// "pkg.txt" gives an empty string.
std::string DirOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "image KEY FILE [flash=OFFSET] [name=NAME]"; a relative FILE is the manifest's.
bool ManifestImage(const std::string& value, const std::string& base, const std::string& where,
                   PackagePlan* plan, std::string* error) {
    std::vector<std::string> words;
    std::stringstream in(value);
    // Splits at white space with no quoting, so a file name in a manifest cannot contain blanks.
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    if (words.size() < 2) {
        *error = "image wants POS FILE or ROLE FILE, then [flash=OFFSET] [name=NAME]";
        return false;
    }
    // The first character can be read because extracted words are never empty.
    const std::string file = words[1][0] == '/' ? words[1] : base + words[1];
    return RequestImage(words[0], file, std::vector<std::string>(words.begin() + 2, words.end()),
                        where + "image " + words[0], plan, error);
}

bool ManifestLine(const std::string& key, const std::string& value, PackagePlan* plan,
                  std::string* error) {
    // A key that exists but is barred from manifests, such as "output", ends as unknown too. Text
    // after a switch such as "strict" is ignored.
    for (const BuildOption& row : kBuildOptions) {
        if (row.InManifest && key == row.Name) {
            return row.Run(value, plan, error);
        }
    }
    *error = "unknown setting '" + key + "'";
    return false;
}

// The leading colon makes getopt report a missing value as ':' instead of '?'. With the present
// rows the short string is ":o:h".
std::vector<option> GetoptTable(std::string* shorts) {
    std::vector<option> table;
    *shorts = ":";
    for (size_t i = 0; i < std::size(kBuildOptions); ++i) {
        const BuildOption& row = kBuildOptions[i];
        const int value = row.Short != 0 ? row.Short : kFirstLongValue + static_cast<int>(i);
        table.push_back(
            {row.Name, row.TakesValue ? required_argument : no_argument, nullptr, value});
        if (row.Short != 0) {
            *shorts += row.Short;
            *shorts += row.TakesValue ? ":" : "";
        }
    }
    // getopt_long finds the end of the table by this all-zero row.
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

// Must number the rows exactly as GetoptTable does. Null for a code that belongs to no row, which
// includes '?' and ':'.
const BuildOption* RowOf(int opt) {
    for (size_t i = 0; i < std::size(kBuildOptions); ++i) {
        const BuildOption& row = kBuildOptions[i];
        if (opt == (row.Short != 0 ? row.Short : kFirstLongValue + static_cast<int>(i))) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

bool ReadManifest(const std::string& path, PackagePlan* plan, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read manifest " + path;
        return false;
    }
    const std::string base = DirOf(path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = path + ":" + std::to_string(number) + ": ";
        // A NUL would end the field early in the package, which stores texts as C strings.
        if (line.find('\0') != std::string::npos) {
            *error = where + "a NUL byte in the line";
            return false;
        }
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        const size_t gap = line.find_first_of(" \t");
        const std::string key = line.substr(0, gap);
        const size_t start = gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
        const std::string value = start == std::string::npos ? std::string() : line.substr(start);
        const bool ok = key == "image" ? ManifestImage(value, base, where, plan, error)
                                       : ManifestLine(key, value, plan, error);
        if (!ok) {
            *error = where + *error;
            return false;
        }
    }
    return true;
}

OptionsResult ParseBuildOptions(int argc, char** argv, PackagePlan* plan, std::string* error) {
    std::string shorts;
    const std::vector<option> table = GetoptTable(&shorts);
    optind = 0;  // a fresh scan, even after one that stopped inside "-hX"
    opterr = 0;
    for (int opt; (opt = getopt_long(argc, argv, shorts.c_str(), table.data(), nullptr)) != -1;) {
        const BuildOption* row = RowOf(opt);
        if (opt == ':') {
            *error = std::string("option ") + argv[optind - 1] + " wants a value";
            return OptionsResult::Error;
        }
        if (row == nullptr) {
            *error = std::string("unknown option ") + argv[optind - 1];
            return OptionsResult::Error;
        }
        if (row->Run == nullptr) {
            return OptionsResult::Help;
        }
        if (!row->Run(optarg != nullptr ? optarg : "", plan, error)) {
            return OptionsResult::Error;
        }
    }
    if (optind < argc) {
        *error = std::string("unexpected argument '") + argv[optind] + "'";
        return OptionsResult::Error;
    }
    return PlaceImages(plan, error) ? OptionsResult::Build : OptionsResult::Error;
}
