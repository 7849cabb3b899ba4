// The simulator's NVRAM half of the platform seam: /dev/hal_nvram is a variable store
// file (nvram_store.h). A get of a variable the store does not hold fails with ENOENT,
// the way a driver rejects a name it does not know. A file STORE.fail beside the store
// makes requests fail: a line "get" or "set", optionally "=ERRNO" (EIO otherwise).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "nvram_store.h"
#include "support/platform.h"

namespace platform {

namespace {

std::mutex nvram_mutex;

// The store path of each open descriptor.
std::map<int, std::string>& NvramFds() {
    static std::map<int, std::string> fds;
    return fds;
}

int Fail(int err) {
    errno = err;
    return -1;
}

// Holds the store's lock against other processes for one request.
class StoreLock {
  public:
    explicit StoreLock(int fd) : fd_(fd) {
        while ((rc_ = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
    }
    ~StoreLock() {
        if (rc_ == 0) {
            ::flock(fd_, LOCK_UN);
        }
    }
    bool held() const { return rc_ == 0; }

  private:
    int fd_;
    int rc_ = -1;
};

bool ReadStore(int fd, std::string* text) {
    char buf[8192];
    off_t offset = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        text->append(buf, static_cast<size_t>(n));
        offset += n;
    }
}

bool WriteStore(int fd, const std::string& text) {
    if (::ftruncate(fd, 0) != 0) {
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A text field of the item: it must end inside the field.
bool FieldText(const char* field, size_t size, std::string* out) {
    const void* end = std::memchr(field, '\0', size);
    if (end == nullptr) {
        return false;
    }
    out->assign(field, static_cast<const char*>(end) - field);
    return true;
}

int GetVariable(int fd, NVRAM_ENV_S* item, const std::string& name) {
    std::string text;
    if (!ReadStore(fd, &text)) {
        return Fail(EIO);
    }
    simnvram::Variables variables = simnvram::decode_store(text);
    const std::string* value = simnvram::find_variable(variables, name);
    if (value == nullptr) {
        return Fail(ENOENT);
    }
    std::memset(item->szValue, 0, sizeof item->szValue);
    std::memcpy(item->szValue, value->data(), std::min(value->size(), sizeof item->szValue - 1));
    return 0;
}

int SetVariable(int fd, const NVRAM_ENV_S* item, const std::string& name) {
    std::string value;
    if (!FieldText(item->szValue, sizeof item->szValue, &value)) {
        return Fail(EINVAL);
    }
    if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        return Fail(EBADF);
    }
    std::string text;
    if (!ReadStore(fd, &text)) {
        return Fail(EIO);
    }
    simnvram::Variables variables = simnvram::decode_store(text);
    simnvram::set_variable(&variables, name, value);
    return WriteStore(fd, simnvram::encode_store(variables)) ? 0 : Fail(EIO);
}

// The errno an armed failure gives `request` ("get" or "set"), or 0.
int ArmedFailure(const std::string& store, const char* request) {
    std::ifstream in(store + ".fail");
    std::string line;
    const size_t len = std::strlen(request);
    while (std::getline(in, line)) {
        if (line.compare(0, len, request) != 0) {
            continue;
        }
        if (line.size() == len) {
            return EIO;
        }
        if (line[len] == '=') {
            int err = std::atoi(line.c_str() + len + 1);
            return err > 0 ? err : EIO;
        }
    }
    return 0;
}

}  // namespace

int nvram_open(const char* path, int flags) {
    if (path == nullptr) {
        return Fail(EFAULT);
    }
    int fd = ::open(path, flags | O_CLOEXEC, 0666);
    if (fd >= 0) {
        std::lock_guard<std::mutex> guard(nvram_mutex);
        NvramFds()[fd] = path;
    }
    return fd;
}

int nvram_request(int fd, unsigned long request, NVRAM_ENV_S* item) {
    std::string store;
    {
        std::lock_guard<std::mutex> guard(nvram_mutex);
        auto found = NvramFds().find(fd);
        if (found == NvramFds().end()) {
            return Fail(::fcntl(fd, F_GETFD) < 0 ? EBADF : ENOTTY);
        }
        store = found->second;
    }
    if (item == nullptr) {
        return Fail(EFAULT);
    }
    if (request != NVRAM_IOCTL_GET && request != NVRAM_IOCTL_SET) {
        return Fail(EINVAL);
    }
    std::string name;
    if (!FieldText(item->szName, sizeof item->szName, &name) || name.empty()) {
        return Fail(EINVAL);
    }
    if (int err = ArmedFailure(store, request == NVRAM_IOCTL_GET ? "get" : "set")) {
        return Fail(err);
    }
    StoreLock lock(fd);
    if (!lock.held()) {
        return Fail(EIO);
    }
    return request == NVRAM_IOCTL_GET ? GetVariable(fd, item, name) : SetVariable(fd, item, name);
}

int nvram_close(int fd) {
    {
        std::lock_guard<std::mutex> guard(nvram_mutex);
        NvramFds().erase(fd);
    }
    return ::close(fd);
}

}  // namespace platform
