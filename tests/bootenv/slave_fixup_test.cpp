// The fix-up through the NVRAM driver and the "-fix" entry point, on the simulated store.
#include "bootenv/slave_fixup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "bootenv/bootenv_files.h"
#include "bootenv/env_update.h"

namespace {

using bootenv_files::Console;
using bootenv_files::kStore;
using bootenv_files::Read;
using testcommon::WriteFile;

const std::string kLayout0 =
    "sf probe 0;sf read 0x61000000 0x100000 0x300000;sf read 0x62000000 0x400000 "
    "0x200000;bootm 0x61000000 0x62000000";
// What a rebuild of kLayout0 for layout 1 gives: new addresses in both sf reads and in the bootm,
// and a second blank after each sf read address.
const std::string kLayout1 =
    "sf probe 0;sf read 0x91000000  0x100000 0x300000;sf read 0x92000000  0x400000 "
    "0x200000;bootm 0x91000000 0x92000000";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(SlaveFixup, RewritesOnceThenFindsItRight) {
    SKIP_OUTSIDE_RECORDER();
    // The second variable shows that the rewrite touches slave_bootcmd alone.
    WriteFile(kStore, "other=kept\nslave_bootcmd=" + kLayout0 + "\n");
    // No result expected in these tests, so a call that never ran cannot pass for a success.
    int result = -9;
    std::string said = Console([&] { result = update_nvram_UpdateEnv(1); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Read(kStore), "other=kept\nslave_bootcmd=" + kLayout1 + "\n");
    EXPECT_TRUE(Has(said, kLayout0 + "\n")) << said;
    EXPECT_TRUE(Has(said,
                    "[update_nvram_FixupSlaveCmdEnv4Hi3536]Fixed up Env&Value::: "
                    "slave_bootcmd => " +
                        kLayout1 + " OK \n"))
        << said;
    EXPECT_TRUE(Has(said, "\nsuccess to update env\n")) << said;

    // The second run meets its own output. It must recognise the addresses, report success and
    // write nothing, so running the fix-up again does no harm.
    said = Console([&] { result = update_nvram_UpdateEnv(1); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Read(kStore), "other=kept\nslave_bootcmd=" + kLayout1 + "\n");
    EXPECT_TRUE(Has(said, "Is Correct (0x91000000, 0x92000000, 0)")) << said;
    EXPECT_FALSE(Has(said, "Fixed up")) << said;

    // Only the low 8 bits of the mode name the layout: 256 is layout 0. Each rebuild
    // keeps the blank that followed the old address.
    EXPECT_EQ(update_nvram_UpdateEnv(256), 0);
    // The blanks after an sf read address grow by one with each rebuild: one in kLayout0, two in
    // kLayout1, three here.
    EXPECT_EQ(Read(kStore),
              "other=kept\nslave_bootcmd=sf probe 0;sf read 0x61000000   0x100000 0x300000;sf read "
              "0x62000000   0x400000 0x200000;bootm 0x61000000 0x62000000\n");
}

// Every failure leaves the variable as it was and says why.
TEST(SlaveFixup, Failures) {
    SKIP_OUTSIDE_RECORDER();
    const struct {
        const char* what;
        std::string store;
        // Names the driver call to refuse; an empty text refuses none.
        const char* armed;
        // -2 when the variable cannot be read or written, -1 when its value cannot be decoded.
        int result;
        // Only a part of the output. The undecodable row prints just "sf probe 0" because decoding
        // has already cut the value at its first separator.
        std::string says;
    } cases[] = {
        {"no such variable", "other=1\n", "", -2, "faild to get etnv, name slave_bootcmd\n"},
        {"the driver fails on get", "slave_bootcmd=" + kLayout0 + "\n", "get\n", -2,
         "faild to get etnv, name slave_bootcmd\n"},
        {"the driver fails on set", "slave_bootcmd=" + kLayout0 + "\n", "set\n", -2,
         "]To Fixed up Env slave_bootcmd=>" + kLayout1 + " err, ret -2\n"},
        {"undecodable", "slave_bootcmd=sf probe 0;bootm 0x61000000 0x62000000\n", "", -1,
         "]Proc SlaveBootCmd Env slave_bootcmd=>sf probe 0 err, bChanged 0, ret -1\n"},
        {"5119 characters", "slave_bootcmd=" + std::string(5119, 'x') + "\n", "", -1,
         "Failed to decode bootcmd\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kStore, c.store);
        // Written for each row, empty or not, so that a refusal set up by the row before does not
        // carry over.
        WriteFile(std::string(kStore) + ".fail", c.armed);
        int result = 0;
        std::string said = Console([&] { result = update_nvram_UpdateEnv(1); });
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(Has(said, c.says)) << said;
        EXPECT_TRUE(Has(said, "\nFailed to update main env\n")) << said;
        // Matters most for the refused set: by then the new value was already built, as the
        // message shows, yet the store must still hold the old one.
        EXPECT_EQ(Read(kStore), c.store);
    }
}

}  // namespace
