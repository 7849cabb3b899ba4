// mkpackage's signature: the trailer appended to a package it has written.
#pragma once

#include <string>

// Appends the signature trailer made with the Ed25519 private key in `keyPath` to the
// package at `path`, keeping its payload checksum what it was. false with `error` set.
bool SignPackage(const std::string& path, const std::string& keyPath, std::string* error);
