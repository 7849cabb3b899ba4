// The zip directory check of a customisation archive: any file must be judged without
// a fault, with a reason whenever it is refused; an accepted archive lists members that
// fit in the file.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "personalisation/zip_directory.h"

namespace {

constexpr size_t kCentralEntrySize = 46;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::ScratchPath("custom.zip");
    FUZZ_CHECK(fuzz::WriteFile(path, data, size));
    std::vector<ZIP_MEMBER_S> members;
    std::string why;
    const int ret = UPDATE_ReadZipDirectory(path.c_str(), &members, &why);
    unlink(path.c_str());
    FUZZ_CHECK(ret == 0 || ret == -1);
    if (ret != 0) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    size_t named = 0;
    for (const ZIP_MEMBER_S& m : members) {
        named += kCentralEntrySize + m.Name.size();
    }
    FUZZ_CHECK(named <= size);
    return 0;
}
