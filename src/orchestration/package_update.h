#pragma once

struct UpdateRequest;

// Runs one package update end to end (fetch, checks, application) and gives the run's
// result.
int UPDATE_RunPackageUpdate(UpdateRequest* request);
