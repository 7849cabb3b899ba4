// A small file that other programs poll, published whole: the new text goes to a fresh
// file beside it, which then takes the name in one rename, so a reader never sees it
// empty or half-written, and a link planted at the name is replaced, never followed.
#pragma once

#include <sys/types.h>

#include <string_view>

enum class REPLACE_E { Done, OpenFailed, WriteFailed };

REPLACE_E UPDATE_ReplaceFile(const char* path, std::string_view text, mode_t mode);
