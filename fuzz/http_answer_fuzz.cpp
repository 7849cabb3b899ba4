// The HTTP answers the download judges. The input is a resume offset, the whole length
// an earlier answer announced, and header lines. Every line must be read without a
// fault; the status and Content-Range of well-formed lines are checked against a plain
// reading, and a resume is accepted only as the rest of the same file.
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/http_answer.h"
#include "fuzz_support.h"

namespace {

std::optional<int64_t> Digits(std::string_view text) {
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        v = v * 10 + (c - '0');
    }
    return v;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// The plain reading of one line; false when the line is one the model does not read
// (a status or range line in another form than the usual one).
bool ModelLine(std::string_view line, HTTP_ANSWER_S* answer) {
    if (line.find('\0') != std::string_view::npos) {
        return false;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.starts_with("HTTP/")) {
        size_t blank = line.find(' ');
        // "HTTP/VERSION CODE" and an optional reason after a blank.
        if (blank == std::string_view::npos || blank == 5 || line.size() < blank + 4 ||
            line.find_first_of(" \t\v\f\r\n", 5) != blank ||
            (line.size() > blank + 4 && line[blank + 4] != ' ')) {
            return false;
        }
        std::optional<int64_t> code = Digits(line.substr(blank + 1, 3));
        if (!code) {
            return false;
        }
        *answer = HTTP_ANSWER_S{};
        answer->Status = static_cast<long>(*code);
        return true;
    }
    if (!StartsNoCase(line, "Content-Range:")) {
        return true;
    }
    std::string_view rest = line.substr(14);
    if (!rest.starts_with(" bytes ")) {
        return false;
    }
    rest.remove_prefix(7);
    size_t dash = rest.find('-');
    size_t slash = rest.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
        return false;
    }
    auto start = Digits(rest.substr(0, dash));
    auto end = Digits(rest.substr(dash + 1, slash - dash - 1));
    // "*": the server does not know the whole length.
    std::string_view totalText = rest.substr(slash + 1);
    auto total = totalText == "*" ? std::optional<int64_t>(-1) : Digits(totalText);
    if (!start || !end || !total) {
        return false;
    }
    answer->RangeStart = *start;
    answer->RangeTotal = *total;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    const int64_t offset = static_cast<int64_t>(data[0] | (data[1] << 8));
    const int64_t whole = data[2] == 0 ? -1 : static_cast<int64_t>(data[2]) << 8 | data[3];
    std::vector<std::string> lines = fuzz::Words(data + 4, size - 4, '\n');
    HTTP_ANSWER_S got;
    HTTP_ANSWER_S model;
    bool readable = true;
    for (std::string& line : lines) {
        line += "\r\n";  // curl hands each header line over with its line end
        UPDATE_JudgeHeaderLine(line.data(), line.size(), &got);
        readable = ModelLine(line, &model) && readable;
    }
    if (readable) {
        FUZZ_CHECK(got.Status == model.Status);
        FUZZ_CHECK(got.RangeStart == model.RangeStart && got.RangeTotal == model.RangeTotal);
    }
    if (UPDATE_IsResumeOfSameFile(got, offset, whole)) {
        FUZZ_CHECK(got.Status == 206 && got.RangeStart == offset);
        FUZZ_CHECK(whole < 0 || got.RangeTotal < 0 || got.RangeTotal == whole);
    }
    return 0;
}
