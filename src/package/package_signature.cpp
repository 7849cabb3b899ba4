/*
 * Decides by its signature whether a package may be used. With signatures built in, the package is
 * opened once and each step works on that descriptor: the trailer is read, sub-images are checked
 * against the covered length, the key named by the trailer is looked up in the key directory, and
 * the signature is verified over a message made from the covered bytes. Keys are loaded from disk
 * again for each lookup, so no key list is kept between calls. With signatures compiled out, the
 * check accepts without reading anything.
 */
#include "package/package_signature.h"

// The build decides both; a missing setting must not quietly mean "off".
#if !defined(UPDATE_SIGNATURES) || !defined(UPDATE_REQUIRE_SIGNATURE)
#error "UPDATE_SIGNATURES and UPDATE_REQUIRE_SIGNATURE must be defined"
#endif

#if UPDATE_SIGNATURES

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "package/signature_crypto.h"
#include "package/signature_trailer.h"
#include "shared/package_format.h"
#include "support/failure_cause.h"
#include "support/file_io.h"
#include "support/log.h"
#include "support/root_only.h"

namespace {

constexpr bool kRequired = UPDATE_REQUIRE_SIGNATURE != 0;

// Path serves the messages, Id the lookup and Key the verification. In the list LoadTrustedKeys
// returns, each entry has a loaded key and a filled Id.
struct TrustedKey {
    std::string Path;
    SignatureKey Key;
    uint8_t Id[SIGNATURE_KEY_ID_SIZE];
};

// Hidden files are left out, and the length test keeps the suffix comparison inside the name:
// "a.pem" passes, "pem" is too short. The match is case sensitive, so "a.PEM" is ignored.
bool IsPemName(const char* name) {
    const size_t len = std::strlen(name);
    return name[0] != '.' && len > 4 && std::strcmp(name + len - 4, ".pem") == 0;
}

// The key of a file that only root can change: never through a link, never another
// account's file or one that others may write.
SignatureKey LoadRootsKey(const char* path, std::string* why) {
    // O_NOFOLLOW makes a link as the last path part fail with ELOOP, and O_NONBLOCK keeps a FIFO
    // with that name from blocking the open. The owner and mode tests below use the descriptor, so
    // they apply to the very file the key is read from.
    UniqueFd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        *why =
            errno == ELOOP ? "it is a link" : std::string("cannot open: ") + std::strerror(errno);
        return nullptr;
    }
    // The owner must be the account the tool runs as, which is root when the tool runs as root.
    if (st.st_uid != ::geteuid()) {
        *why = "it belongs to another account";
        return nullptr;
    }
    // Mode 0644 passes; 0664 has the group write bit and is refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = "it is writable by other accounts";
        return nullptr;
    }
    return UPDATE_LoadPublicKeyFd(fd.get(), why);
}

// Every usable key of the trusted directory, in name order; a file that holds none is
// skipped with a log line, so one bad file does not lock out the others. A directory
// that another account could change holds no trusted key at all.
std::vector<TrustedKey> LoadTrustedKeys() {
    std::vector<std::string> names;
    if (const char* fault = UPDATE_RootOnlyDirFault(SIGNATURE_TRUSTED_KEY_DIR)) {
        // Absent keys are reported by the refusal that follows, as before.
        if (::access(SIGNATURE_TRUSTED_KEY_DIR, F_OK) == 0) {
            UPDATE_LOG("trusted keys in %s skipped: %s\n", SIGNATURE_TRUSTED_KEY_DIR, fault);
        }
        // With an empty list no key id can match, so a signed package is refused.
        return {};
    }
    // If opendir fails, dir is null: the loop does not run, closedir is not called and the key
    // list stays empty.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(SIGNATURE_TRUSTED_KEY_DIR), ::closedir);
    while (dir) {
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            break;
        }
        if (IsPemName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    // readdir gives no fixed order. Sorting makes the choice repeatable when two files hold the
    // same key, since the lookup takes the first match.
    std::sort(names.begin(), names.end());
    std::vector<TrustedKey> keys;
    for (const std::string& name : names) {
        TrustedKey trusted{std::string(SIGNATURE_TRUSTED_KEY_DIR) + "/" + name, nullptr, {}};
        std::string why;
        trusted.Key = LoadRootsKey(trusted.Path.c_str(), &why);
        // A key without a usable id could not be looked up. Dropping it here lets the single test
        // below skip both kinds of failure with their reason.
        if (trusted.Key && !UPDATE_KeyId(trusted.Key.get(), trusted.Id)) {
            why = "no raw public key";
            trusted.Key.reset();
        }
        if (!trusted.Key) {
            UPDATE_LOG("trusted key %s skipped: %s\n", trusted.Path.c_str(), why.c_str());
            continue;
        }
        keys.push_back(std::move(trusted));
    }
    return keys;
}

// The key is looked up before the message is built, because building it reads all the covered
// bytes; a package signed by an unknown key is refused without that work.
int VerifyWithTrustedKeys(int fd, const PACKAGE_SIGNATURE_S& sig) {
    char fingerprint[SIGNATURE_FINGERPRINT_CHARS + 1] = {};
    UPDATE_KeyFingerprint(sig.KeyId, fingerprint);
    const std::vector<TrustedKey> keys = LoadTrustedKeys();
    // The id from the trailer only selects a key. It proves nothing until the signature verifies
    // with that key.
    const auto key = std::find_if(keys.begin(), keys.end(), [&sig](const TrustedKey& k) {
        return std::memcmp(k.Id, sig.KeyId, sizeof k.Id) == 0;
    });
    if (key == keys.end()) {
        UPDATE_LOG_CAUSE(
            "package refused: signed by key %s, which is not among the %zu trusted keys "
            "in %s\n",
            fingerprint, keys.size(), SIGNATURE_TRUSTED_KEY_DIR);
        return -1;
    }
    uint8_t message[SIGNATURE_MESSAGE_SIZE];
    std::string why;
    if (!UPDATE_SignedMessage(fd, sig.Covered, message, &why)) {
        UPDATE_LOG_CAUSE("package refused: its signed bytes cannot be read, %s\n", why.c_str());
        return -1;
    }
    if (!UPDATE_VerifyMessage(key->Key.get(), message, sig.Signature)) {
        UPDATE_LOG_CAUSE(
            "package refused: its signature does not verify against trusted key %s (%s)\n",
            fingerprint, key->Path.c_str());
        return -1;
    }
    UPDATE_LOG("package signature verified: key %s (%s)\n", fingerprint, key->Path.c_str());
    return 0;
}

}  // namespace

int UPDATE_CheckSignature(const char* pszBinFile) {
    // Kept open for all steps, so that the trailer, the bounds check and the digest concern the
    // same file even if the path is replaced meanwhile.
    UniqueFd fd(::open(pszBinFile, O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        const char* error = std::strerror(errno);
        UPDATE_LOG_CAUSE("package refused: %s cannot be read for its signature, error: %s\n",
                         pszBinFile, error);
        return -1;
    }
    PACKAGE_SIGNATURE_S sig;
    const char* why = "";
    switch (UPDATE_ReadSignatureTrailer(fd.get(), static_cast<uint64_t>(st.st_size), &sig, &why)) {
        case SIGNATURE_ABSENT:
            if (kRequired) {
                UPDATE_LOG_CAUSE(
                    "package refused: it carries no signature, and this tool takes "
                    "signed packages only\n");
                return -1;
            }
            UPDATE_LOG_FILE("package carries no signature\n");
            return 0;
        // Refused even where signatures are optional: a damaged trailer does not count as an
        // absent one.
        case SIGNATURE_DAMAGED:
            UPDATE_LOG_CAUSE("package refused: its signature trailer is damaged, %s\n", why);
            return -1;
        default:
            break;
    }
    // The signature vouches only for the first sig.Covered bytes, so an image reaching beyond them
    // would be used unverified. A negative result means no image does.
    const int past = UPDATE_FirstImagePastSigned(fd.get(), sig.Covered);
    if (past >= 0) {
        UPDATE_LOG_CAUSE("package refused: sub-image %d reaches past the signed bytes\n", past);
        return -1;
    }
    const int ret = VerifyWithTrustedKeys(fd.get(), sig);
    // Runs whether verification passed or failed, and after the keys loaded by the call above have
    // been freed.
    UPDATE_ReleaseCryptoThreadState();
    return ret;
}

const char* UPDATE_SignaturePolicy() {
    return kRequired ? "package signatures: required" : "package signatures: verified when present";
}

#else  // signatures compiled out: every package is taken on its checksum alone

// Accepts without opening the path, so callers need no build switch of their own.
int UPDATE_CheckSignature(const char*) {
    return 0;
}

const char* UPDATE_SignaturePolicy() {
    return "package signatures: not supported by this build";
}

#endif
