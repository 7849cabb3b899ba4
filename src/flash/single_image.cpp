#include "flash/single_image.h"

#include "support/log.h"

// Stand-in until the single-image update lands: it fails rather than report a write
// that did not happen.
int UPDATE_LoadImage(const UpdateRequest* /*request*/) {
    UPDATE_LOG("the single-image update is not available yet\n");
    return -1;
}
