// The slave chip's boot command. Any text must be cut and read within its buffers;
// a command the fix-up rebuilds must read as right for its layout afterwards, so a
// second update never rewrites it again.
#include <cstring>
#include <string>

#include "bootenv/slave_bootcmd.h"
#include "fuzz_support.h"

namespace {

// The copy stops one byte short of the zeroed buffer, so the text stays terminated however long
// the input is, and texts longer than SLAVE_CMD_SIZE still reach the cutting code.
void CheckCuts(const std::string& text) {
    char work[SLAVE_CMD_SIZE + 8] = {};
    std::memcpy(work, text.data(), text.size() < SLAVE_CMD_SIZE + 7 ? text.size() : SLAVE_CMD_SIZE + 7);
    char* list[SLAVE_CMD_LIST_SIZE] = {};
    const int count = update_nvram_SplitCmdList(work, list);
    FUZZ_CHECK(count >= 0);
    // The second bound keeps the loop inside the list even if the returned count exceeds its
    // slots.
    for (int i = 0; i < count && i < SLAVE_CMD_LIST_SIZE; ++i) {
        FUZZ_CHECK(list[i] >= work && list[i] < work + sizeof work);
        char* argv[SLAVE_CMD_MAXARGS + 1];
        const int words = update_nvram_ParseLine(list[i], argv);
        FUZZ_CHECK(words >= 0 && words <= SLAVE_CMD_MAXARGS && argv[words] == nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t layout = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Cuts the text at its first NUL, so size() below agrees with what a C string reader sees.
    text = text.c_str();
    CheckCuts(text);
    if (text.size() >= SLAVE_CMD_SIZE) {
        return 0;
    }
    char value[SLAVE_CMD_SIZE] = {};
    std::memcpy(value, text.data(), text.size());
    char rebuilt[SLAVE_CMD_SIZE];
    // The filler makes a missing terminator show in the strnlen check below.
    std::memset(rebuilt, 'x', sizeof rebuilt);
    int changed = -1;
    const int ret = update_nvram_ProcSlaveBootCmd(value, rebuilt, &changed, layout);
    FUZZ_CHECK(ret == 0 || ret == -1);
    // The starting -1 fails here, so the call has to set the flag even when it returns -1, and a
    // rebuild may only come with success.
    FUZZ_CHECK(changed == 0 || (ret == 0 && changed == 1));
    if (changed != 1) {
        return 0;
    }
    FUZZ_CHECK(strnlen(rebuilt, sizeof rebuilt) < sizeof rebuilt);
    char again[SLAVE_CMD_SIZE];
    std::memcpy(again, rebuilt, sizeof again);
    char unused[SLAVE_CMD_SIZE];
    int changedAgain = -1;
    FUZZ_CHECK(update_nvram_ProcSlaveBootCmd(again, unused, &changedAgain, layout) == 0);
    FUZZ_CHECK(changedAgain == 0);
    return 0;
}
