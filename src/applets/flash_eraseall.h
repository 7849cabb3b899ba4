// The flash_eraseall applet: erases a whole MTD device.
#pragma once

int FLASH_ERASEALL_Main(int argc, char** argv);
