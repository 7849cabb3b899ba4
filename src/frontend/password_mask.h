#pragma once

#include "frontend/update_request.h"
