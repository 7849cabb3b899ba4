// Ordering of public version texts (module ver_cmp).
//
// A text is a class letter, two characters of the product line, two of the release, and
// optional groups P.., L.., C..... in that order (see VER_Parse). It parses into a
// five-character Type (must match) and a nine-character Value (ordered).
#pragma once

inline constexpr int VER_VALUE_SIZE = 10;  // nine characters and the terminator
inline constexpr int VER_TYPE_SIZE = 6;    // five characters and the terminator

// 1 for a valid text, with Value, Type and C filled (the caller presets C to 0); 0 for
// an invalid one. A text shorter than five characters is invalid.
int VER_Parse(const char* version, char* Value, char* Type, int* C);

// 1 when the image version is newer (or either text ends with 'T'); 0 when both compare
// equal or either text is invalid; -1 when the image is older, the product lines differ,
// or either argument is missing.
int VER_Compare(const char* imgVersion, const char* boardVersion);
