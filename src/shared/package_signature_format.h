// The signature trailer of a signed update package. Its layout, what it covers and how
// an independent reader checks it: signed_package.md beside this file.
//
//   size - 128  Scheme (u32), Reserved (u32), Covered (u64), KeyId (32), Signature (64)
//   size - 16   TrailerSize (u32), Magic (8), CrcPatch (4)
//
// Integers are little-endian, like the rest of the package. The trailer is the last 128
// bytes of the payload: the package checksum includes it, and CrcPatch brings that
// checksum back to the value the head announces, so a tool that knows nothing of
// signatures accepts and applies a signed package as it is.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t SIGNATURE_TRAILER_SIZE = 128;
inline constexpr size_t SIGNATURE_FOOTER_SIZE = 16;  // TrailerSize, Magic, CrcPatch
inline constexpr size_t SIGNATURE_KEY_ID_SIZE = 32;
inline constexpr size_t SIGNATURE_SIZE = 64;
inline constexpr size_t SIGNATURE_DIGEST_SIZE = 64;  // SHA-512

inline constexpr size_t SIGNATURE_SCHEME_OFFSET = 0;
inline constexpr size_t SIGNATURE_RESERVED_OFFSET = 4;
inline constexpr size_t SIGNATURE_COVERED_OFFSET = 8;
inline constexpr size_t SIGNATURE_KEY_ID_OFFSET = 16;
inline constexpr size_t SIGNATURE_SIG_OFFSET = 48;
inline constexpr size_t SIGNATURE_TRAILER_SIZE_OFFSET = 112;
inline constexpr size_t SIGNATURE_MAGIC_OFFSET = 116;
inline constexpr size_t SIGNATURE_CRC_PATCH_OFFSET = 124;

inline constexpr char SIGNATURE_MAGIC[8] = {'P', 'K', 'G', 'S', 'I', 'G', '0', '1'};

// Ed25519 over SIGNATURE_CONTEXT (its bytes without the terminating NUL) followed by the
// SHA-512 of the covered bytes.
inline constexpr uint32_t SIGNATURE_SCHEME_ED25519_SHA512 = 1;
inline constexpr char SIGNATURE_CONTEXT[] = "recorder update package signature v1";
inline constexpr size_t SIGNATURE_CONTEXT_SIZE = sizeof SIGNATURE_CONTEXT - 1;
inline constexpr size_t SIGNATURE_MESSAGE_SIZE = SIGNATURE_CONTEXT_SIZE + SIGNATURE_DIGEST_SIZE;

// Where the recorder keeps the public keys it trusts, one PEM file each (*.pem).
inline constexpr const char* SIGNATURE_TRUSTED_KEY_DIR = "/etc/update/trusted-keys";

// Characters of a key's short fingerprint: the first 8 bytes of its KeyId in hex.
inline constexpr size_t SIGNATURE_FINGERPRINT_CHARS = 16;

static_assert(SIGNATURE_SIG_OFFSET + SIGNATURE_SIZE == SIGNATURE_TRAILER_SIZE_OFFSET);
static_assert(SIGNATURE_CRC_PATCH_OFFSET + 4 == SIGNATURE_TRAILER_SIZE);
static_assert(SIGNATURE_TRAILER_SIZE - SIGNATURE_FOOTER_SIZE == SIGNATURE_TRAILER_SIZE_OFFSET);
