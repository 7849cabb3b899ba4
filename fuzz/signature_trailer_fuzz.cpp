// The signature trailer of a package. The input is a package file; one shorter than the
// header area is the payload after 4096 zero bytes, so that small inputs reach the
// trailer's fields. It is read twice:
//  - as that file: the trailer's status and fields against a plain reading of
//    the layout, a trailer that reads as present built again byte for byte, and the
//    first image reaching past the signed bytes against a plain reading of the table;
//  - as the body of a package the harness signs with a key of its own, trusted by the
//    recorder: the tool's check takes it, and after one byte of it is changed the check
//    takes it exactly when the byte lies outside both the signed bytes and the fields
//    the trailer's reading depends on.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "package/package_signature.h"
#include "package/signature_crypto.h"
#include "package/signature_trailer.h"
#include "shared/package_format.h"
#include "shared/package_signature_format.h"
#include "support/crc.h"

namespace {

EVP_PKEY* g_key = nullptr;  // the harness's signing key, trusted inside the recorder
bool g_required = false;    // this build refuses unsigned packages

uint64_t Le(const uint8_t* p, size_t bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) {
        v |= uint64_t{p[i]} << (8 * i);
    }
    return v;
}

struct Opened {
    int fd = -1;
    std::string path;
    Opened(const std::string& name, const std::vector<uint8_t>& bytes) : path(name) {
        FUZZ_CHECK(fuzz::WriteFile(path, bytes.data(), bytes.size()));
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        FUZZ_CHECK(fd >= 0);
    }
    ~Opened() {
        close(fd);
        unlink(path.c_str());
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
};

// The model of the trailer's status: signed when the magic ends the file, damaged when
// a field it depends on does not hold.
int ModelStatus(const std::vector<uint8_t>& f) {
    const size_t size = f.size();
    if (size < PACKAGE_PAYLOAD_OFFSET + SIGNATURE_FOOTER_SIZE ||
        std::memcmp(&f[size - 12], SIGNATURE_MAGIC, sizeof SIGNATURE_MAGIC) != 0) {
        return SIGNATURE_ABSENT;
    }
    if (Le(&f[size - 16], 4) != SIGNATURE_TRAILER_SIZE ||
        size < PACKAGE_PAYLOAD_OFFSET + SIGNATURE_TRAILER_SIZE) {
        return SIGNATURE_DAMAGED;
    }
    const uint8_t* t = &f[size - SIGNATURE_TRAILER_SIZE];
    if (Le(t + SIGNATURE_COVERED_OFFSET, 8) != size - SIGNATURE_TRAILER_SIZE ||
        Le(t + SIGNATURE_SCHEME_OFFSET, 4) != SIGNATURE_SCHEME_ED25519_SHA512 ||
        Le(t + SIGNATURE_RESERVED_OFFSET, 4) != 0) {
        return SIGNATURE_DAMAGED;
    }
    return SIGNATURE_PRESENT;
}

// The first table entry (within the file) that reaches past `covered`, or -1.
int ModelFirstPast(const std::vector<uint8_t>& f, uint64_t covered) {
    const uint64_t count = Le(&f[PACKAGE_COUNT_OFFSET], 4);
    for (uint64_t i = 0; i < count && i < PACKAGE_MAX_SUB_IMAGES; ++i) {
        const size_t at = PACKAGE_TABLE_OFFSET + i * sizeof(SUB_IMAGE_S);
        const SUB_IMAGE_S* e = reinterpret_cast<const SUB_IMAGE_S*>(&f[at]);
        uint32_t length = 0, offset = 0;
        std::memcpy(&length, &e->FileLength, sizeof length);
        std::memcpy(&offset, &e->FileOffset, sizeof offset);
        if (length != 0 && uint64_t{offset} + length > covered) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<uint8_t> AsFile(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(size < PACKAGE_PAYLOAD_OFFSET ? PACKAGE_PAYLOAD_OFFSET : 0);
    file.insert(file.end(), data, data + size);
    return file;
}

uint32_t PayloadCrc(const std::vector<uint8_t>& f, size_t end) {
    return UPDATE_CrcUpdate(f.data() + PACKAGE_PAYLOAD_OFFSET, end - PACKAGE_PAYLOAD_OFFSET,
                            CRC_PACKET_INIT);
}

void CheckReading(const std::vector<uint8_t>& f) {
    Opened file(fuzz::ScratchPath("read.bin"), f);
    PACKAGE_SIGNATURE_S sig;
    const char* why = nullptr;
    const int status = UPDATE_ReadSignatureTrailer(file.fd, f.size(), &sig, &why);
    FUZZ_CHECK(status == ModelStatus(f));
    FUZZ_CHECK(why != nullptr && (status == SIGNATURE_DAMAGED) == (why[0] != '\0'));
    if (status != SIGNATURE_PRESENT) {
        return;
    }
    const size_t at = f.size() - SIGNATURE_TRAILER_SIZE;
    const uint8_t* t = &f[at];
    FUZZ_CHECK(sig.Scheme == SIGNATURE_SCHEME_ED25519_SHA512 && sig.Covered == at);
    FUZZ_CHECK(std::memcmp(sig.KeyId, t + SIGNATURE_KEY_ID_OFFSET, sizeof sig.KeyId) == 0);
    FUZZ_CHECK(std::memcmp(sig.Signature, t + SIGNATURE_SIG_OFFSET, sizeof sig.Signature) == 0);
    // Built again for the checksum the whole file has, the trailer comes out the same.
    uint8_t built[SIGNATURE_TRAILER_SIZE];
    UPDATE_BuildSignatureTrailer(sig, PayloadCrc(f, at), PayloadCrc(f, f.size()), built);
    FUZZ_CHECK(std::memcmp(built, t, sizeof built) == 0);
    FUZZ_CHECK(UPDATE_CrcUpdate(built, sizeof built, PayloadCrc(f, at)) == PayloadCrc(f, f.size()));
    FUZZ_CHECK(UPDATE_FirstImagePastSigned(file.fd, at) == ModelFirstPast(f, at));
}

// `body` with a trailer signed by the harness's key appended, the checksum unchanged.
std::vector<uint8_t> Sign(std::vector<uint8_t> body) {
    PACKAGE_SIGNATURE_S sig;
    sig.Covered = body.size();
    FUZZ_CHECK(UPDATE_KeyId(g_key, sig.KeyId));
    {
        Opened file(fuzz::ScratchPath("body.bin"), body);
        uint8_t message[SIGNATURE_MESSAGE_SIZE];
        std::string why;
        FUZZ_CHECK(UPDATE_SignedMessage(file.fd, sig.Covered, message, &why));
        FUZZ_CHECK(UPDATE_SignMessage(g_key, message, sig.Signature));
    }
    const uint32_t crc = PayloadCrc(body, body.size());
    uint8_t trailer[SIGNATURE_TRAILER_SIZE];
    UPDATE_BuildSignatureTrailer(sig, crc, crc, trailer);
    body.insert(body.end(), trailer, trailer + sizeof trailer);
    FUZZ_CHECK(PayloadCrc(body, body.size()) == crc);
    return body;
}

int Check(const std::vector<uint8_t>& package) {
    const std::string path = fuzz::ScratchPath("Program.bin");
    FUZZ_CHECK(fuzz::WriteFile(path, package.data(), package.size()));
    const int result = UPDATE_CheckSignature(path.c_str());
    unlink(path.c_str());
    return result;
}

// Whether the tool takes the signed package once byte `at` of it is changed.
bool TakenAfterChange(size_t at, size_t covered, bool untouched) {
    if (at < covered) {
        return false;  // a signed byte
    }
    const size_t field = at - covered;
    if (field >= SIGNATURE_MAGIC_OFFSET && field < SIGNATURE_CRC_PATCH_OFFSET) {
        return !g_required;  // no magic: an unsigned package
    }
    // Neither signed nor read: the checksum patch alone (the reserved word must stay 0).
    return field >= SIGNATURE_CRC_PATCH_OFFSET && untouched;
}

void CheckSigned(const uint8_t* data, size_t size) {
    if (size < 5) {
        return;
    }
    const std::vector<uint8_t> body = AsFile(data + 5, size - 5);
    std::vector<uint8_t> package = Sign(body);
    const bool inside = ModelFirstPast(package, body.size()) < 0;
    {
        // The signature as made holds (the tool's whole check, which loads the trusted
        // keys, runs once an input: on the changed package below).
        Opened file(fuzz::ScratchPath("signed.bin"), package);
        PACKAGE_SIGNATURE_S sig;
        const char* why = nullptr;
        FUZZ_CHECK(UPDATE_ReadSignatureTrailer(file.fd, package.size(), &sig, &why) ==
                   SIGNATURE_PRESENT);
        FUZZ_CHECK((UPDATE_FirstImagePastSigned(file.fd, sig.Covered) < 0) == inside);
        uint8_t message[SIGNATURE_MESSAGE_SIZE];
        std::string text;
        FUZZ_CHECK(UPDATE_SignedMessage(file.fd, sig.Covered, message, &text));
        FUZZ_CHECK(UPDATE_VerifyMessage(g_key, message, sig.Signature));
    }
    // Half the changes land in the trailer, whose 128 bytes decide most of the model.
    const uint64_t where = Le(data, 4);
    const size_t at = (where & 0x80000000u) != 0 ? body.size() + where % SIGNATURE_TRAILER_SIZE
                                                   : where % package.size();
    package[at] ^= data[4] != 0 ? data[4] : 0x80;
    FUZZ_CHECK((Check(package) == 0) == TakenAfterChange(at, body.size(), inside));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    g_required = std::strcmp(UPDATE_SignaturePolicy(), "package signatures: required") == 0;
    g_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    FUZZ_CHECK(g_key != nullptr);
    const std::string pem = std::string(SIGNATURE_TRUSTED_KEY_DIR) + "/fuzz." +
                            std::to_string(getpid()) + ".pem";
    std::FILE* out = std::fopen(pem.c_str(), "w");
    FUZZ_CHECK(out != nullptr && PEM_write_PUBKEY(out, g_key) == 1);
    FUZZ_CHECK(std::fclose(out) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckReading(AsFile(data, size));
    CheckSigned(data, size);
    return 0;
}
