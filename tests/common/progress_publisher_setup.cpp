// Every test program publishes progress the way the tool does once it has started.
#include "orchestration/progress_file.h"

namespace {

const bool kInstalled = (UPDATE_InstallProgressPublisher(), true);

}  // namespace
