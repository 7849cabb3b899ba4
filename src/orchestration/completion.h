// What the operator sees at the end of a run: the per-component summary and the reboot.
#pragma once

struct UpdateRequest;

// The summary of a successful update: nothing for a first-stage run, one line for the
// full update, else one line per component.
void UPDATE_ReportResult(const UpdateRequest* request);
// The completion step after the outcome `result` is known: unlocks the boot flash,
// reports a success, and reboots when RebootFlag is 1 and CheckFlag is 0.
void UPDATE_CompleteRun(const UpdateRequest* request, int result);
