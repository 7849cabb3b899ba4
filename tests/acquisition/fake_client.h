// Stand-ins for the recorder's tftp and ftp clients: each call records its arguments
// (one per record, NUL-terminated) and fails while a countdown lasts.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "version/recorder_files.h"

namespace fake_client {

inline std::string CallsPath(const std::string& tool) {
    return "/tmp/fake-" + tool + ".calls";
}

// Replaces /bin/TOOL. The first `failures` calls end with status 1; later ones write
// `content` to /tmp/Program.bin and succeed.
inline void Install(const std::string& tool, int failures, const std::string& content = "pkg") {
    const std::string counter = "/tmp/fake-" + tool + ".left";
    testcommon::WriteFile(counter, std::to_string(failures));
    testcommon::WriteFile("/tmp/fake-" + tool + ".content", content);
    unlink(CallsPath(tool).c_str());
    unlink(("/bin/" + tool).c_str());
    std::ofstream("/bin/" + tool) << "#!/bin/sh\n"
                                  << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> "
                                  << CallsPath(tool) << "\nprintf '\\n\\0' >> " << CallsPath(tool)
                                  << "\nleft=$(cat " << counter << ")\n"
                                  << "if [ \"$left\" -gt 0 ]; then echo $((left - 1)) > " << counter
                                  << "; echo " << tool << ": failed >&2; exit 1; fi\n"
                                  << "cat /tmp/fake-" << tool << ".content > /tmp/Program.bin\n";
    chmod(("/bin/" + tool).c_str(), 0755);
}

// The calls made, each as its argument vector.
inline std::vector<std::vector<std::string>> Calls(const std::string& tool) {
    std::vector<std::vector<std::string>> calls;
    std::string text = recorder_files::Read(CallsPath(tool)).value_or("");
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\0') {
            continue;
        }
        std::string arg = text.substr(start, i - start);
        start = i + 1;
        if (arg == "\n") {
            calls.push_back(args);
            args.clear();
        } else {
            args.push_back(arg);
        }
    }
    return calls;
}

}  // namespace fake_client
