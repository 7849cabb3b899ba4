// Test servers in a private network namespace, and recorders run inside it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "scenario/recorder_fixture.h"

class ServerSession {
  public:
    // `options` go to tests/scenario/with_servers.sh (--tftp, --ftp USER PASSWORD,
    // --http, --fault MODE ...). The served directory is Srv(), readable by everyone.
    explicit ServerSession(const std::vector<std::string>& options);
    ~ServerSession();
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    const std::string& Srv() const { return srv_; }
    // A file the servers wrote (tftpd.log, ftp.log, access.log, fault.log).
    std::string ServerFile(const std::string& name) const;
    // Runs `command` in `rec`, in the servers' network.
    RunResult Run(Recorder& rec, const std::vector<std::string>& command,
                  const std::string& input = "");

  private:
    std::string work_;
    std::string srv_;
    pid_t pid_ = -1;
};
