/*
 * Appends to NUL-terminated texts in fixed buffers. Each call measures the text first, compares
 * the piece with the room left, and only then copies, so a refused piece changes nothing.
 */
#include "support/para_text.h"

#include <cstring>

namespace para_text {

namespace {

// False when there is no text to append to (missing, or not terminated in `size`);
// otherwise its length and the characters that still fit.
bool Measure(const char* text, size_t size, size_t* used, size_t* room) {
    if (text == nullptr || size == 0) {
        return false;
    }
    *used = strnlen(text, size);
    if (*used == size) {
        return false;
    }
    *room = size - 1 - *used;
    // One byte is kept for the NUL: a buffer of 8 holding "abc" has 3 used and room for 4.
    return true;
}

void Put(char* text, size_t used, std::string_view piece) {
    // An empty view may have a null data pointer, which memcpy must not be given.
    if (!piece.empty()) {
        std::memcpy(text + used, piece.data(), piece.size());
    }
    text[used + piece.size()] = '\0';
}

}  // namespace

bool AppendWhole(char* text, size_t size, std::string_view piece) {
    size_t used = 0;
    size_t room = 0;
    if (!Measure(text, size, &used, &room) || piece.size() > room) {
        return false;
    }
    Put(text, used, piece);
    return true;
}

bool AppendWord(char* text, size_t size, std::string_view word) {
    size_t used = 0;
    size_t room = 0;
    // The blank is counted before anything is written, so a word never goes in without it.
    if (!Measure(text, size, &used, &room) || word.size() + 1 > room) {
        return false;
    }
    Put(text, used, word);
    Put(text, used + word.size(), " ");
    return true;
}

bool AppendWordPrefix(char* text, size_t size, std::string_view words) {
    size_t used = 0;
    size_t room = 0;
    if (!Measure(text, size, &used, &room)) {
        return false;
    }
    if (words.size() <= room) {
        Put(text, used, words);
        return true;
    }
    // With room 4, "ab cd" is cut to "ab c"; its last blank is at 2, so "ab " goes in. Without a
    // blank nothing does.
    size_t blank = words.substr(0, room).rfind(' ');
    if (blank != std::string_view::npos) {
        Put(text, used, words.substr(0, blank + 1));
    }
    return false;
}

}  // namespace para_text
