/*
 * Turns header lines into a small record, from which the resume check decides whether a body
 * continues the same file; a separate check decides whether the finished transfer counts as a
 * package.
 */
#include "acquisition/http_answer.h"

#include <strings.h>

#include <cstdio>
#include <string>

namespace {

// Anything shorter is a server's error page, not a package.
constexpr double kMinPackageSize = 10240;

}  // namespace

void UPDATE_JudgeHeaderLine(const char* line, size_t size, HTTP_ANSWER_S* answer) {
    std::string text(line, size);
    unsigned code = 0;
    if (std::sscanf(text.c_str(), "HTTP/%*s %u", &code) == 1) {
        answer->Status = static_cast<long>(code);
        // A status line begins a new answer, so a range seen in a redirect must not vouch for the
        // next one.
        answer->RangeStart = -1;
        answer->RangeTotal = -1;
    }
    long long start = -1;
    long long end = -1;
    long long total = -1;
    if (strncasecmp(text.c_str(), "Content-Range:", 14) == 0) {
        if (std::sscanf(text.c_str() + 14, " bytes %lld-%lld/%lld", &start, &end, &total) >= 2) {
            answer->RangeStart = start;
            answer->RangeTotal = total;
        }
    }
}

bool UPDATE_IsResumeOfSameFile(const HTTP_ANSWER_S& answer, int64_t offset, int64_t wholeLength) {
    return answer.Status == 206 && answer.RangeStart == offset &&
           (wholeLength < 0 || answer.RangeTotal < 0 || answer.RangeTotal == wholeLength);
}

bool UPDATE_IsWholePackage(long status, int passes, double size) {
    // A 206 as last status is normal only after a resume.
    bool answered = status == 200 || (passes > 1 && status == 206);
    return answered && size >= kMinPackageSize;
}
