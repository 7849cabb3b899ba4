// The built-in board and partition indexes, searched in order by the layout lookups.
#pragma once

#include "flash/layout.h"

extern const BOARD_INDEX_S BoardIndex[BOARD_LAYOUT_COUNT];
extern const PART_INDEX_S PartIndex[PART_TABLE_COUNT];
