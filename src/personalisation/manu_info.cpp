#include "personalisation/manu_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "personalisation/oem_paths.h"
#include "support/device_tools.h"
#include "support/file_io.h"
#include "support/log.h"
#include "support/malloc_holder.h"
#include "support/runner.h"
#include "support/stdio_holders.h"

namespace {

// The longest identity line taken from /proc/env, its line end included.
constexpr size_t kMaxUnitLine = 511;

// The lines that identify a unit, in the order a file's key is tested against them.
struct IdentityKey {
    const char* Name;
    const char* Search;
};

constexpr IdentityKey kIdentityKeys[] = {
    {"DEVICE_SERIAL_NUMBER", "cat /proc/env | grep DEVICE_SERIAL_NUMBER"},
    {"MAC_ADDRESS", "cat /proc/env | grep MAC_ADDRESS"},
    {"BOARD_SERIAL_NUMBER", "cat /proc/env | grep BOARD_SERIAL_NUMBER"},
};

// One line of a stream at a time, whatever its length or content (NUL bytes included).
class LineReader {
  public:
    explicit LineReader(FILE* stream) : stream_(stream) {}
    bool Next(std::string_view* line) {
        char* raw = buf_.release();
        ssize_t n = getline(&raw, &cap_, stream_);
        buf_.reset(raw);
        if (n <= 0) {
            return false;
        }
        *line = std::string_view(buf_.get(), static_cast<size_t>(n));
        return true;
    }

  private:
    FILE* stream_;
    UniqueMalloc<char> buf_;
    size_t cap_ = 0;
};

// The identity key a line of the manufacturing file carries: its key (the text before
// the first ':') begins with one of the names. nullptr for any other line.
const IdentityKey* IdentityOf(std::string_view line) {
    std::string_view key = line.substr(0, line.find(':'));
    for (const IdentityKey& id : kIdentityKeys) {
        if (key.starts_with(id.Name)) {
            return &id;
        }
    }
    return nullptr;
}

// This unit's line for `id`: the first line of the search whose key is exactly the
// name, so that a name inside another key or value is never taken for it.
// 1 with `own` set, 0 when the unit has no such line (or /proc/env cannot be read), -1
// when its line is unusable.
int UnitLine(const IdentityKey& id, std::string* own) {
    UniquePipe search(popen(id.Search, "r"));
    if (!search) {
        return 0;
    }
    LineReader reader(search.get());
    std::string_view line;
    std::string_view prefix = id.Name;
    while (reader.Next(&line)) {
        if (!line.starts_with(prefix) || line.size() <= prefix.size() ||
            line[prefix.size()] != ':') {
            continue;
        }
        std::string text(line);
        if (text.back() != '\n') {
            text.push_back('\n');  // the next line must not run on into it
        }
        if (text.size() > kMaxUnitLine) {
            UPDATE_LOG("The unit's %s line in %s is longer than %zu characters\n", id.Name,
                       PROC_ENV, kMaxUnitLine);
            return -1;
        }
        *own = std::move(text);
        return 1;
    }
    return 0;
}

}  // namespace

int UPDATE_AdaptManuInfo(const char* source, const char* target) {
    UniqueFile in(std::fopen(source, "r"));
    if (!in) {
        UPDATE_LOG("Read MaunInfoFile: %s failed\n", source);
        return -1;
    }
    // Rebuilt from scratch: a copy left by an earlier run never survives into this one.
    std::string remove = "rm -rf " + UPDATE_ShellQuote(target);
    UPDATE_System(remove.c_str());
    UniqueFd out(open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out.valid()) {
        UPDATE_LOG("Write MaunInfoFile: %s failed\n", target);
        return -1;
    }
    // A failed copy is never left where the loader would find it.
    auto discard = [&] {
        out.reset();
        unlink(target);
        return -1;
    };

    LineReader reader(in.get());
    std::string_view line;
    std::string own;
    while (reader.Next(&line)) {
        if (const IdentityKey* id = IdentityOf(line)) {
            int found = UnitLine(*id, &own);
            if (found < 0) {
                UPDATE_LOG("Write MaunInfoFile: %s failed\n", target);
                return discard();
            }
            if (found == 0) {
                // Keeping the file's line would give this unit another unit's serial
                // number or MAC address.
                UPDATE_LOG("%s has no %s line of this unit: %s is not adapted\n", PROC_ENV,
                           id->Name, source);
                UPDATE_LOG("Write MaunInfoFile: %s failed\n", target);
                return discard();
            }
            line = own;
        }
        if (UPDATE_WriteFull(out.get(), line.data(), line.size()) != 0) {
            UPDATE_LOG("Write MaunInfoFile: %s failed\n", target);
            return discard();
        }
    }
    if (std::ferror(in.get())) {
        UPDATE_LOG("Read MaunInfoFile: %s failed\n", source);
        return discard();
    }
    if (::close(out.release()) != 0) {
        UPDATE_LOG("Write MaunInfoFile: %s failed\n", target);
        unlink(target);
        return -1;
    }
    return 0;
}

int UPDATE_LoadManuInfo(const char* path) {
    UPDATE_LOG_FILE("UPDATE_LoadManuInfo file : %s.\n", path);
    if (access(path, F_OK) != 0) {
        return 0;
    }
    int ret = UPDATE_AdaptManuInfo(path, OEM_MANUINFO_ADAPTED);
    if (ret != 0) {
        UPDATE_LOG_FILE("UPDATE_AdaptManuInfo file failed: %s.\n", path);
        return ret;
    }
    std::string cmd =
        std::string(TOOL_LOADTOOLS) + " " + UPDATE_ShellQuote(OEM_MANUINFO_ADAPTED) + " ManuInfo";
    UPDATE_LOG_FILE("%s\n", cmd.c_str());
    return UPDATE_System(cmd.c_str());
}
