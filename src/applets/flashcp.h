// The flashcp applet: copies a region of a file onto an MTD device, erasing the blocks
// it will occupy first and reading it back afterwards.
#pragma once

// flashcp [-g file_offset] [-l file_length] [-o flash_offset] file device. 0 on
// success; every failure ends the process with status 1.
int FLASHCP_Main(int argc, char** argv);
