// The flashcp applet: copies a file (or a region of it) to an MTD device and verifies it.
#pragma once

int FLASHCP_Main(int argc, char** argv);
