// The unit's languages as its capability file /var/devcap/devcap.xml states them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "personalisation/language_codes.h"

inline constexpr const char* DEVCAP_PATH = "/var/devcap/devcap.xml";

// Reads the supported set (attribute SupportLanguage of the first ACustomCfg element)
// and the default language (text of the first CurLanguage element). 0 with both filled
// when the default is one of the supported languages; -1, with the reason logged and
// the outputs untouched, otherwise.
int UPDATE_GetXmlLanguage(uint32_t support[LANG_WORDS], uint8_t* defaultLang);

// Splits `text` at "," and stores up to `count` decimal numbers in `words` (extra
// numbers are ignored, missing ones are left as they are). Blanks around a number are
// allowed; anything else that is not a number from 0 to 4294967295 makes the text
// malformed. The count of numbers stored, or -1 for malformed text.
int UPDATE_ParseWords(const char* text, size_t count, uint32_t* words);
