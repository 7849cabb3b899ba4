// The boot logo and the resource pack of a customisation archive, written by the
// platform's "flash_tool".
#pragma once

// Moves /tmp/oem/NAME to /tmp and writes it with "flash_tool w". 0 when the file is
// absent, otherwise the failing command's result.
int UPDATE_LoadLogoFile(const char* name);

// Wraps /tmp/oem/NAME, under its bare name, in /tmp/res_compress.tar.gz and writes that
// with "flash_tool w". 0 when the file is absent, otherwise the failing command's result.
int UPDATE_LoadResFile(const char* name);
