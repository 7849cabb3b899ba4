/*
 * Gives the simulated programs a common start, plus the file, number and quoting helpers they
 * share. A program calls begin_call first: it runs the hook for that name, logs the call, then
 * looks for an ordered failure, and only a result of -1 lets the program go on to its work. These
 * steps keep their state in files under SIM_STATE_DIR rather than in memory, so separate processes
 * share one log and one set of failure counts.
 */
#include "sim_call.h"

#include "positional_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "flash_geometry.h"

namespace simtool {

namespace {

// Repeats write until all bytes are out, since one call may take only part of them. A return of 0
// counts as failure, so the loop cannot spin without progress.
bool WriteAll(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

void Record(const char* name, int argc, char** argv) {
    // The given name stands in for argv[0], so the log does not depend on the path the program was
    // started by.
    std::string line = quote_word(name);
    for (int i = 1; i < argc; ++i) {
        line += ' ';
        line += quote_word(argv[i]);
    }
    line += '\n';
    make_dirs(SIM_STATE_DIR);
    std::string log = std::string(SIM_STATE_DIR) + "/calls.log";
    flashmodel::ScopedFd fd(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    // One write per line: calls of parallel programs do not interleave.
    if (fd.get() < 0 || !WriteAll(fd.get(), line.data(), line.size())) {
        // A log that cannot be written only gives a message; the call itself carries on.
        std::fprintf(stderr, "%s: cannot record the call in %s: %s\n", name, log.c_str(),
                     std::strerror(errno));
    }
}

// Reads "status=S count=C" and uses up one failure; returns the status to fail with, or
// -1 when the program is not told to fail.
int TakeFailure(const char* name) {
    std::string path = std::string(SIM_STATE_DIR) + "/fail/" + name;
    flashmodel::ScopedFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) {
        return -1;
    }
    // The lock covers both the read and the rewrite: two calls that both read count=3 would
    // otherwise both write count=2.
    while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    char text[256] = {};
    ssize_t n = ::pread(fd.get(), text, sizeof text - 1, 0);
    if (n < 0) {
        return -1;
    }
    // An empty file keeps these defaults, which means status 1 on every call.
    long status = 1;
    long count = 0;
    for (char* word = std::strtok(text, " \t\r\n"); word != nullptr;
         word = std::strtok(nullptr, " \t\r\n")) {
        if (std::strncmp(word, "status=", 7) == 0) {
            status = std::strtol(word + 7, nullptr, 10);
        } else if (std::strncmp(word, "count=", 6) == 0) {
            count = std::strtol(word + 6, nullptr, 10);
        }
    }
    // With count=3, the first call leaves 2, the second leaves 1 and the third removes the file,
    // so the fourth does its work. A count of 0 matches neither branch and the file stays as it
    // is.
    if (count == 1) {
        ::unlink(path.c_str());
    } else if (count > 1) {
        char next[64];
        int len = std::snprintf(next, sizeof next, "status=%ld count=%ld\n", status, count - 1);
        // Emptied first because the new line can be shorter: count=9 written over count=10 would
        // leave a stray byte behind.
        if (::ftruncate(fd.get(), 0) == 0) {
            (void)::pwrite(fd.get(), next, static_cast<size_t>(len), 0);
        }
    }
    // The mask keeps the result within 0 to 255, so an ordered failure never looks like the -1 for
    // none: status=-1 comes back as 255.
    return static_cast<int>(status & 0xff);
}

// Runs /.sim/before/NAME, when a test put a program there, with the call's arguments and
// waits for it: a test's way to act at a known point of a run (between two writes).
void RunBefore(const char* name, char** argv) {
    std::string path = std::string(SIM_STATE_DIR) + "/before/" + name;
    if (::access(path.c_str(), X_OK) != 0) {
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // After the fork this changes only the child's copy of argv.
        argv[0] = path.data();
        ::execv(path.c_str(), argv);
        ::_exit(127);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

// The order matters: the hook runs before the failure file is read, so it can arm a failure for
// this very call, and a call told to fail is logged all the same.
int begin_call(const char* name, int argc, char** argv) {
    RunBefore(name, argv);
    Record(name, argc, argv);
    return TakeFailure(name);
}

std::string quote_word(std::string_view word) {
    static const char kSafe[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./:=@%+,";
    if (!word.empty() && word.find_first_not_of(kSafe) == std::string_view::npos) {
        return std::string(word);
    }
    // An empty word becomes '' and so stays visible as an argument. A quote inside closes the
    // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

void refuse(const char* name, const char* usage) {
    std::fprintf(stderr, "%s: usage: %s\n", name, usage);
    std::exit(2);
}

void die(const char* name, const char* format, ...) {
    std::fprintf(stderr, "%s: ", name);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::exit(1);
}

bool parse_number(const char* text, uint64_t* value) {
    return text != nullptr && flashmodel::parse_number(text, value);
}

bool parse_hex_number(const char* text, uint64_t* value) {
    if (text == nullptr || std::strncmp(text, "0x", 2) != 0 || text[2] == '\0' ||
        std::strspn(text + 2, "0123456789abcdefABCDEF") != std::strlen(text + 2)) {
        return false;
    }
    return parse_number(text, value);
}

bool make_dirs(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

bool file_size(const std::string& path, uint64_t* size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool copy_region(const std::string& from, uint64_t offset, uint64_t length, const std::string& to,
                 uint64_t to_offset, bool truncate) {
    // The source is opened before the target, so a missing source neither creates nor empties the
    // target.
    flashmodel::ScopedFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return false;
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    flashmodel::ScopedFd out(::open(to.c_str(), flags, 0644));
    if (out.get() < 0) {
        return false;
    }
    std::vector<char> buf(64 * 1024);
    for (uint64_t done = 0; done < length;) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(length - done, buf.size()));
        ssize_t n = ::pread(in.get(), buf.data(), want, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EINVAL;  // the region runs past the end of the file
            }
            return false;
        }
        // WriteAll writes at the file position, so that is set for each piece; done advances by
        // what was read, which may be less than asked for.
        if (::lseek(out.get(), static_cast<off_t>(to_offset + done), SEEK_SET) < 0 ||
            !WriteAll(out.get(), buf.data(), static_cast<size_t>(n))) {
            return false;
        }
        done += static_cast<uint64_t>(n);
    }
    return true;
}

bool copy_file(const std::string& from, const std::string& to) {
    uint64_t size = 0;
    return file_size(from, &size) && copy_region(from, 0, size, to, 0, true);
}

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace simtool
