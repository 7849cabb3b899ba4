#include "personalisation/language.h"

#include "support/log.h"

// Stand-in until the language settings land.
void UPDATE_ConfigLanguage() {
    UPDATE_LOG("the language configuration is not available yet\n");
}
