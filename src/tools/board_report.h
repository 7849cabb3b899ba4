// pkginfo's view of a package from one board's side.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "shared/package_format.h"

// For the selected board (SelectBoard): each present position with its role, where it
// goes and its size against the partition's, then the images an "all" update writes.
// `entries` is the package's table by position. Returns the number of images larger
// than their partitions.
int PrintBoardView(uint32_t key, const std::vector<SUB_IMAGE_S>& entries, FILE* out);
