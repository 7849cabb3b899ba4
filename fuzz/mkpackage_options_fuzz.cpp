// mkpackage's options and manifest: roles, positions and board keys in any mix. The
// input is command-line words, one a line, then a NUL byte and a manifest's text. Any
// input must be parsed without a fault; a plan that parses holds only table positions,
// and writing it leaves either a whole package or nothing.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "shared/package_format.h"
#include "tools/board_check.h"
#include "tools/build_options.h"
#include "tools/package_inspect.h"
#include "tools/package_writer.h"

namespace {

std::string g_dir;  // the harness's scratch directory, also its working directory

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void WriteText(const std::string& path, const std::string& text) {
    FUZZ_CHECK(fuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    g_dir = fuzz::ScratchPath("mkpackage");
    ::mkdir(g_dir.c_str(), 0755);
    FUZZ_CHECK(::chdir(g_dir.c_str()) == 0);
    // Two images the words and the manifest can name by their relative names.
    WriteText(g_dir + "/a", std::string(64, 'a'));
    WriteText(g_dir + "/b", std::string(4100, 'b'));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t wordBytes = nul != nullptr ? static_cast<size_t>(nul - data) : size;
    const std::string manifest = g_dir + "/m";
    const std::string out = g_dir + "/out.bin";
    FUZZ_CHECK(fuzz::WriteFile(manifest, nul != nullptr ? nul + 1 : data,
                               nul != nullptr ? size - wordBytes - 1 : 0));
    ::unlink(out.c_str());

    // The manifest first, the fuzzed words next, the output last: either this output is
    // the one written or the words fail to parse.
    std::vector<std::string> words = {"mkpackage", "--manifest", manifest};
    const std::vector<std::string> given = fuzz::Words(data, wordBytes, '\n');
    words.insert(words.end(), given.begin(), given.end());
    words.insert(words.end(), {"-o", out});
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

    PackagePlan plan;
    std::string error;
    const OptionsResult parsed =
        ParseBuildOptions(static_cast<int>(words.size()), argv.data(), &plan, &error);
    if (parsed != OptionsResult::Build) {
        FUZZ_CHECK(parsed == OptionsResult::Help || !error.empty());
        return 0;
    }
    for (const auto& [position, image] : plan.Images) {
        FUZZ_CHECK(position < PACKAGE_MAX_SUB_IMAGES);
    }
    std::vector<std::string> warnings;
    if (!CheckAgainstBoard(plan, &warnings, &error) || (plan.Strict && !warnings.empty())) {
        return 0;
    }
    const bool written = WritePackage(plan, &error);
    FUZZ_CHECK(!Exists(out + ".tmp"));
    FUZZ_CHECK(written == Exists(out));
    if (!written) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    std::FILE* null = std::fopen("/dev/null", "w");
    FUZZ_CHECK(null != nullptr);
    const int status = InspectPackage(out.c_str(), plan.BoardKey, null, null);
    std::fclose(null);
    // A package whose head the writer made announces the checksum it computed.
    if (plan.Announce == CrcAnnounce::Unsigned && !plan.RawHead && !plan.Count && !plan.SignKey) {
        FUZZ_CHECK(status == INSPECT_MATCH);
    }
    return 0;
}
