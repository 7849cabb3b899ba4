#include "support/temp_files.h"

#include <string>

#include "shared/progress_sink.h"
#include "support/device_tools.h"
#include "support/package_file.h"
#include "support/runner.h"

void UPDATE_CleanTemp() {
    UPDATE_System((std::string("rm -rf ") + PATH_PACKAGE + " " + PATH_PS_RESULT).c_str());
    UPDATE_ForgetPackageSource();
}

void UPDATE_CleanRate() {
    UPDATE_CleanTemp();
    UPDATE_System((std::string("rm -rf ") + PATH_UPDATE_RATE).c_str());
}
