// What every simulated recorder program does first: write its command line to
// /.sim/calls.log and obey /.sim/fail/NAME. Plus the small helpers they share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace simtool {

inline constexpr const char* SIM_STATE_DIR = "/.sim";

// First runs /.sim/before/NAME with the call's arguments when it is executable, and
// waits for it. Then appends "NAME ARG..." (shell-quoted words) to /.sim/calls.log, creating /.sim
// when missing. Then, when /.sim/fail/NAME holds "status=S count=C", uses up one failure (count 0
// or missing: every call fails) and returns S (1 when missing). Returns -1 when the program is to
// do its work.
int begin_call(const char* name, int argc, char** argv);

// One word as the shell reads it: bare when it holds only safe characters, otherwise
// in single quotes.
std::string quote_word(std::string_view word);

// Prints "NAME: usage: USAGE" on standard error and exits with status 2.
[[noreturn]] void refuse(const char* name, const char* usage);
// Prints "NAME: MESSAGE" on standard error and exits with status 1.
[[noreturn]] void die(const char* name, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A number in decimal, 0x hexadecimal or leading-zero octal.
bool parse_number(const char* text, uint64_t* value);
// A number that must be written as 0x and lower- or upper-case hexadecimal digits.
bool parse_hex_number(const char* text, uint64_t* value);

// mkdir -p.
bool make_dirs(const std::string& path);
// Copies `length` bytes of `from` starting at `offset` into `to` at `to_offset`; with
// `truncate` the target holds nothing else afterwards. false with errno set.
bool copy_region(const std::string& from, uint64_t offset, uint64_t length, const std::string& to,
                 uint64_t to_offset, bool truncate);
// Copies a whole file.
bool copy_file(const std::string& from, const std::string& to);
// The size of a regular file, or false.
bool file_size(const std::string& path, uint64_t* size);
std::string base_name(const std::string& path);

}  // namespace simtool
