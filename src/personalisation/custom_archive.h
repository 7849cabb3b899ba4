// What may come out of a customisation archive: files and directories that stay inside
// the directory they are unpacked into.
#pragma once

// 0 when every member of `archive` is a plain file or directory whose path stays below
// the unpacking directory; `hasOem` then tells whether any member lies under "oem/".
// -1, with the reason in the log file, otherwise.
int UPDATE_CheckCustomArchive(const char* archive, bool* hasOem);

// 0 when the tree below `dir` holds only files and directories; -1 (reason logged)
// when unpacking left a link or a special file there.
int UPDATE_CheckUnpackedTree(const char* dir);
