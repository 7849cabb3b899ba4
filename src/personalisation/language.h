#pragma once

// Carries the recorder's language settings across the update.
void UPDATE_ConfigLanguage();
