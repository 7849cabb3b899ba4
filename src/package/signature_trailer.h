// The signature trailer of a package (shared/package_signature_format.h): reading it
// from the end of a package file, and laying one out for the signer.
#pragma once

#include <cstdint>

#include "shared/package_signature_format.h"

struct PACKAGE_SIGNATURE_S {
    uint32_t Scheme = SIGNATURE_SCHEME_ED25519_SHA512;
    uint64_t Covered = 0;  // bytes 0 .. Covered - 1 of the file are signed
    uint8_t KeyId[SIGNATURE_KEY_ID_SIZE] = {};
    uint8_t Signature[SIGNATURE_SIZE] = {};
};

enum SignatureTrailerState : int {
    SIGNATURE_DAMAGED = -1,  // the trailer's magic is there but its fields do not hold
    SIGNATURE_ABSENT = 0,    // an unsigned package
    SIGNATURE_PRESENT = 1,
};

// Reads the trailer of the open package `fd`, `size` bytes long. On SIGNATURE_DAMAGED
// `why` says what is wrong; on SIGNATURE_PRESENT `sig` holds the trailer's fields.
int UPDATE_ReadSignatureTrailer(int fd, uint64_t size, PACKAGE_SIGNATURE_S* sig, const char** why);
// The position of the first present table entry of the open package `fd` that reaches
// past the first `covered` bytes (into the unsigned trailer), or -1 when none does.
int UPDATE_FirstImagePastSigned(int fd, uint64_t covered);
// The trailer bytes for `sig`. `crcBefore` is the package checksum over the payload up
// to the trailer; the patch makes the checksum over payload and trailer end at
// `crcTarget`.
void UPDATE_BuildSignatureTrailer(const PACKAGE_SIGNATURE_S& sig, uint32_t crcBefore,
                                  uint32_t crcTarget, uint8_t trailer[SIGNATURE_TRAILER_SIZE]);
// The four bytes that, fed to the package checksum in state `crc`, leave it at `target`.
void UPDATE_CrcPatch(uint32_t crc, uint32_t target, uint8_t patch[4]);
// The key's short fingerprint: SIGNATURE_FINGERPRINT_CHARS hexadecimal digits and a NUL.
void UPDATE_KeyFingerprint(const uint8_t keyId[SIGNATURE_KEY_ID_SIZE],
                           char text[SIGNATURE_FINGERPRINT_CHARS + 1]);
