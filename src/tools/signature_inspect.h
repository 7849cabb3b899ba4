// pkginfo's view of a package's signature trailer.
#pragma once

#include <cstdio>

// pkginfo's statuses beyond those of InspectPackage.
enum SignatureInspectStatus : int {
    INSPECT_SIGNATURE_OK = 0,   // no key given, or the signature holds for the key
    INSPECT_UNSIGNED = 3,       // a key given and the package carries no signature
    INSPECT_BAD_SIGNATURE = 4,  // it does not verify against the key given
    INSPECT_BAD_KEY = 5,        // the key file cannot be used
};

// Prints the signature lines of the package at `path` to `out` (damage to `err`) and,
// with `keyPath`, checks the signature against that public key. One of the statuses
// above, or INSPECT_DAMAGED for a damaged trailer.
int InspectSignature(const char* path, const char* keyPath, FILE* out, FILE* err);
