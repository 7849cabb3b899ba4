#pragma once

struct UpdateRequest;

// The "-debug" request: fetches one component image and writes it.
int UPDATE_LoadImage(const UpdateRequest* request);
