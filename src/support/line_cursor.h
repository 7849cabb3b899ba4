// Reading a text file line by line in constant memory, whatever a line's length.
//
// A line's text ends at its line end or at its first NUL byte, as a C string would. The
// bytes between a NUL and the line end are skipped, so a NUL never glues the next line
// onto this one.
#pragma once

#include <cstdio>
#include <string_view>

class LineCursor {
  public:
    explicit LineCursor(FILE* file) : file_(file) {}

    // Moves to the next line, skipping what is left of the current one. False at the
    // end of the file.
    bool NextLine();
    // The next character of the current line's text, or -1 at its end.
    int Get();

  private:
    FILE* file_;
    bool textEnded_ = true;  // the current line's text is used up
    bool lineEnded_ = true;  // its line end (or the end of the file) has been read
};

// True when the rest of the current line's text contains `needle` (at most 64
// characters).
bool UPDATE_LineContains(LineCursor& line, std::string_view needle);
