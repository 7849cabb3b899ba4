// The usage text.
#pragma once

// Prints the usage text on the console (never in the log file); the lines of image
// types the active board cannot write are left out.
void UPDATE_Usage();
