// The slave chip's boot command ("slave_bootcmd"): cutting it into commands and words,
// reading its bootm addresses, and rebuilding it for a slave memory layout. Pure text
// work on bounded buffers; the NVRAM side is in slave_fixup.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t SLAVE_CMD_SIZE = 1024;  // the value and each work copy
inline constexpr int SLAVE_CMD_MAXARGS = 32;    // words of one command
inline constexpr int SLAVE_CMD_LIST_SIZE = 8;   // command starts kept; more are only counted

// Load addresses of the slave's images for one memory layout.
struct SLAVE_MEM_INFO_S {
    uint8_t ucLayout;
    uint8_t aucReserved[19];
    uint32_t ulLoadAddr1;
    uint32_t ulLoadAddr2;
    uint32_t ulLoadAddr3;
};
static_assert(sizeof(SLAVE_MEM_INFO_S) == 32);

// Cuts `text` in place at each ";" outside single quotes, not escaped by a backslash and
// not the first character of its command. The first SLAVE_CMD_LIST_SIZE command starts go
// into `list`. Returns the number of commands; 0 for a missing or empty text and for one
// of SLAVE_CMD_SIZE characters or more.
int update_nvram_SplitCmdList(char* text, char* (&list)[SLAVE_CMD_LIST_SIZE]);
// Cuts one command in place into words separated by blanks and tabs; `argv` ends with a
// null entry. At most SLAVE_CMD_MAXARGS words: more logs the limit and returns it.
int update_nvram_ParseLine(char* text, char* (&argv)[SLAVE_CMD_MAXARGS + 1]);
// Reads the two or three hexadecimal addresses of a bootm command (cut in place). 0, or
// -1 unless the command has 3 or 4 words. addr3 is 0 for three words.
int update_nvram_ParseBootmCmd(char* text, unsigned long* addr1, unsigned long* addr2,
                               unsigned long* addr3);
// Writes `command` and ";" into `out` (room for `size` bytes), with the load address
// replaced by `address` when `withAddress` is set. Returns the length written, or -1
// when the result does not fit or an addressed command is no "sf read ADDRESS ..." at
// least as long as its new prefix, or its old address holds a quote.
int update_nvram_BuildSfReadCmd(const char* command, unsigned long address, int withAddress,
                                char* out, size_t size);
// Writes the bootm command: three addresses when `count` is 5, else two. The length
// written, or -1 when it does not fit.
int update_nvram_BuildBootmCmd(int count, unsigned long addr1, unsigned long addr2,
                               unsigned long addr3, char* out, size_t size);
// The table row of `layout`, or nullptr.
const SLAVE_MEM_INFO_S* update_nvram_GetSlaveMemInfo(uint8_t layout);
// Checks the boot command `value` (cut in place, useless as a whole afterwards) against
// `layout`. 0 with *bChanged 0 when it is right, 0 with *bChanged 1 and the rebuilt
// command in `newValue` (SLAVE_CMD_SIZE bytes) when it was not, -1 when it cannot be
// decoded or the layout is unknown.
int update_nvram_ProcSlaveBootCmd(char* value, char* newValue, int* bChanged, uint8_t layout);
