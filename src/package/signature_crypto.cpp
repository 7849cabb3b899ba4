/*
 * Wraps libcrypto for Ed25519 package signatures: key loading, key ids, signing and verifying.
 * What is signed is not the package itself but a short message, a fixed context followed by the
 * SHA-512 digest of the covered bytes. Signer and verifier must therefore build it with
 * UPDATE_SignedMessage over the same length before they call the sign or verify function. The key
 * loaders share one path that checks the open file, parses the PEM text and accepts Ed25519 only;
 * on failure they return an empty key and put the reason in `why`.
 */
#include "package/signature_crypto.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "shared/package_format.h"
#include "support/stdio_holders.h"

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

enum class KeyHalf { Public, Private };

// libcrypto's reason for the last failure, or `fallback` when it gave none.
std::string CryptoReason(const char* fallback) {
    // Takes the oldest queued error and drops the rest, so that leftovers are not reported as the
    // reason for a later failure.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return fallback;
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// An encrypted key is refused instead of prompting: on the recorder nobody watches the
// console, and a build script must not hang.
int NoPassphrase(char*, int, int, void*) {
    return -1;
}

EVP_PKEY* ReadPem(FILE* file, KeyHalf half) {
    if (half == KeyHalf::Private) {
        // A null callback would make libcrypto use its default one, which asks for the passphrase
        // on the terminal.
        return PEM_read_PrivateKey(file, nullptr, NoPassphrase, nullptr);
    }
    EVP_PKEY* key = PEM_read_PUBKEY(file, nullptr, NoPassphrase, nullptr);
    // A private key file also serves where a public key is wanted, as it yields the public half
    // too. The first attempt has consumed the stream and queued an error, hence the clear and the
    // rewind before the second.
    if (key == nullptr) {
        ERR_clear_error();
        std::rewind(file);
        key = PEM_read_PrivateKey(file, nullptr, NoPassphrase, nullptr);
    }
    return key;
}

// A key file is a few hundred bytes; anything else (a device, a huge file) is not read.
constexpr off_t kMaxKeyFileBytes = 64 * 1024;

SignatureKey LoadKeyFile(UniqueFile file, KeyHalf half, std::string* why) {
    struct stat st {};
    if (!file || ::fstat(::fileno(file.get()), &st) != 0) {
        *why = std::string("cannot open: ") + std::strerror(errno);
        return nullptr;
    }
    // Tested before any parsing. A regular file of 65536 bytes still passes, one of 65537 does
    // not.
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxKeyFileBytes) {
        *why = "not a key file (a regular file of at most 64 KiB)";
        return nullptr;
    }
    SignatureKey key(ReadPem(file.get(), half));
    if (!key) {
        *why = "no PEM " + std::string(half == KeyHalf::Private ? "private" : "public") +
               " key: " + CryptoReason("unreadable");
        return nullptr;
    }
    // PEM can hold other key types, such as RSA. They stop here, since the raw key and signature
    // sizes used below are those of Ed25519.
    if (EVP_PKEY_is_a(key.get(), "ED25519") != 1) {
        *why = "not an Ed25519 key";
        return nullptr;
    }
    return key;
}

SignatureKey LoadKey(const char* path, KeyHalf half, std::string* why) {
    // The "e" opens the file close-on-exec, so programs started by this process do not inherit it.
    return LoadKeyFile(UniqueFile(std::fopen(path, "re")), half, why);
}

}  // namespace

SignatureKey UPDATE_LoadPublicKeyFd(int fd, std::string* why) {
    // Closing a stream closes its descriptor, so the stream gets a duplicate and the caller still
    // owns `fd`. Both share one file offset, so reading the key moves the caller's position too.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    UniqueFile file(own >= 0 ? ::fdopen(own, "r") : nullptr);
    // A failed fdopen has not taken over the duplicate, so it must be closed here.
    if (own >= 0 && !file) {
        ::close(own);
    }
    return LoadKeyFile(std::move(file), KeyHalf::Public, why);
}

SignatureKey UPDATE_LoadPublicKey(const char* path, std::string* why) {
    return LoadKey(path, KeyHalf::Public, why);
}

SignatureKey UPDATE_LoadPrivateKey(const char* path, std::string* why) {
    return LoadKey(path, KeyHalf::Private, why);
}

// The id is the SHA-256 of the 32 raw public key bytes, not of the file, so the same key has the
// same id whether it came from a public or a private PEM file.
bool UPDATE_KeyId(EVP_PKEY* key, uint8_t id[SIGNATURE_KEY_ID_SIZE]) {
    uint8_t raw[32];
    size_t len = sizeof raw;
    unsigned int idLen = 0;
    if (EVP_PKEY_get_raw_public_key(key, raw, &len) != 1 || len != sizeof raw ||
        EVP_Digest(raw, len, id, &idLen, EVP_sha256(), nullptr) != 1 ||
        idLen != SIGNATURE_KEY_ID_SIZE) {
        ERR_clear_error();
        return false;
    }
    return true;
}

bool UPDATE_SignedMessage(int fd, uint64_t covered, uint8_t message[SIGNATURE_MESSAGE_SIZE],
                          std::string* why) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[PACKAGE_CHUNK_SIZE]);
    DigestContext ctx(EVP_MD_CTX_new());
    if (!buffer || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr) != 1) {
        *why = "no memory for the digest";
        return false;
    }
    uint64_t done = 0;
    // Goes on by the bytes really read, so short reads are fine. With 2.5 chunks covered, full
    // reads ask for one chunk, one chunk and then half a chunk; bytes after `covered` stay out of
    // the digest. pread leaves the descriptor's offset alone.
    while (done < covered) {
        const uint64_t left = covered - done;
        // Compared as 64 bits before the cast, so a large remainder is not cut where size_t is
        // narrower.
        const size_t want =
            left < PACKAGE_CHUNK_SIZE ? static_cast<size_t>(left) : PACKAGE_CHUNK_SIZE;
        const ssize_t got = ::pread(fd, buffer.get(), want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended early. Accepting that would give a digest of fewer bytes than
        // `covered` states.
        if (got <= 0) {
            *why = got < 0 ? std::string("read error: ") + std::strerror(errno)
                           : std::string("the file ends before the signed bytes do");
            return false;
        }
        if (EVP_DigestUpdate(ctx.get(), buffer.get(), static_cast<size_t>(got)) != 1) {
            *why = CryptoReason("digest failed");
            return false;
        }
        done += static_cast<uint64_t>(got);
    }
    // The context fills the front and the digest follows directly behind it. Changing either
    // changes the message, and signatures made before no longer verify.
    std::memcpy(message, SIGNATURE_CONTEXT, SIGNATURE_CONTEXT_SIZE);
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), message + SIGNATURE_CONTEXT_SIZE, &len) != 1 ||
        len != SIGNATURE_DIGEST_SIZE) {
        *why = CryptoReason("digest failed");
        return false;
    }
    return true;
}

bool UPDATE_SignMessage(EVP_PKEY* key, const uint8_t message[SIGNATURE_MESSAGE_SIZE],
                        uint8_t signature[SIGNATURE_SIZE]) {
    DigestContext ctx(EVP_MD_CTX_new());
    size_t len = SIGNATURE_SIZE;
    // Ed25519 in libcrypto takes no separate digest, hence the null type, and signs in a single
    // call. `len` goes in as the buffer size and comes back as the length written.
    const bool ok =
        ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestSign(ctx.get(), signature, &len, message, SIGNATURE_MESSAGE_SIZE) == 1 &&
        len == SIGNATURE_SIZE;
    ERR_clear_error();
    return ok;
}

bool UPDATE_VerifyMessage(EVP_PKEY* key, const uint8_t message[SIGNATURE_MESSAGE_SIZE],
                          const uint8_t signature[SIGNATURE_SIZE]) {
    DigestContext ctx(EVP_MD_CTX_new());
    // Only 1 means a match: a wrong signature gives 0 and other errors may be negative, which a
    // plain truth test would take for success.
    const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx.get(), signature, SIGNATURE_SIZE, message,
                                     SIGNATURE_MESSAGE_SIZE) == 1;
    // A mismatch can leave errors queued; they are cleared so that CryptoReason does not report
    // them later.
    ERR_clear_error();
    return ok;
}

// Acts on the calling thread only, so it belongs on the thread that made the crypto calls, once
// its contexts and keys are freed.
void UPDATE_ReleaseCryptoThreadState() {
    OPENSSL_thread_stop();
}
