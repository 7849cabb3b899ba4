/*
 * Reads a stdio stream a character at a time, with one flag for the end of the text handed out and
 * one for the line end having been read. NextLine must succeed before Get gives anything, and a
 * search uses up the characters it looks at.
 */
#include "support/line_cursor.h"

#include <cstring>

bool LineCursor::NextLine() {
    while (!lineEnded_) {
        int c = getc_unlocked(file_);
        lineEnded_ = c == '\n' || c == EOF;
    }
    // Peeks for one more character, so "a\n" counts as one line, not two.
    int c = getc_unlocked(file_);
    if (c == EOF) {
        return false;
    }
    std::ungetc(c, file_);
    textEnded_ = false;
    lineEnded_ = false;
    return true;
}

int LineCursor::Get() {
    if (textEnded_) {
        return -1;
    }
    int c = getc_unlocked(file_);
    if (c == '\n' || c == EOF) {
        textEnded_ = true;
        lineEnded_ = true;
        return -1;
    }
    // lineEnded_ stays false here, which makes the next NextLine read on to the real line end.
    if (c == '\0') {
        textEnded_ = true;
        return -1;
    }
    return c;
}

bool UPDATE_LineContains(LineCursor& line, std::string_view needle) {
    // A window of the last needle.size() characters slides along the line.
    char window[64];
    const std::size_t size = needle.size();
    if (size == 0 || size > sizeof window) {
        return size == 0;
    }
    std::size_t filled = 0;
    for (int c = line.Get(); c >= 0; c = line.Get()) {
        if (filled == size) {
            std::memmove(window, window + 1, size - 1);
            --filled;
        }
        window[filled++] = static_cast<char>(c);
        if (filled == size && std::string_view(window, size) == needle) {
            return true;
        }
    }
    return false;
}
