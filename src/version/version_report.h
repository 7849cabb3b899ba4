// The version report of the information words.
#pragma once

// Prints the version report of kind 0 (inner version) or 20 (full) on the console.
void UPDATE_PrintVersion(int kind);
