// The tool's signature check of a package against the keys the recorder trusts.
#pragma once

// 0 when the package may be used: its signature verifies against a trusted key
// (/etc/update/trusted-keys/*.pem), or it carries none and this build does not require
// one. -1 after a message saying why it is refused otherwise. Called right after each
// checksum check, before anything of the package is unpacked, run or written.
int UPDATE_CheckSignature(const char* pszBinFile);
// What this build does with signatures, for the start-up log.
const char* UPDATE_SignaturePolicy();
