// Configuration information handed unchanged to the platform's loader.
#pragma once

// Runs "loadtools PATH CfgInfo". 0 when `path` does not exist or the loader succeeded,
// otherwise the loader's result.
int UPDATE_LoadCfgInfo(const char* path);
