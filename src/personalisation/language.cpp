#include "personalisation/language.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "personalisation/cfg_info.h"
#include "personalisation/devcap_language.h"
#include "personalisation/language_codes.h"
#include "personalisation/oem_paths.h"
#include "support/log.h"
#include "support/own_files.h"
#include "support/runner.h"
#include "support/stdio_holders.h"

namespace {

// Writes the configuration lines, each ended by CR LF. 0, or -1 when the file could not
// be written whole.
int WriteCfgInfo(FILE* file, const uint32_t support[LANG_WORDS], uint8_t defaultLang) {
    std::fputs("@@\r\n", file);
    std::fputs("E_CONFIG_VER:1.00\r\n", file);
    if (defaultLang < LANG_COUNT) {
        // A supported language without a code is left out rather than written as a code
        // the loader does not know: the unit then keeps its own default.
        if (const char* code = UPDATE_LangCode(defaultLang)) {
            std::fprintf(file, "DEFAULT_LANGUAGE:%s\r\n", code);
        } else {
            UPDATE_LOG("Default language(%u) has no language code.\n",
                       static_cast<unsigned>(defaultLang));
        }
    }
    if ((support[0] | support[1] | support[2] | support[3]) != 0) {
        std::fprintf(file, "SUPPORT_LANGUAGE:%x,%x,%x,%x\r\n", support[0], support[1], support[2],
                     support[3]);
    }
    std::fputs("$$\r\n", file);
    return std::ferror(file) ? -1 : 0;
}

}  // namespace

void UPDATE_ConfigLanguage() {
    uint32_t support[LANG_WORDS] = {0, 0, 0, 0};
    uint8_t defaultLang = LANG_NONE;
    if (UPDATE_GetXmlLanguage(support, &defaultLang) == -1) {
        return;
    }
    UPDATE_LOG("Get xml language default:%u, support:%u,%u,%u,%u.\n",
               static_cast<unsigned>(defaultLang), support[0], support[1], support[2], support[3]);

    // Made afresh: a link or another account's file under the name is never written.
    int fd = UPDATE_CreateOwnFile(LANGUAGE_CFGINFO, 0644);
    UniqueFile file(fd >= 0 ? fdopen(fd, "w") : nullptr);
    if (!file) {
        if (fd >= 0) {
            ::close(fd);
        }
        UPDATE_LOG("Failed to open %s.\n", LANGUAGE_CFGINFO);
        return;
    }
    int written = WriteCfgInfo(file.get(), support, defaultLang);
    if (std::fclose(file.release()) != 0) {
        written = -1;
    }
    // A file cut short (a full /tmp) would hand the loader half a configuration.
    if (written != 0) {
        UPDATE_LOG("Failed to write %s.\n", LANGUAGE_CFGINFO);
    } else {
        long ret = UPDATE_LoadCfgInfo(LANGUAGE_CFGINFO);
        if (ret != 0) {
            UPDATE_LOG("Failed to load %s, %ld.\n", LANGUAGE_CFGINFO, ret);
        }
    }
    UPDATE_System("rm -f /tmp/cfginfo.txt");
}
