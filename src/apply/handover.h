// The first stage of a pass: the images are written by the tool that came with them.
#pragma once

#include "apply/link_package.h"
#include "shared/update_pass.h"

struct SUB_IMAGE_TABLE_S;

// Unpacks the package's own tool and lets it run the pass, the package kept under a
// second name meanwhile. The relaunched tool's result, or the first failure's.
int UPDATE_HandOverPass(UPDATE_PASS_S* pass, UPDATE_LINK_S* link);
// Unpacks the tool the package carries to /tmp/busybox, where UPDATE_LaunchUpdate runs
// it. 0; -1 when the package carries none; or the unpacking's failure.
int UPDATE_UnpackPackageTool(const SUB_IMAGE_TABLE_S* table, const char* pszBinFile);
