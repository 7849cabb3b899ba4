#pragma once

#include "apply/update_pass.h"

// Applies the package in passes. 0, or the nonzero result of the first failing pass.
int UPDATE_ApplyPackage(UPDATE_PASS_S* pass);
