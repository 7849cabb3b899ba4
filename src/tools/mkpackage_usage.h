// The --help text of mkpackage.
#pragma once

extern const char* const MKPACKAGE_USAGE;
