#pragma once

struct UpdateRequest;

// The threaded package update of an ordinary run: starts the worker, waits for its
// outcome, and runs the completion step. The run's result.
int UPDATE_RunPackageUpdate(UpdateRequest* request);
