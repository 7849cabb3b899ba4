// Reading a run's console. The watch prints from its own thread, so one of its lines
// ("Begin to start watch!") may fall between two lines of the worker: a check of
// several lines asks for them in order, not side by side.
#pragma once

#include <string>

// True when each line of `lines` (split at '\n') appears in `text` after the one before
// it; a line may be part of a longer line of the text.
inline bool ContainsInOrder(const std::string& text, const std::string& lines) {
    size_t at = 0;
    size_t begin = 0;
    while (begin < lines.size()) {
        size_t end = lines.find('\n', begin);
        const bool whole = end != std::string::npos;
        if (!whole) {
            end = lines.size();
        }
        // A line given with its newline must end a line of the text.
        const std::string piece = lines.substr(begin, end - begin + (whole ? 1 : 0));
        const size_t found = text.find(piece, at);
        if (found == std::string::npos) {
            return false;
        }
        at = found + piece.size();
        begin = end + 1;
    }
    return true;
}
