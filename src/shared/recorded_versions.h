// The versions the upgrade decision records for the later steps of a run.
#pragma once

#include <cstddef>

inline constexpr size_t VERSION_TEXT_SIZE = 129;  // at most 128 characters

// Recorded by UPDATE_CheckUpdateValid (worker thread) and only read afterwards.
extern char LocalPubVersion[VERSION_TEXT_SIZE];    // installed "PUB:"
extern char LocalInnerVersion[VERSION_TEXT_SIZE];  // installed "INN:"
extern char ImagePubVersion[VERSION_TEXT_SIZE];    // the package's PubVersion
