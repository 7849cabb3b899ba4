#pragma once

// Asks init to shut the recorder down (three times, after 6, 2 and 1 seconds), then the
// board's reset line. Returns only if nothing of that ended the process.
void UPDATE_Reboot();
