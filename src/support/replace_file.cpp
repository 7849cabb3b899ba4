#include "support/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/file_io.h"

REPLACE_E UPDATE_ReplaceFile(const char* path, std::string_view text, mode_t mode) {
    std::string temp = std::string(path) + ".XXXXXX";
    UniqueFd fd(mkstemp(temp.data()));
    if (!fd.valid()) {
        return REPLACE_E::OpenFailed;
    }
    bool ok =
        fchmod(fd.get(), mode) == 0 && UPDATE_WriteFull(fd.get(), text.data(), text.size()) == 0;
    ok = ::close(fd.release()) == 0 && ok;
    if (!ok || rename(temp.c_str(), path) != 0) {
        unlink(temp.c_str());
        return REPLACE_E::WriteFailed;
    }
    return REPLACE_E::Done;
}
