#include <cstring>
#include <string>
#include <string_view>

#include "apply/relaunch_encoders.h"
#include "shared/update_request.h"
#include "support/para_text.h"

namespace {

struct TypeWord {
    uint32_t type;
    std::string_view word;
};

// Only single types (and the full update) have a word a relaunched tool understands.
constexpr TypeWord kTypeWords[] = {
    {UPDATE_TYPE_UIMAGE, "uImage "},
    {UPDATE_TYPE_PROGRAM, "program "},
    {UPDATE_TYPE_UBOOT, "uboot "},
    {UPDATE_TYPE_CONFIG, "config "},
    {UPDATE_TYPE_ACTIVEX, "activex "},
    {UPDATE_TYPE_SLAVE_UBOOT, "slaveuboot "},
    {UPDATE_TYPE_SLAVE_KERNEL, "slavekernel "},
    {UPDATE_TYPE_SLAVE_PROGRAM, "slaveprogram "},
    {UPDATE_TYPE_ALL, "all "},
};

bool Append(char* szUpdatePara, std::string_view piece) {
    return para_text::AppendWhole(szUpdatePara, UPDATE_PARA_SIZE, piece);
}

}  // namespace

std::string UPDATE_TypeWord(uint32_t type) {
    for (const TypeWord& entry : kTypeWords) {
        if (entry.type == type) {
            return std::string(entry.word.substr(0, entry.word.size() - 1));
        }
    }
    return {};
}

int UPDATE_EncodeType(uint32_t type, int noFallback, char* szUpdatePara) {
    if (szUpdatePara == nullptr) {
        return -1;
    }
    for (const TypeWord& entry : kTypeWords) {
        if (entry.type == type) {
            return Append(szUpdatePara, entry.word) ? 0 : -1;
        }
    }
    if (noFallback == 1) {
        return 0;
    }
    return Append(szUpdatePara, "all ") ? 0 : -1;
}

int UPDATE_EncodeFlags(int force, int reboot, char* szUpdatePara) {
    if (szUpdatePara == nullptr) {
        return -1;
    }
    bool whole = true;
    if (force == 1) {
        whole = Append(szUpdatePara, " -f") && whole;
    }
    whole = Append(szUpdatePara, reboot == 1 ? " -r" : " -w") && whole;
    return whole ? 0 : -1;
}

int UPDATE_EncodePara(const UpdateRequest* request, const char* szExtraPara, char* szUpdatePara) {
    if (request == nullptr || szUpdatePara == nullptr) {
        return -1;
    }
    bool whole = UPDATE_EncodeType(request->UpdateType & ~uint32_t{UPDATE_TYPE_UPDATE}, 1,
                                   szUpdatePara) == 0;
    if (request->ForceFlag == 1) {
        whole = Append(szUpdatePara, "-f ") && whole;
    }
    if (request->RebootFlag == 0) {
        whole = Append(szUpdatePara, "-w ") && whole;
    }
    if (szExtraPara != nullptr) {
        // Cut on a blank, so the relaunched tool never gets half a word.
        std::string_view extra(szExtraPara, strnlen(szExtraPara, UPDATE_PARA_SIZE - 1));
        whole = para_text::AppendWordPrefix(szUpdatePara, UPDATE_PARA_SIZE, extra) && whole;
    }
    return whole ? 0 : -1;
}
