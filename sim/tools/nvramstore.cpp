// Reads and writes the simulated NVRAM store from the host, with the store's escaping,
// so tests can seed exact values and check what the tool left there.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "nvram_store.h"

namespace {

// Gets, sets or lists variables in a store file by reading the whole file and decoding it into a
// variable list. Only set goes on to change the list, encode it again and rewrite the file. Usage
// prints the help to the given stream and hands back the status, so main can return its result
// directly.
int Usage(FILE* out, int status) {
    std::fputs(
        "usage: nvramstore STORE get NAME    print the value of NAME (status 1 when absent)\n"
        "       nvramstore STORE set NAME=VALUE\n"
        "       nvramstore STORE list        NAME=VALUE lines, values unescaped\n",
        out);
    return status;
}

bool ReadStore(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// Rewrites in place: inside a recorder the store may be bound, and must keep its inode.
bool WriteStore(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first so that it runs even after a failed fwrite, and because buffered data may
    // only fail to reach the file at that point.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        return Usage(stdout, 0);
    }
    if (argc < 3) {
        return Usage(stderr, 2);
    }
    const std::string path = argv[1];
    const std::string verb = argv[2];
    std::string text;
    // The store must already exist, even for set, which does not create one.
    if (!ReadStore(path, &text)) {
        std::fprintf(stderr, "nvramstore: cannot read %s\n", path.c_str());
        return 1;
    }
    simnvram::Variables variables = simnvram::decode_store(text);
    if (verb == "get" && argc == 4) {
        const std::string* value = simnvram::find_variable(variables, argv[3]);
        if (value == nullptr) {
            // An absent name prints nothing, which tells it apart from an unreadable store with
            // the same status.
            return 1;
        }
        // Written by length and without a newline, so a test can compare the output byte for byte.
        std::fwrite(value->data(), 1, value->size(), stdout);
        return 0;
    }
    if (verb == "list" && argc == 3) {
        for (const auto& [name, value] : variables) {
            std::printf("%s=%s\n", name.c_str(), value.c_str());
        }
        return 0;
    }
    if (verb == "set" && argc == 4) {
        const char* eq = std::strchr(argv[3], '=');
        // The first '=' splits the argument, so "A=b=c" sets A to "b=c", while "=x" is refused for
        // its empty name.
        if (eq == nullptr || eq == argv[3]) {
            return Usage(stderr, 2);
        }
        simnvram::set_variable(&variables, std::string(argv[3], static_cast<size_t>(eq - argv[3])),
                               eq + 1);
        if (!WriteStore(path, simnvram::encode_store(variables))) {
            std::fprintf(stderr, "nvramstore: cannot write %s\n", path.c_str());
            return 1;
        }
        return 0;
    }
    // Unknown verbs and wrong argument counts end here, after the store was read, so an unreadable
    // store is reported first.
    return Usage(stderr, 2);
}
