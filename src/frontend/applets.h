// The applets of the executable, chosen by the first command-line word.
#pragma once

using AppletEntry = int (*)(int argc, char** argv);

struct APPLET_S {
    const char* Name;
    AppletEntry Entry;
};

// Entry routine of the applet named `name` (exact text), or nullptr.
AppletEntry UPDATE_FindApplet(const char* name);
