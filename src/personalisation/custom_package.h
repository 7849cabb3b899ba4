#pragma once

// Installs the customer's customisation archive taken from the package.
int UPDATE_LoadCustom(const char* archive);
