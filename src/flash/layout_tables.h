// The built-in board and partition indexes, searched in order by the layout lookups.
#pragma once

#include "flash/layout.h"

extern const BOARD_INDEX_S kBoardIndex[BOARD_LAYOUT_COUNT];
extern const PART_INDEX_S kPartIndex[PART_TABLE_COUNT];
