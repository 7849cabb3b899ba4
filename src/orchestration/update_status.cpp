#include "orchestration/update_status.h"

UPDATE_STATUS_S UpdateStatus = {};
