// The eMMC's partitions as the kernel shows them: windows of the one device. Runs a
// program (the recorder's sandbox) in a mount namespace of its own where each
// DIR/dev/mmcblk0pN is a file of a small FUSE file system that reads and writes its
// stretch of DIR/dev/mmcblk0, the eMMC's one image. A host program, not the device's.
//
//   mmcwindows DIR -- PROGRAM [ARG...]
//
// DIR/.sim/mmc_windows lists the windows, one "NAME OFFSET SIZE" line each (decimal,
// bytes, NAME such as mmcblk0p7); DIR/dev/mmcblk0 itself becomes a window of all of the
// image. Like a block device a window keeps its size: a truncation changes nothing, a
// write at its end is refused (ENOSPC), one across it stops there. Ends with the
// program's status (128 + the signal that ended it).
#define FUSE_USE_VERSION 35

#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr fuse_ino_t ROOT_INODE = FUSE_ROOT_ID;
constexpr const char* WHOLE_DEVICE = "mmcblk0";

struct Window {
    std::string name;
    uint64_t offset = 0;
    uint64_t size = 0;
};

struct State {
    int chip = -1;
    struct stat chip_stat {};
    std::vector<Window> windows;
};

State g_state;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "mmcwindows: %s\n", why.c_str());
    std::_Exit(2);
}

const Window* window_of(fuse_ino_t ino) {
    return ino > ROOT_INODE && ino - ROOT_INODE - 1 < g_state.windows.size()
               ? &g_state.windows[ino - ROOT_INODE - 1]
               : nullptr;
}

struct stat attr_of(fuse_ino_t ino) {
    struct stat st {};
    st.st_ino = ino;
    st.st_uid = g_state.chip_stat.st_uid;
    st.st_gid = g_state.chip_stat.st_gid;
    st.st_mtim = g_state.chip_stat.st_mtim;
    st.st_ctim = g_state.chip_stat.st_ctim;
    st.st_atim = g_state.chip_stat.st_atim;
    if (const Window* w = window_of(ino)) {
        st.st_mode = S_IFREG | (g_state.chip_stat.st_mode & 07777);
        st.st_nlink = 1;
        st.st_size = static_cast<off_t>(w->size);
        st.st_blksize = 4096;
    } else {
        st.st_mode = S_IFDIR | 0755;
        st.st_nlink = 2;
    }
    return st;
}

void on_lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    if (parent == ROOT_INODE) {
        for (size_t i = 0; i < g_state.windows.size(); ++i) {
            if (g_state.windows[i].name == name) {
                fuse_entry_param entry{};
                entry.ino = ROOT_INODE + 1 + i;
                entry.attr = attr_of(entry.ino);
                fuse_reply_entry(req, &entry);
                return;
            }
        }
    }
    fuse_reply_err(req, ENOENT);
}

void on_getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    const struct stat st = attr_of(ino);
    fuse_reply_attr(req, &st, 0);
}

// A block device's size is the device's own: truncating one is a no-op.
void on_setattr(fuse_req_t req, fuse_ino_t ino, struct stat*, int, fuse_file_info*) {
    const struct stat st = attr_of(ino);
    fuse_reply_attr(req, &st, 0);
}

void on_open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    if (window_of(ino) == nullptr) {
        fuse_reply_err(req, EISDIR);
        return;
    }
    // Every access reaches the image, so a write through the whole device shows at once.
    fi->direct_io = 1;
    fuse_reply_open(req, fi);
}

void on_read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*) {
    const Window* w = window_of(ino);
    if (w == nullptr || off < 0) {
        fuse_reply_err(req, EINVAL);
        return;
    }
    const uint64_t at = static_cast<uint64_t>(off);
    const size_t length =
        at >= w->size ? 0 : static_cast<size_t>(std::min<uint64_t>(size, w->size - at));
    std::vector<char> buffer(length);
    const ssize_t n = length == 0 ? 0
                                  : pread(g_state.chip, buffer.data(), length,
                                          static_cast<off_t>(w->offset + at));
    if (n < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    fuse_reply_buf(req, buffer.data(), static_cast<size_t>(n));
}

void on_write(fuse_req_t req, fuse_ino_t ino, const char* data, size_t size, off_t off,
              fuse_file_info*) {
    const Window* w = window_of(ino);
    if (w == nullptr || off < 0) {
        fuse_reply_err(req, EINVAL);
        return;
    }
    const uint64_t at = static_cast<uint64_t>(off);
    if (at >= w->size && size > 0) {
        fuse_reply_err(req, ENOSPC);
        return;
    }
    const size_t length = static_cast<size_t>(std::min<uint64_t>(size, w->size - at));
    const ssize_t n = pwrite(g_state.chip, data, length, static_cast<off_t>(w->offset + at));
    if (n < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    fuse_reply_write(req, static_cast<size_t>(n));
}

void on_fsync(fuse_req_t req, fuse_ino_t, int, fuse_file_info*) {
    fuse_reply_err(req, fdatasync(g_state.chip) == 0 ? 0 : errno);
}

void on_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*) {
    if (ino != ROOT_INODE) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    std::vector<char> buffer(size);
    size_t used = 0;
    for (size_t i = static_cast<size_t>(off); i < g_state.windows.size(); ++i) {
        const struct stat st = attr_of(ROOT_INODE + 1 + i);
        const size_t need =
            fuse_add_direntry(req, buffer.data() + used, size - used,
                              g_state.windows[i].name.c_str(), &st, static_cast<off_t>(i + 1));
        if (need > size - used) {
            break;
        }
        used += need;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

std::vector<Window> read_table(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        die("cannot read " + path);
    }
    std::vector<Window> windows;
    Window w;
    while (in >> w.name >> w.offset >> w.size) {
        if (w.name.find('/') != std::string::npos || w.name.empty() || w.name == WHOLE_DEVICE) {
            die(path + ": bad window name " + w.name);
        }
        windows.push_back(w);
    }
    if (!in.eof()) {
        die(path + ": a line is not NAME OFFSET SIZE");
    }
    return windows;
}

bool write_proc_self(const char* name, const std::string& text) {
    const int fd = open((std::string("/proc/self/") + name).c_str(), O_WRONLY | O_CLOEXEC);
    const bool ok =
        fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) {
        close(fd);
    }
    return ok;
}

// A mount namespace of this program's own, whose mounts end with its last process.
// Root makes one directly; anyone else inside a user namespace where they stay
// themselves.
void enter_private_mounts() {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0) {
            die(std::string("cannot make a mount namespace: ") + std::strerror(errno));
        }
    } else {
        const std::string uid = std::to_string(geteuid());
        const std::string gid = std::to_string(getegid());
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write_proc_self("setgroups", "deny") ||
            !write_proc_self("uid_map", uid + " " + uid + " 1\n") ||
            !write_proc_self("gid_map", gid + " " + gid + " 1\n")) {
            die(std::string("cannot make a user and mount namespace: ") + std::strerror(errno));
        }
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        die(std::string("cannot make the mounts private: ") + std::strerror(errno));
    }
}

void mount_windows(const std::string& dir) {
    static const fuse_lowlevel_ops ops = [] {
        fuse_lowlevel_ops o{};
        o.lookup = on_lookup;
        o.getattr = on_getattr;
        o.setattr = on_setattr;
        o.open = on_open;
        o.read = on_read;
        o.write = on_write;
        o.fsync = on_fsync;
        o.readdir = on_readdir;
        return o;
    }();
    // Other accounts of a recorder open the partitions as the device's modes allow.
    std::vector<const char*> words = {"mmcwindows", "-o", "default_permissions,fsname=mmcwindows"};
    if (geteuid() == 0) {
        words.push_back("-o");
        words.push_back("allow_other");
    }
    fuse_args args =
        FUSE_ARGS_INIT(static_cast<int>(words.size()), const_cast<char**>(words.data()));
    fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, nullptr);
    const std::string point = dir + "/.sim/mmc";
    mkdir(point.c_str(), 0755);
    if (session == nullptr || fuse_session_mount(session, point.c_str()) != 0) {
        die("cannot mount the eMMC windows on " + point + " (is /dev/fuse there and open to you?)");
    }
    // The binds below look the windows up: the server answers from now on.
    std::thread([session] { fuse_session_loop(session); }).detach();
    for (const Window& w : g_state.windows) {
        const std::string from = point + "/" + w.name;
        const std::string to = dir + "/dev/" + w.name;
        const int made = open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (made < 0 || close(made) != 0 ||
            mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            die("cannot put the window " + w.name + " on " + to + ": " + std::strerror(errno));
        }
    }
}

int status_of(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: mmcwindows DIR -- PROGRAM [ARG...]\n");
        return 0;
    }
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fprintf(stderr, "mmcwindows: usage: mmcwindows DIR -- PROGRAM [ARG...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The caller's end is this program's and so the sandbox's (it dies with its parent).
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        return 1;
    }
    g_state.windows = read_table(dir + "/.sim/mmc_windows");
    g_state.chip = open((dir + "/dev/" + WHOLE_DEVICE).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (g_state.chip < 0 || fstat(g_state.chip, &g_state.chip_stat) != 0) {
        die("cannot open " + dir + "/dev/mmcblk0: " + std::strerror(errno));
    }
    for (const Window& w : g_state.windows) {
        if (w.offset > static_cast<uint64_t>(g_state.chip_stat.st_size) ||
            w.size > static_cast<uint64_t>(g_state.chip_stat.st_size) - w.offset) {
            die("window " + w.name + " lies past the end of the eMMC");
        }
    }
    // The image file itself would grow at a write past its end and empty at an open
    // with O_TRUNC: the whole device keeps its size as its partitions do.
    g_state.windows.push_back({WHOLE_DEVICE, 0, static_cast<uint64_t>(g_state.chip_stat.st_size)});
    enter_private_mounts();
    mount_windows(dir);
    // The terminal's interrupt reaches the program itself; this one waits for its end.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    const pid_t child = fork();
    if (child < 0) {
        die(std::string("cannot start the program: ") + std::strerror(errno));
    }
    if (child == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        execvp(argv[3], argv + 3);
        std::fprintf(stderr, "mmcwindows: cannot run %s: %s\n", argv[3], std::strerror(errno));
        std::_Exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The mounts end with the namespace; the server's thread with the process.
    std::fflush(nullptr);
    std::_Exit(status_of(status));
}
