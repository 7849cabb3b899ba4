// Boot loader variables through the NVRAM driver (the simulated store at /dev/hal_nvram).
#include "bootenv/nvram_access.h"
#include "support/set_env_to_flash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "bootenv/bootenv_files.h"
#include "support/log.h"

namespace {

using bootenv_files::Console;
using bootenv_files::kStore;
using bootenv_files::Read;
using testcommon::WriteFile;

// Builds a zeroed item and copies at most one byte less than each field holds, so both strings
// stay terminated and longer text is cut silently. A get needs only the name, hence the empty
// default value.
NVRAM_ENV_S Item(const std::string& name, const std::string& value = "") {
    NVRAM_ENV_S item{};
    std::strncpy(item.szName, name.c_str(), sizeof item.szName - 1);
    std::strncpy(item.szValue, value.c_str(), sizeof item.szValue - 1);
    return item;
}

TEST(NvramAccess, SetThenGetAndTheRefusedName) {
    SKIP_OUTSIDE_RECORDER();
    WriteFile(kStore, "");
    const std::string value = "sf probe 0;sf read 0x61000000 0x100000 0x300000;bootm 0x61000000";
    NVRAM_ENV_S set = Item("slave_bootcmd", value);
    EXPECT_EQ(update_nvram_SetEnv(&set), 0);

    // The value starts out empty, so the match below can only come from what the driver returned.
    NVRAM_ENV_S got = Item("slave_bootcmd");
    EXPECT_EQ(update_nvram_GetEnv(&got), 0);
    EXPECT_EQ(std::string(got.szValue), value);

    NVRAM_ENV_S unknown = Item("no_such_variable");
    // Starts as the success code, so the -2 checked below has to come from the call.
    int result = 0;
    EXPECT_EQ(Console([&] { result = update_nvram_GetEnv(&unknown); }),
              "Failed to get nvram value of no_such_variable, errno(" +
                  std::string(std::strerror(ENOENT)) + ")\n");
    EXPECT_EQ(result, -2);
}

// Each failing driver: the results of the three calls and what they print; the store
// is never changed by a failing call.
TEST(NvramAccess, DriverFailures) {
    SKIP_OUTSIDE_RECORDER();
    const std::string eio = std::strerror(EIO);
    const struct {
        const char* what;
        // Otherwise the name of the driver call that must fail, written to the store's ".fail"
        // file.
        const char* armed;  // nullptr: no driver at all
        // On failure the first two calls return -2, while SetEnvToFlash returns -1.
        int get, set, toFlash;
        std::string getSays, setSays, toFlashSays;
        // With only get refused, both writes go through: known turns from 1 to 2 and sync_mmap=1
        // is appended. With set refused the store keeps its starting line, known=1.
        const char* storeAfter;  // nullptr: still absent
    } cases[] = {
        {"no driver", nullptr, -2, -2, -1, "open /dev/hal_nvram\n", "open /dev/hal_nvram\n",
         "open /dev/hal_nvram failed in SetEnvToFlash at line ", nullptr},
        {"get refused", "get\n", -2, 0, 0,
         "Failed to get nvram value of known, errno(" + eio + ")\n", "", "",
         "known=2\nsync_mmap=1\n"},
        {"set refused", "set\n", 0, -2, -1, "",
         "Failed to set nvram value(2) of known, errno(" + eio + ")\n",
         "Failed to set nvram value(1) of sync_mmap, errno(" + eio + ")\n", "known=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts from the same store, since the row before may have changed or removed
        // it.
        WriteFile(kStore, "known=1\n");
        if (c.armed == nullptr) {
            ::unlink(kStore);
        } else {
            WriteFile(std::string(kStore) + ".fail", c.armed);
        }
        int result = 0;
        NVRAM_ENV_S get = Item("known");
        EXPECT_EQ(Console([&] { result = update_nvram_GetEnv(&get); }), c.getSays);
        EXPECT_EQ(result, c.get);
        NVRAM_ENV_S set = Item("known", "2");
        EXPECT_EQ(Console([&] { result = update_nvram_SetEnv(&set); }), c.setSays);
        EXPECT_EQ(result, c.set);
        NVRAM_ENV_S sync = Item("sync_mmap", "1");
        std::string said = Console([&] { result = SetEnvToFlash(&sync); });
        // Compared only as far as the expected text goes, because the message for a missing driver
        // ends in a source line number that changes with edits.
        EXPECT_EQ(said.substr(0, c.toFlashSays.size()), c.toFlashSays);
        EXPECT_EQ(result, c.toFlash);
        if (c.storeAfter == nullptr) {
            // The failed set calls must not have created the store.
            EXPECT_NE(::access(kStore, F_OK), 0);
        } else {
            EXPECT_EQ(Read(kStore), c.storeAfter);
        }
        ::unlink((std::string(kStore) + ".fail").c_str());
    }
}

TEST(NvramAccess, SetEnvToFlashWritesTheConsoleOnly) {
    SKIP_OUTSIDE_RECORDER();
    ::unlink(kStore);
    // Emptied first, so that text left by an earlier run cannot satisfy or spoil the searches
    // below.
    WriteFile(UPDATE_LOG_PATH, "");
    ASSERT_EQ(UPDATE_OpenLog(), 0);
    NVRAM_ENV_S sync = Item("sync_mmap", "1");
    NVRAM_ENV_S get = Item("known");
    // With the store gone both calls fail to open the driver, and each reports it in its own way.
    Console([&] {
        SetEnvToFlash(&sync);
        update_nvram_GetEnv(&get);
    });
    // Closed before reading, so the log is complete when it is searched.
    UPDATE_CloseLog();
    const std::string log = Read(UPDATE_LOG_PATH);
    // A missing message proves something only if the log was really being written, which the next
    // check shows: update_nvram_GetEnv did leave its line there.
    EXPECT_EQ(log.find("SetEnvToFlash"), std::string::npos) << log;
    EXPECT_NE(log.find("open /dev/hal_nvram\n"), std::string::npos) << log;
}

}  // namespace
