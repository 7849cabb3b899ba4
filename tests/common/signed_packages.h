// Keys and damage for tests of signed packages.
#pragma once

#include <functional>
#include <string>

namespace testcommon {

// The test keys, for test programs (which know SOURCE_DIR): the private key whose public
// half every simulated recorder trusts, and a key pair no recorder trusts.
#ifdef SOURCE_DIR
inline const std::string kTrustedSigningKey = SOURCE_DIR "/sim/keys/sim-test.pem";
inline const std::string kUntrustedSigningKey = SOURCE_DIR "/sim/keys/untrusted.pem";
inline const std::string kUntrustedPublicKey = SOURCE_DIR "/sim/keys/untrusted.pub.pem";
#endif

// Applies `change` to the package bytes and then rewrites the trailer's last four bytes
// so that the payload checksum is what it was: what someone who edits a signed package
// and knows the checksum would do.
void ChangeKeepingChecksum(std::string& package, const std::function<void(std::string&)>& change);

}  // namespace testcommon
