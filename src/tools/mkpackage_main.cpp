// mkpackage: builds an update package from image files (see --help).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/board_check.h"
#include "tools/build_options.h"
#include "tools/mkpackage_usage.h"
#include "tools/package_writer.h"

// Each stage returns 1 on failure before the next one starts, so WritePackage sees only a plan
// that parsed and passed the board check.
int main(int argc, char** argv) {
    PackagePlan plan;
    std::string error;
    switch (ParseBuildOptions(argc, argv, &plan, &error)) {
        case OptionsResult::Help:
            std::fputs(MKPACKAGE_USAGE, stdout);
            return 0;
        case OptionsResult::Error:
            std::fprintf(stderr, "mkpackage: %s\n(mkpackage --help shows the options)\n",
                         error.c_str());
            return 1;
        case OptionsResult::Build:
            break;
    }
    std::vector<std::string> warnings;
    if (!CheckAgainstBoard(plan, &warnings, &error)) {
        std::fprintf(stderr, "mkpackage: %s\n", error.c_str());
        return 1;
    }
    // The warnings are printed before the strict decision, so a refused run still names what the
    // package lacks.
    for (const std::string& warning : warnings) {
        std::fprintf(stderr, "mkpackage: %s: %s\n", plan.Strict ? "error" : "warning",
                     warning.c_str());
    }
    // This stands before WritePackage, which creates the temporary file and replaces the output; a
    // later refusal would come too late to keep an earlier package.
    if (plan.Strict && !warnings.empty()) {
        std::fprintf(stderr, "mkpackage: refused with --strict; nothing written\n");
        return 1;
    }
    if (!WritePackage(plan, &error)) {
        std::fprintf(stderr, "mkpackage: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
