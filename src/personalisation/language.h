#pragma once

// Carries the recorder's language settings across the update: the default and the
// supported languages of /var/devcap/devcap.xml go to the configuration loader through
// /tmp/cfginfo.txt. Every failure is logged; the update goes on regardless.
void UPDATE_ConfigLanguage();
