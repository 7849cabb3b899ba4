// The flash_eraseall applet: erases every good erase block of one MTD device.
#pragma once

// flash_eraseall device. 0 on success; every failure ends the process with status 1.
int FLASH_ERASEALL_Main(int argc, char** argv);
