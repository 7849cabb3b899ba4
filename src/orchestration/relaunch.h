#pragma once

struct UpdateRequest;

// Hands the whole command line to the update tool inside the package, for words this
// tool does not understand. The log names those words; when no package tool took
// them and the run fails, so does the console's last line.
int UPDATE_RelaunchFromPackage(UpdateRequest* request, char* szExtraPara);
