// mkpackage: builds an update package from image files (see --help).
#include <cstdio>
#include <string>

#include "package/tools/build_options.h"
#include "package/tools/mkpackage_usage.h"
#include "package/tools/package_writer.h"

// Parsing fills the plan, and only a Build result goes on to WritePackage. Help goes to stdout
// with status 0; a bad command line or a failed write puts its reason on stderr and gives status
// 1.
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
    if (!WritePackage(plan, &error)) {
        std::fprintf(stderr, "mkpackage: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
