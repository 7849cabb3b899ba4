// Runs a program inside the recorder as one of its unprivileged accounts (new
// --account), for tests that plant files as another user would:
//
//   runas UID PROGRAM [ARG...]
//
// The group is the account's own (the same number); no supplementary groups.
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    char* end = nullptr;
    unsigned long id = argc >= 3 ? std::strtoul(argv[1], &end, 10) : 0;
    if (argc < 3 || end == argv[1] || *end != '\0' || id == 0) {
        std::fprintf(stderr, "runas: usage: runas UID PROGRAM [ARG...]\n");
        return 2;
    }
    const auto uid = static_cast<uid_t>(id);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
        std::fprintf(stderr, "runas: cannot become %lu: %s\n", id, std::strerror(errno));
        return 125;
    }
    ::execvp(argv[2], argv + 2);
    std::fprintf(stderr, "runas: %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
