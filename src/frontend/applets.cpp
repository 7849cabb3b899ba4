/*
 * Maps a command name to its entry routine by a linear, case-sensitive search of a fixed table.
 */
#include "frontend/applets.h"

#include <cstring>

#include "applets/flash_eraseall.h"
#include "applets/flashcp.h"
#include "frontend/update_main.h"

namespace {

constexpr APPLET_S AppletTable[] = {
    {"update", UPDATE_Main},
    {"flashcp", FLASHCP_Main},
    {"flash_eraseall", FLASH_ERASEALL_Main},
};

}  // namespace

AppletEntry UPDATE_FindApplet(const char* name) {
    for (const APPLET_S& applet : AppletTable) {
        if (std::strcmp(applet.Name, name) == 0) {
            return applet.Entry;
        }
    }
    // Reached when no name matches; callers must test the result before calling it.
    return nullptr;
}
