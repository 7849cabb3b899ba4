/*
 * Defines the version buffers zero-filled, so each reads as empty text until recorded.
 */
#include "shared/recorded_versions.h"

char LocalPubVersion[VERSION_TEXT_SIZE] = {};
char LocalInnerVersion[VERSION_TEXT_SIZE] = {};
char ImagePubVersion[VERSION_TEXT_SIZE] = {};
