// The operator's yes/no before a boot loader update, read from a raw terminal.
#pragma once

#include <cstddef>

inline constexpr size_t CONFIRM_BUFFER_SIZE = 1024;
inline constexpr size_t CONFIRM_ANSWER_CHARS = 511;

// 0 when the answer is exactly "yes" or "y", -1 otherwise (end of input included).
int UPDATE_Confirm();
// Reads one line up to a carriage return from standard input into `buffer` (at least
// CONFIRM_ANSWER_CHARS + 1 bytes), with backspace and arrow keys handled. 0, or -1 when
// the input ended first (the text read so far is kept, terminated).
int UPDATE_ReadLine(char* buffer);
