// The versions the upgrade decision records for later steps: written once by
// UPDATE_CheckUpdateValid (worker thread) and only read afterwards.
#pragma once

#include <cstddef>

inline constexpr size_t VERSION_TEXT_SIZE = 129;  // at most 128 characters

extern char LocalPubVersion[VERSION_TEXT_SIZE];    // installed "PUB:"
extern char LocalInnerVersion[VERSION_TEXT_SIZE];  // installed "INN:"
extern char ImagePubVersion[VERSION_TEXT_SIZE];    // the package's PubVersion
