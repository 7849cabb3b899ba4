/*
 * Signs a finished package in place by reading it back, signing a message derived from its bytes
 * and appending a trailer. Key problems are reported before the package is opened. With
 * UPDATE_SIGNATURES off, a stub with the same signature takes its place.
 */
#include "tools/package_sign.h"

#if UPDATE_SIGNATURES

#include <fcntl.h>
#include <sys/stat.h>

#include "package/signature_crypto.h"
#include "package/signature_trailer.h"
#include "support/crc.h"
#include "support/file_io.h"

bool SignPackage(const std::string& path, const std::string& keyPath, std::string* error) {
    std::string why;
    SignatureKey key = UPDATE_LoadPrivateKey(keyPath.c_str(), &why);
    if (!key) {
        *error = "signing key " + keyPath + ": " + why;
        return false;
    }
    PACKAGE_SIGNATURE_S sig;
    if (!UPDATE_KeyId(key.get(), sig.KeyId)) {
        *error = "signing key " + keyPath + " has no public half";
        return false;
    }
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    struct stat st {};
    uint32_t crc = 0;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || UPDATE_CrcPacket(fd.get(), &crc) != 0) {
        *error = "cannot read back " + path;
        return false;
    }
    // The size is taken before the trailer is appended, so the covered range is the unsigned
    // package alone.
    sig.Covered = static_cast<uint64_t>(st.st_size);
    uint8_t message[SIGNATURE_MESSAGE_SIZE];
    if (!UPDATE_SignedMessage(fd.get(), sig.Covered, message, &why)) {
        *error = "cannot read back " + path + ": " + why;
        return false;
    }
    if (!UPDATE_SignMessage(key.get(), message, sig.Signature)) {
        *error = "libcrypto refused to sign with " + keyPath;
        return false;
    }
    uint8_t trailer[SIGNATURE_TRAILER_SIZE];
    UPDATE_BuildSignatureTrailer(sig, crc, crc, trailer);
    // The calls above use this same descriptor, so the end is sought again; writing at another
    // position could overwrite package bytes.
    if (::lseek(fd.get(), 0, SEEK_END) < 0 ||
        UPDATE_WriteFull(fd.get(), trailer, sizeof trailer) != 0) {
        *error = "cannot append the signature to " + path;
        return false;
    }
    return true;
}

#else

// Failing here makes WritePackage drop the temporary file, so a request to sign does not yield an
// unsigned package.
bool SignPackage(const std::string&, const std::string&, std::string* error) {
    *error = "--sign-key: this build has no signature support (UPDATE_SIGNATURES=OFF)";
    return false;
}

#endif
