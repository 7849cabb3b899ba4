/*
 * Checks the addresses in a slave boot command against a fixed layout table and rebuilds the
 * command for that layout where called for. update_nvram_ProcSlaveBootCmd drives the rest: it cuts
 * the value into commands, parses a copy of the last one as bootm, looks the layout up and, if
 * needed, has the pieces joined again with the row's addresses. Cutting writes zero bytes into the
 * text, so the commands are copied before their words are cut.
 */
#include "bootenv/slave_bootcmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/log.h"

namespace {

// One leading command, three addressed reads and a bootm; the shorter form has two reads and so
// four commands.
constexpr int kMaxCommands = 5;
constexpr const char kSfRead[] = "sf read ";
constexpr size_t kSfReadLen = sizeof kSfRead - 1;

const SLAVE_MEM_INFO_S kSlaveMemInfo[] = {
    {1, {}, 0x91000000, 0x92000000, 0x93000000},
    {0, {}, 0x61000000, 0x62000000, 0x63000000},
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Whether `command`'s first word is exactly `word`.
bool FirstWordIs(const char* command, const char* word) {
    const size_t len = std::strlen(word);
    // The character after the word must end it, so "bootmx" is not taken for "bootm".
    return std::strncmp(command, word, len) == 0 && (command[len] == '\0' || IsBlank(command[len]));
}

}  // namespace

int update_nvram_SplitCmdList(char* text, char* (&list)[SLAVE_CMD_LIST_SIZE]) {
    for (char*& entry : list) {
        entry = nullptr;
    }
    if (text == nullptr) {
        return 0;
    }
    const size_t len = strnlen(text, SLAVE_CMD_SIZE);
    if (len == 0 || len >= SLAVE_CMD_SIZE) {
        return 0;
    }
    int count = 0;
    // Counting goes on past the list's end so that a caller can tell there were too many; the
    // count must be checked before it is used as an index.
    auto add = [&](size_t at) {
        if (count < SLAVE_CMD_LIST_SIZE) {
            list[count] = text + at;
        }
        ++count;
    };
    add(0);
    size_t start = 0;
    bool quoted = false;
    // A ";" at `start` stays in its command: "a;;b" gives "a" and ";b".
    for (size_t i = 0; i < len; ++i) {
        // A cut ";" is already a zero byte here, so it never counts as a backslash.
        const bool escaped = i > 0 && text[i - 1] == '\\';
        if (text[i] == '\'' && !escaped) {
            quoted = !quoted;
        } else if (text[i] == ';' && !quoted && !escaped && i != start) {
            text[i] = '\0';
            start = i + 1;
            if (start < len) {
                add(start);  // a final ";" opens no empty command
            }
        }
    }
    return count;
}

int update_nvram_ParseLine(char* text, char* (&argv)[SLAVE_CMD_MAXARGS + 1]) {
    int argc = 0;
    while (argc < SLAVE_CMD_MAXARGS) {
        while (IsBlank(*text)) {
            ++text;
        }
        if (*text == '\0') {
            argv[argc] = nullptr;
            return argc;
        }
        argv[argc++] = text;
        while (*text != '\0' && !IsBlank(*text)) {
            ++text;
        }
        if (*text == '\0') {
            argv[argc] = nullptr;
            return argc;
        }
        *text++ = '\0';
    }
    // Reached when a blank follows the 32nd word, even if no further word comes; the array's extra
    // entry holds the null.
    argv[argc] = nullptr;
    UPDATE_LOG("** Too many args (max. %d), parsed %d **\n", SLAVE_CMD_MAXARGS, argc);
    return argc;
}

int update_nvram_ParseBootmCmd(char* text, unsigned long* addr1, unsigned long* addr2,
                               unsigned long* addr3) {
    char* argv[SLAVE_CMD_MAXARGS + 1];
    const int argc = update_nvram_ParseLine(text, argv);
    // The count includes the command word, which is not checked here: "bootm 0x61000000
    // 0x62000000" has three words and leaves addr3 at 0.
    if (argc != 3 && argc != 4) {
        return -1;
    }
    *addr1 = std::strtoul(argv[1], nullptr, 16);
    *addr2 = std::strtoul(argv[2], nullptr, 16);
    *addr3 = argc == 4 ? std::strtoul(argv[3], nullptr, 16) : 0;
    UPDATE_LOG("OK, SlaveCmd Env (%s) argc %d OK\n", text, argc);
    return 0;
}

int update_nvram_BuildSfReadCmd(const char* command, unsigned long address, int withAddress,
                                char* out, size_t size) {
    const size_t len = std::strlen(command);
    if (!withAddress) {
        // The 2 covers the ";" and the terminating zero; the returned length leaves the zero out.
        if (len + 2 > size) {
            return -1;
        }
        std::memcpy(out, command, len);
        out[len] = ';';
        out[len + 1] = '\0';
        return static_cast<int>(len + 1);
    }
    char prefix[32];
    const size_t prefixLen =
        static_cast<size_t>(std::snprintf(prefix, sizeof prefix, "sf read %#lx", address));
    // For address 0x61000000 the prefix has 18 characters, so a shorter command is refused even if
    // it begins with "sf read ".
    if (len < prefixLen || std::strncmp(command, kSfRead, kSfReadLen) != 0) {
        return -1;
    }
    // Splice at the end of the old address word, so an old address of another width
    // neither eats nor repeats the next argument.
    const char* oldAddress = command + kSfReadLen;
    const size_t oldLen = std::strcspn(oldAddress, " \t");
    // A quote in the word that goes away would change where the rebuilt list is cut:
    // the rest of the command would swallow the next ";".
    if (oldLen == 0 || std::memchr(oldAddress, '\'', oldLen) != nullptr) {
        return -1;
    }
    const char* rest = oldAddress + oldLen;
    const size_t restLen = std::strlen(rest);
    // `rest` still begins with the blank after the old address, so two blanks follow the new one:
    // "sf read 0x82000000 0x0 0x100" for 0x61000000 gives 18 + 1 + 10 + 1 = 30 characters.
    // update_nvram_ParseLine skips runs of blanks, so the extra one adds no word.
    const size_t total = prefixLen + 1 + restLen + 1;
    if (total + 1 > size) {
        return -1;
    }
    char* at = out;
    std::memcpy(at, prefix, prefixLen);
    at += prefixLen;
    *at++ = ' ';
    std::memcpy(at, rest, restLen);
    at += restLen;
    *at++ = ';';
    *at = '\0';
    return static_cast<int>(total);
}

int update_nvram_BuildBootmCmd(int count, unsigned long addr1, unsigned long addr2,
                               unsigned long addr3, char* out, size_t size) {
    const int n = count == kMaxCommands
                      ? std::snprintf(out, size, "bootm %#lx %#lx %#lx", addr1, addr2, addr3)
                      : std::snprintf(out, size, "bootm %#lx %#lx", addr1, addr2);
    // snprintf returns the length it needed, so a value of `size` or more means the text was cut
    // and is refused.
    return n < 0 || static_cast<size_t>(n) >= size ? -1 : n;
}

const SLAVE_MEM_INFO_S* update_nvram_GetSlaveMemInfo(uint8_t layout) {
    // Matched by ucLayout, not by position: the row for layout 1 comes first.
    for (const SLAVE_MEM_INFO_S& row : kSlaveMemInfo) {
        if (row.ucLayout == layout) {
            return &row;
        }
    }
    return nullptr;
}

namespace {

// The commands rebuilt for `row` into `out` (SLAVE_CMD_SIZE bytes, zeroed). False when a
// piece is not of the shape the rebuild needs or the whole would not fit.
bool RebuildCmdList(char* const* commands, int count, const SLAVE_MEM_INFO_S& row, char* out) {
    if (!FirstWordIs(commands[count - 1], "bootm")) {
        return false;
    }
    const unsigned long addresses[] = {row.ulLoadAddr1, row.ulLoadAddr2, row.ulLoadAddr3};
    size_t used = 0;
    // The first command is kept as it is; command i takes address i - 1, so five commands use all
    // three addresses and four use two. Each piece is written over the terminator of the one
    // before.
    for (int i = 0; i < count - 1; ++i) {
        const int n = update_nvram_BuildSfReadCmd(commands[i], i > 0 ? addresses[i - 1] : 0, i > 0,
                                                  out + used, SLAVE_CMD_SIZE - used);
        if (n < 0) {
            return false;
        }
        used += static_cast<size_t>(n);
    }
    return update_nvram_BuildBootmCmd(count, addresses[0], addresses[1], addresses[2], out + used,
                                      SLAVE_CMD_SIZE - used) >= 0;
}

}  // namespace

int update_nvram_ProcSlaveBootCmd(char* value, char* newValue, int* bChanged, uint8_t layout) {
    *bChanged = 0;
    char* commands[SLAVE_CMD_LIST_SIZE];
    const int count = update_nvram_SplitCmdList(value, commands);
    if (count != kMaxCommands - 1 && count != kMaxCommands) {
        UPDATE_LOG("Failed to decode bootcmd\n");
        return -1;
    }
    // Words are cut in these copies, as the rebuild needs the commands whole. Copying at most one
    // character less than the zeroed row's size keeps its last byte zero.
    char pcTmpArgv[kMaxCommands][SLAVE_CMD_SIZE] = {};
    for (int i = 0; i < count; ++i) {
        UPDATE_LOG("[%s]0. argv[%d]=%s, argc %d\n", __func__, i, commands[i], count);
        std::strncpy(pcTmpArgv[i], commands[i], SLAVE_CMD_SIZE - 1);
    }
    unsigned long addr1 = 0;
    unsigned long addr2 = 0;
    unsigned long addr3 = 0;
    const int ret = update_nvram_ParseBootmCmd(pcTmpArgv[count - 1], &addr1, &addr2, &addr3);
    if (ret != 0) {
        UPDATE_LOG("Ooo, SlaveCmd Env (%s) parse err!!! ret %d\n", pcTmpArgv[count - 1], ret);
        return ret;
    }
    for (int i = 0; i < count; ++i) {
        UPDATE_LOG("[%s]0.1. pcTmpArgv[%d]=%s, argc %d\n", __func__, i, pcTmpArgv[i], count);
    }
    const SLAVE_MEM_INFO_S* row = update_nvram_GetSlaveMemInfo(layout);
    if (row == nullptr) {
        UPDATE_LOG("Failed to get img slave mem info\n");
        return -1;
    }
    if (addr1 == row->ulLoadAddr1 || addr2 == row->ulLoadAddr2 || addr3 == row->ulLoadAddr3) {
        UPDATE_LOG("[%s]SlaveCmd Env Is Correct (%#lx, %#lx, %#lx), nothing to fix up.\n", __func__,
                   addr1, addr2, addr3);
        return 0;
    }
    char rebuilt[SLAVE_CMD_SIZE] = {};
    if (!RebuildCmdList(commands, count, *row, rebuilt)) {
        UPDATE_LOG("Failed to decode bootcmd\n");
        return -1;
    }
    *bChanged = 1;
    UPDATE_LOG("[%s]SlaveCmd Env Is InCorrect, Need to fix up to newValue(%#lx, %#lx, %#lx).\n",
               __func__, static_cast<unsigned long>(row->ulLoadAddr1),
               static_cast<unsigned long>(row->ulLoadAddr2),
               static_cast<unsigned long>(row->ulLoadAddr3));
    for (int i = 0; i < count; ++i) {
        UPDATE_LOG("[%s]0.2. pcTmpArgv[%d]=%s, argc %d\n", __func__, i, pcTmpArgv[i], count);
    }
    // Reached only after a complete rebuild, so on failure newValue is untouched and *bChanged
    // stays 0. The full size is copied, zero tail included.
    std::memcpy(newValue, rebuilt, SLAVE_CMD_SIZE);
    return 0;
}
