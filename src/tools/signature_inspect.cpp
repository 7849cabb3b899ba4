/*
 * Prints what a package's signature trailer holds and, given a public key, checks the signature
 * with it. The key is loaded first, then the trailer is read, then the images are checked against
 * the signed range, and only after that does the cryptographic check run. Findings go to `out`,
 * the reasons for a failure to `err`. Builds without UPDATE_SIGNATURES still report the trailer,
 * but refuse a key at the loading step.
 */
#include "tools/signature_inspect.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "package/signature_trailer.h"
#include "support/file_io.h"
#include "tools/package_inspect.h"
#if UPDATE_SIGNATURES
#include "package/signature_crypto.h"
#endif

namespace {

#if UPDATE_SIGNATURES
struct VerifyKey {
    SignatureKey Key;
    uint8_t Id[SIGNATURE_KEY_ID_SIZE] = {};
};

// The key given, read before the package so that an unusable key says so whatever the
// package holds.
bool LoadVerifyKey(const char* keyPath, VerifyKey* key, FILE* out, FILE* err) {
    std::string why;
    key->Key = UPDATE_LoadPublicKey(keyPath, &why);
    // A key that loads but yields no id is dropped here, so the one null test below covers both
    // failures and `why` holds the matching reason.
    if (key->Key && !UPDATE_KeyId(key->Key.get(), key->Id)) {
        why = "no raw public key";
        key->Key.reset();
    }
    if (!key->Key) {
        std::fprintf(err, "pkginfo: key %s: %s\n", keyPath, why.c_str());
        return false;
    }
    char fingerprint[SIGNATURE_FINGERPRINT_CHARS + 1] = {};
    UPDATE_KeyFingerprint(key->Id, fingerprint);
    std::fprintf(out, "verify-key: %s\n", fingerprint);
    return true;
}

int Verify(int fd, const PACKAGE_SIGNATURE_S& sig, const VerifyKey& key, FILE* out, FILE* err) {
    // Compared before the message is built, so that a signature made with another key is reported
    // as other-key rather than bad; both return INSPECT_BAD_SIGNATURE.
    if (std::memcmp(key.Id, sig.KeyId, sizeof key.Id) != 0) {
        std::fprintf(out, "signature-verify: other-key\n");
        return INSPECT_BAD_SIGNATURE;
    }
    uint8_t message[SIGNATURE_MESSAGE_SIZE];
    std::string why;
    if (!UPDATE_SignedMessage(fd, sig.Covered, message, &why)) {
        std::fprintf(err, "pkginfo: %s\n", why.c_str());
        return INSPECT_DAMAGED;
    }
    const bool good = UPDATE_VerifyMessage(key.Key.get(), message, sig.Signature);
    std::fprintf(out, "signature-verify: %s\n", good ? "good" : "bad");
    return good ? INSPECT_SIGNATURE_OK : INSPECT_BAD_SIGNATURE;
}
#else
struct VerifyKey {};

bool LoadVerifyKey(const char*, VerifyKey*, FILE*, FILE* err) {
    std::fprintf(err, "pkginfo: --verify-key: this build has no signature support\n");
    return false;
}

// InspectSignature does not get here in this build: LoadVerifyKey above fails for every key, and
// without a key Verify is not called.
int Verify(int, const PACKAGE_SIGNATURE_S&, const VerifyKey&, FILE*, FILE*) {
    return INSPECT_BAD_KEY;
}
#endif

}  // namespace

int InspectSignature(const char* path, const char* keyPath, FILE* out, FILE* err) {
    VerifyKey key;
    if (keyPath != nullptr && !LoadVerifyKey(keyPath, &key, out, err)) {
        return INSPECT_BAD_KEY;
    }
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        return INSPECT_DAMAGED;
    }
    PACKAGE_SIGNATURE_S sig;
    const char* why = "";
    switch (UPDATE_ReadSignatureTrailer(fd.get(), static_cast<uint64_t>(st.st_size), &sig, &why)) {
        case SIGNATURE_ABSENT:
            std::fprintf(out, "signature: none\n");
            if (keyPath != nullptr) {
                std::fprintf(out, "signature-verify: unsigned\n");
                return INSPECT_UNSIGNED;
            }
            return INSPECT_SIGNATURE_OK;
        case SIGNATURE_DAMAGED:
            std::fprintf(out, "signature: damaged\n");
            std::fprintf(err, "pkginfo: %s: signature trailer: %s\n", path, why);
            return INSPECT_DAMAGED;
        default:
            break;
    }
    char fingerprint[SIGNATURE_FINGERPRINT_CHARS + 1] = {};
    UPDATE_KeyFingerprint(sig.KeyId, fingerprint);
    std::fprintf(out, "signature: ed25519\nsignature-key: %s\nsignature-covered: %llu\n",
                 fingerprint, static_cast<unsigned long long>(sig.Covered));
    // Checked with or without a key, and ahead of Verify: a signature vouches only for the first
    // sig.Covered bytes, so it could hold while an image extends beyond them. Image 0 is a valid
    // answer, hence the test for >= 0.
    const int past = UPDATE_FirstImagePastSigned(fd.get(), sig.Covered);
    if (past >= 0) {
        std::fprintf(err, "pkginfo: %s: image %d reaches past the signed bytes\n", path, past);
        return INSPECT_DAMAGED;
    }
    return keyPath != nullptr ? Verify(fd.get(), sig, key, out, err) : INSPECT_SIGNATURE_OK;
}
