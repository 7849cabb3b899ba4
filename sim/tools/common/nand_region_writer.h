// The work of the simulated NAND writers: a region of a file onto a flash-model NAND
// device, through the model's rules.
#pragma once

#include <cstdint>
#include <string>

namespace simtool {

// Writes `length` bytes of `source`, from `offset`, to the NAND device `device` from its
// start, one page per write (the last page padded with 0xFF), skipping bad blocks. A
// page that is not erased, or a region that does not fit the good blocks, fails.
// Returns 0, or 1 after printing "NAME: ..." on standard error.
int write_nand_region(const char* name, const std::string& device, const std::string& source,
                      uint64_t offset, uint64_t length);

}  // namespace simtool
