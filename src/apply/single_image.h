// The single-image update ("-debug"): one component image fetched by tftp or ftp (or
// found in a local directory) and written to its partition.
#pragma once

struct UpdateRequest;

// 0 when the component was written; -1 when the type is not supported, the source
// cannot give the image or the fetch failed; otherwise the writer's result.
int UPDATE_LoadImage(const UpdateRequest* request);
// The size of a file in bytes, or -1 when its status cannot be read.
long long UPDATE_GetFileSize(const char* path);
