#include "acquisition/http_download.h"

#include "support/log.h"

int UPDATE_HttpDownload(const char* /*url*/) {
    UPDATE_LOG("the HTTP download is not available yet\n");
    return -1;
}
