#pragma once

#include <memory>

struct UpdateRequest;

// The single-image update of a "-debug" run: the one component written, then the
// completion step; a failure releases the request and reboots through the board's own
// helper. The run's result.
int UPDATE_RunSingleImage(std::unique_ptr<UpdateRequest>& request);
