// The simulated NVRAM driver: a variable store file behind the two driver requests.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim_test_support.h"
#include "support/platform.h"

namespace {

// Checks the simulated NVRAM driver, which keeps variables as name=value lines in a text file. The
// helpers set and get fill an NVRAM_ENV_S and pass it to request, which opens the store, sends one
// request and closes it again, so a value must have reached the file for the next request to find
// it. Tests create the store before their first request, because opening a missing one fails. A
// second file, named like the store with .fail added, arms errors for get and set separately.
class SimNvram : public sim_test_support::RecorderTest {
  protected:
    void SetUp() override {
        sim_test_support::RecorderTest::SetUp();
        store = dir + "/hal_nvram";
    }

    // 0, or the errno of one request on a freshly opened store.
    int request(unsigned long number, NVRAM_ENV_S* item) {
        int fd = platform::nvram_open(store.c_str(), O_RDWR);
        if (fd < 0) {
            return errno;
        }
        // The errno is saved before the close, which could overwrite it.
        int rc = platform::nvram_request(fd, number, item) == 0 ? 0 : errno;
        platform::nvram_close(fd);
        return rc;
    }
    int set(const std::string& name, const std::string& value) {
        // The struct starts zeroed and strncpy copies at most one byte less than the field holds,
        // so the text ends inside its field and longer text is cut.
        NVRAM_ENV_S item{};
        std::strncpy(item.szName, name.c_str(), sizeof item.szName - 1);
        std::strncpy(item.szValue, value.c_str(), sizeof item.szValue - 1);
        return request(NVRAM_IOCTL_SET, &item);
    }
    // The value, or "errno N".
    std::string get(const std::string& name) {
        NVRAM_ENV_S item{};
        std::strncpy(item.szName, name.c_str(), sizeof item.szName - 1);
        int rc = request(NVRAM_IOCTL_GET, &item);
        return rc == 0 ? std::string(item.szValue) : "errno " + std::to_string(rc);
    }
    std::string store_text() {
        std::vector<unsigned char> bytes = testcommon::ReadBytes(store);
        return std::string(bytes.begin(), bytes.end());
    }

    std::string store;
};

TEST_F(SimNvram, SetThenGetKeepsEveryCharacter) {
    testcommon::WriteFile(store, std::string());
    // Several of these hold characters that the file format uses itself: newline, backslash and
    // the equals sign.
    const std::pair<std::string, std::string> variables[] = {
        {"slave_bootcmd", "sf read 0x61000000 0x100000 0x300000;bootm 0x61000000 0x62000000"},
        {"multi", "line one\nline two"},
        {"slashes", "a\\;b\\\\c\\n"},
        {"odd=name", "x=y"},
        {"empty", ""},
    };
    for (const auto& [name, value] : variables) {
        ASSERT_EQ(set(name, value), 0) << name;
    }
    // Reading starts once all variables are set, so a set that damaged an earlier line would show
    // here.
    for (const auto& [name, value] : variables) {
        EXPECT_EQ(get(name), value) << name;
    }
    // In the file a backslash is doubled and a newline becomes a backslash and n. An equals sign
    // is escaped in the name alone, because the first unescaped one ends the name; the value x=y
    // needs no escape.
    EXPECT_EQ(store_text(),
              "slave_bootcmd=sf read 0x61000000 0x100000 0x300000;bootm 0x61000000 0x62000000\n"
              "multi=line one\\nline two\n"
              "slashes=a\\\\;b\\\\\\\\c\\\\n\n"
              "odd\\=name=x=y\n"
              "empty=\n");
}

TEST_F(SimNvram, SetReplacesInPlaceAndKeepsTheOthers) {
    testcommon::WriteFile(store, std::string("# the recorder's store\nfirst=1\nsecond=2\n"));
    ASSERT_EQ(set("first", "one"), 0);
    ASSERT_EQ(set("sync_mmap", "1"), 0);
    // The changed variable keeps its place, the new one goes to the end, and the comment line does
    // not survive a set.
    EXPECT_EQ(store_text(), "first=one\nsecond=2\nsync_mmap=1\n");
}

TEST_F(SimNvram, RefusedRequests) {
    testcommon::WriteFile(store, std::string("known=1\n"));
    EXPECT_EQ(get("unknown"), "errno " + std::to_string(ENOENT));
    // An empty name is a bad request, whereas a well-formed name that is not stored is merely not
    // found.
    EXPECT_EQ(get(""), "errno " + std::to_string(EINVAL));

    NVRAM_ENV_S item{};
    std::strcpy(item.szName, "known");
    EXPECT_EQ(request(0x00040616, &item), EINVAL) << "only get and set exist";
    // Fills the field to its last byte, which leaves no room for the ending 0.
    std::memset(item.szName, 'a', sizeof item.szName);
    EXPECT_EQ(request(NVRAM_IOCTL_GET, &item), EINVAL) << "a name must end inside its field";
    // Makes the name valid again, so that the refusal below can come only from the value.
    std::strcpy(item.szName, "known");
    std::memset(item.szValue, 'v', sizeof item.szValue);
    EXPECT_EQ(request(NVRAM_IOCTL_SET, &item), EINVAL) << "a value must end inside its field";
    // None of the refused requests changed the file.
    EXPECT_EQ(store_text(), "known=1\n");

    ::unlink(store.c_str());
    EXPECT_EQ(get("known"), "errno " + std::to_string(ENOENT)) << "no driver: open fails";
}

TEST_F(SimNvram, ArmedFailuresRefuseOnlyTheirRequest) {
    testcommon::WriteFile(store, std::string("known=1\n"));
    // A bare get or set line fails that request with EIO, and a number after the equals sign picks
    // the errno: 28 is ENOSPC and 13 is EACCES on Linux. The line starting with # has no effect.
    struct Case {
        std::string armed;
        int get_errno;
        int set_errno;
    } cases[] = {
        {"get\n", EIO, 0},
        {"set=28\n", 0, ENOSPC},
        {"# neither\nget=13\nset\n", EACCES, EIO},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        testcommon::WriteFile(store + ".fail", c.armed);
        std::string got = get("known");
        EXPECT_EQ(got, c.get_errno == 0 ? "1" : "errno " + std::to_string(c.get_errno)) << c.armed;
        // Sets the value that is already there, so a case that lets the request through leaves the
        // store unchanged for the next one.
        EXPECT_EQ(set("known", "1"), c.set_errno) << c.armed;
    }
    ::unlink((store + ".fail").c_str());
    EXPECT_EQ(set("known", "2"), 0);
    EXPECT_EQ(store_text(), "known=2\n");
}

TEST_F(SimNvram, LongestValueFitsItsField) {
    testcommon::WriteFile(store, std::string());
    // One byte of the field is needed for the ending 0.
    std::string longest(sizeof(NVRAM_ENV_S::szValue) - 1, 'x');
    ASSERT_EQ(set("long", longest), 0);
    EXPECT_EQ(get("long"), longest);
    // A hand-written store may hold more than the field takes: the value is cut.
    testcommon::WriteFile(store, "long=" + longest + "yz\n");
    // The two extra characters are dropped on reading, while a set whose value fills the whole
    // field is refused with EINVAL.
    EXPECT_EQ(get("long"), longest);
}

}  // namespace
