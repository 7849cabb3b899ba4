#include <cstring>
#include <string>
#include <string_view>

#include "apply/relaunch_encoders.h"
#include "shared/image_roles.h"
#include "shared/update_request.h"
#include "support/para_text.h"

namespace {

// Only single types (and the full update) have a word a relaunched tool understands.
const char* TypeWord(uint32_t type) {
    if (type == UPDATE_TYPE_ALL) {
        return ALL_WORD;
    }
    const IMAGE_ROLE_S* role = UPDATE_FindRole(type);
    return role != nullptr ? role->RelaunchWord : nullptr;
}

bool Append(char* szUpdatePara, std::string_view piece) {
    return para_text::AppendWhole(szUpdatePara, UPDATE_PARA_SIZE, piece);
}

}  // namespace

std::string UPDATE_TypeWord(uint32_t type) {
    const char* word = TypeWord(type);
    return word != nullptr ? word : "";
}

int UPDATE_EncodeType(uint32_t type, int noFallback, char* szUpdatePara) {
    if (szUpdatePara == nullptr) {
        return -1;
    }
    const char* word = TypeWord(type);
    if (word == nullptr && noFallback == 1) {
        return 0;
    }
    // The word and its blank go in whole or not at all.
    const std::string piece = std::string(word != nullptr ? word : ALL_WORD) + " ";
    return Append(szUpdatePara, piece) ? 0 : -1;
}

int UPDATE_EncodeFlags(int force, int reboot, char* szUpdatePara) {
    if (szUpdatePara == nullptr) {
        return -1;
    }
    bool whole = true;
    if (force == 1) {
        whole = Append(szUpdatePara, " -f") && whole;
    }
    // Append stands before `&& whole` so that it runs even after an earlier piece failed; the
    // other way round, one failure would drop all later pieces.
    whole = Append(szUpdatePara, reboot == 1 ? " -r" : " -w") && whole;
    return whole ? 0 : -1;
}

int UPDATE_EncodePara(const UpdateRequest* request, const char* szExtraPara, char* szUpdatePara) {
    if (request == nullptr || szUpdatePara == nullptr) {
        return -1;
    }
    bool whole = UPDATE_EncodeType(UPDATE_ImageTypes(request->UpdateType), 1, szUpdatePara) == 0;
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
