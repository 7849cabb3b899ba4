#include "acquisition/transport.h"

#include "shared/update_request.h"
#include "support/device_tools.h"
#include "support/runner.h"

namespace {

std::string TftpLine(const CLIENT_ARGS_S& a) {
    return std::string(TOOL_TFTP) + " -g -r " + UPDATE_ShellQuote(a.RemoteFile) + " -l " + a.Local +
           " " + UPDATE_ShellQuote(a.Remote) + " -b 8192";
}

std::string FtpLine(const CLIENT_ARGS_S& a) {
    return std::string(TOOL_FTPGET) + " -u " + UPDATE_ShellQuote(a.User) + " -p " + a.Password +
           " " + UPDATE_ShellQuote(a.Remote) + " " + a.Local + " " +
           UPDATE_ShellQuote(a.RemoteFile);
}

// Numbers 2 and 4 are aliases: 2 reads as local and 4 as tftp.
constexpr TRANSPORT_S kTransports[] = {
    {"-tftp", TRANS_TFTP, 4, true, TftpLine, true, false},
    {"-ftp", TRANS_FTP, -1, true, FtpLine, true, false},
    {"-local", TRANS_LOCAL, 2, false, nullptr, false, true},
    {"-mycloud", TRANS_CLOUD, -1, false, nullptr, false, false},
};

}  // namespace

const TRANSPORT_S* UPDATE_FindTransport(uint16_t number) {
    for (const TRANSPORT_S& t : kTransports) {
        if (t.Number == number || t.Alias == number) {
            return &t;
        }
    }
    return nullptr;
}

bool UPDATE_ClientFetched(uint16_t number) {
    const TRANSPORT_S* t = UPDATE_FindTransport(number);
    return t != nullptr && t->ClientFetched;
}

bool UPDATE_FetchesPackage(uint16_t number) {
    const TRANSPORT_S* t = UPDATE_FindTransport(number);
    return t == nullptr || !t->ReadInPlace;
}
