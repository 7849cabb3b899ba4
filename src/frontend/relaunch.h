#pragma once

struct UpdateRequest;

// Hands the whole command line to the update tool inside the package, for words this
// tool does not understand.
int UPDATE_RelaunchFromPackage(UpdateRequest* request, char* szExtraPara);
