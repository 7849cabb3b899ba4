#pragma once

struct UpdateRequest;

// Names the package: its file name on the server and its path on the recorder (two
// texts of UPDATE_PATH_SIZE bytes).
void UPDATE_GetBinPath(const UpdateRequest* request, char* serverName, char* localPath);
