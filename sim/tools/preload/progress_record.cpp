// LD_PRELOAD library for tests of the published progress: every rename onto
// /tmp/update_rate.log appends the value it publishes to /.sim/progress.log, and every
// rename onto /tmp/update_status.json its document (one line) to /.sim/status.log, so a
// test sees each publication however briefly it stood, in the order the renames
// succeeded.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

struct Recorded {
    const char* published;
    const char* record;
};

constexpr Recorded kRecorded[] = {
    {"/tmp/update_rate.log", "/.sim/progress.log"},
    {"/tmp/update_status.json", "/.sim/status.log"},
};

using RenameFn = int (*)(const char*, const char*);

// The value about to be published; empty when the file cannot be read.
size_t ReadValue(const char* path, char* out, size_t size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    ssize_t n = read(fd, out, size - 1);
    close(fd);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    static const auto real = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
    char line[4096];
    size_t n = 0;
    const Recorded* published = nullptr;
    for (const Recorded& r : kRecorded) {
        if (to != nullptr && std::strcmp(to, r.published) == 0) {
            published = &r;
        }
    }
    if (published != nullptr) {
        n = ReadValue(from, line, sizeof line);
    }
    const int result = real(from, to);
    if (published != nullptr && result == 0 && n > 0) {
        if (line[n - 1] != '\n') {
            line[n++] = '\n';
        }
        // One write with O_APPEND: lines of concurrent publishers never interleave.
        int fd = open(published->record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!write(fd, line, n);
            close(fd);
        }
    }
    return result;
}
