// Ed25519 keys, the signed message and the signature of a package, through libcrypto.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>

#include "shared/package_signature_format.h"

struct SignatureKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using SignatureKey = std::unique_ptr<EVP_PKEY, SignatureKeyFree>;

// An Ed25519 key from a PEM file: a public key, or the public half of a private key
// file. Null with `why` set when the file cannot be read or holds no Ed25519 key.
SignatureKey UPDATE_LoadPublicKey(const char* path, std::string* why);
// The same from a file the caller opened (and checked); `fd` stays open.
SignatureKey UPDATE_LoadPublicKeyFd(int fd, std::string* why);
// An Ed25519 private key from a PEM file (as `openssl genpkey -algorithm ed25519` writes
// it). Null with `why` set otherwise.
SignatureKey UPDATE_LoadPrivateKey(const char* path, std::string* why);
// The key's KeyId: SHA-256 of its raw public key. false when it has none.
bool UPDATE_KeyId(EVP_PKEY* key, uint8_t id[SIGNATURE_KEY_ID_SIZE]);
// The message signed for the first `covered` bytes of the open file `fd`: the context
// text and the SHA-512 of those bytes, read through one fixed buffer. false with `why`
// set when the file ends early or cannot be read.
bool UPDATE_SignedMessage(int fd, uint64_t covered, uint8_t message[SIGNATURE_MESSAGE_SIZE],
                          std::string* why);
// Signs `message` with the private key. false when libcrypto refuses.
bool UPDATE_SignMessage(EVP_PKEY* key, const uint8_t message[SIGNATURE_MESSAGE_SIZE],
                        uint8_t signature[SIGNATURE_SIZE]);
// true when `signature` is the key's signature of `message`.
bool UPDATE_VerifyMessage(EVP_PKEY* key, const uint8_t message[SIGNATURE_MESSAGE_SIZE],
                          const uint8_t signature[SIGNATURE_SIZE]);
// Frees libcrypto's state of the calling thread (its error queue). The check runs on the
// worker, which may still be alive when the process ends; nothing of it must outlive the check.
void UPDATE_ReleaseCryptoThreadState();
