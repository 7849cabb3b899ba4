#pragma once

// Installs the customer's customisation archive taken from the package: unpacks its
// "oem" directory to /tmp/oem and installs the manufacturing and configuration
// information, the neutral boot logo and the resource pack found there. Each item is
// optional and a failing item does not stop the others. The archive's result: the
// unpacking's, or -1 for an archive refused before anything of it was unpacked.
int UPDATE_LoadCustom(const char* archive);
