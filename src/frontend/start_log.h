#pragma once

struct UpdateRequest;

// The two start-up lines of an update run; the password never appears.
void UPDATE_LogStart(int argc, char** argv, const UpdateRequest* request);
