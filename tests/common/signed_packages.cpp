/*
 * Edits a package in memory, then patches its last four bytes so that the CRC from byte 4096 to
 * the end stays the same.
 */
#include "common/signed_packages.h"

#include "package/signature_trailer.h"
#include "support/crc.h"

namespace testcommon {

void ChangeKeepingChecksum(std::string& package, const std::function<void(std::string&)>& change) {
    const auto payloadCrc = [&package](size_t end) {
        return UPDATE_CrcUpdate(package.data() + 4096, end - 4096, CRC_PACKET_INIT);
    };
    const uint32_t before = payloadCrc(package.size());
    change(package);
    // Measured after the change, which may have resized the package.
    const uint32_t state = payloadCrc(package.size() - 4);
    UPDATE_CrcPatch(state, before, reinterpret_cast<uint8_t*>(package.data() + package.size() - 4));
}

}  // namespace testcommon
