// The ways a package reaches the recorder, one row each: everything that differs between
// tftp, ftp, a local directory and the cloud.
#pragma once

#include <cstdint>
#include <string>

// What a client program's command line is made of; `password` and `local` as they go
// into the line (quoted, or the mask for the log).
struct CLIENT_ARGS_S {
    const char* Remote;
    const char* User;
    std::string Password;
    const char* RemoteFile;
    std::string Local;
};

struct TRANSPORT_S {
    const char* Word;    // the update command's word
    uint16_t Number;     // the request's TransType
    int Alias;           // another TransType read as this one; -1 for none
    bool ClientFetched;  // a client program fetches the file into /tmp
    std::string (*ClientLine)(const CLIENT_ARGS_S& args);  // nullptr unless ClientFetched
    bool StopsServicesFirst;  // the recorder's services stop before the fetch
    bool ReadInPlace;         // the package is read where it lies, never fetched
};

// The row of TransType `number`, by its own number or its alias; nullptr for a number
// no transport has.
const TRANSPORT_S* UPDATE_FindTransport(uint16_t number);
// Whether a client program fetches files for TransType `number`.
bool UPDATE_ClientFetched(uint16_t number);
// Whether a run with TransType `number` fetches its package, rather than reading it
// where it lies.
bool UPDATE_FetchesPackage(uint16_t number);
