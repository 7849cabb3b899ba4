// Appending to the fixed-size parameter texts of the front end. Pieces go in whole or
// not at all, so a text that is full still ends on a word boundary and a relaunched
// tool never sees half a word.
#pragma once

#include <cstddef>
#include <string_view>

namespace para_text {

// Appends `piece` when all of it fits with the terminating NUL in `size` bytes.
bool AppendWhole(char* text, size_t size, std::string_view piece);
// Appends `word` and one blank, whole or not at all.
bool AppendWord(char* text, size_t size, std::string_view word);
// Appends all of `words` when it fits; otherwise the longest prefix that ends on a
// blank and fits. True when all of it went in.
bool AppendWordPrefix(char* text, size_t size, std::string_view words);

}  // namespace para_text
