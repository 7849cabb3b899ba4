// What the HTTP download judges in a server's answer: the status, the Content-Range of
// a resumed transfer and whether the whole download is a package.
#pragma once

#include <cstddef>
#include <cstdint>

// The head of the last answer of one pass (redirects reset it with their status line).
struct HTTP_ANSWER_S {
    long Status = 0;
    int64_t RangeStart = -1;  // "Content-Range: bytes START-END/TOTAL"
    int64_t RangeTotal = -1;
};

// Reads one header line (`size` bytes, not terminated) into `answer`.
void UPDATE_JudgeHeaderLine(const char* line, size_t size, HTTP_ANSWER_S* answer);
// True when an answer to a request from byte `offset` is the rest of the same file:
// 206 starting there, with the whole length announced before (-1: not known) if any.
bool UPDATE_IsResumeOfSameFile(const HTTP_ANSWER_S& answer, int64_t offset, int64_t wholeLength);
// True when a transfer of `passes` passes that ended with `status` and brought `size`
// bytes (one pass: its announced length; several: all they wrote) is a package.
bool UPDATE_IsWholePackage(long status, int passes, double size);
