// The recorder's ext4 formatter: a fresh file system is shown by zeroing the head of the
// device file (where an older file system's marks would be).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "positional_io.h"
#include "sim_call.h"

int main(int argc, char** argv) {
    const char* name = "mkfs.ext4";
    int status = simtool::begin_call(name, argc, argv);
    if (status >= 0) {
        return status;
    }
    if (argc != 3 || argv[1][0] == '-' || std::strcmp(argv[2], "-F") != 0) {
        simtool::refuse(name, "mkfs.ext4 DEVICE -F");
    }
    struct stat st {};
    if (::stat(argv[1], &st) != 0) {
        simtool::die(name, "%s: %s", argv[1], std::strerror(errno));
    }
    if (S_ISREG(st.st_mode)) {
        flashmodel::ScopedFd fd(::open(argv[1], O_WRONLY | O_CLOEXEC));
        std::vector<char> zeros(static_cast<size_t>(std::min<off_t>(st.st_size, 4096)), 0);
        bool ok = fd.get() >= 0 && ::pwrite(fd.get(), zeros.data(), zeros.size(), 0) ==
                                       static_cast<ssize_t>(zeros.size());
        int err = errno;
        fd.reset();
        if (!ok) {
            simtool::die(name, "%s: %s", argv[1], std::strerror(err));
        }
    }
    return 0;
}
