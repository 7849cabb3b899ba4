#include "scenario/status_docs.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/run_program.h"
#include "common/test_files.h"

namespace {

// Each field on a line of its own, tab-separated, in StatusDoc's order; the message's
// line ends become blanks.
constexpr const char* kParser = R"(
import json, sys
keys = ["state", "progress", "image", "device", "phase", "bytes_done", "bytes_total",
        "attempt", "message"]
for line in open(sys.argv[1]):
    doc = json.loads(line)
    missing = [k for k in keys if k not in doc]
    if missing:
        sys.exit("missing %s in %s" % (missing, line))
    print("\t".join(str(doc[k]).replace("\n", " ").replace("\t", " ") for k in keys))
)";

}  // namespace

std::vector<StatusDoc> ParseStatusDocs(const std::string& lines) {
    const std::string file = testing::TempDir() + "status_docs." + std::to_string(getpid());
    testcommon::WriteFile(file, lines);
    testcommon::ProgramRun run = testcommon::RunProgram({"/usr/bin/python3", "-c", kParser, file});
    std::remove(file.c_str());
    EXPECT_EQ(run.status, 0) << run.err << lines;
    std::vector<StatusDoc> docs;
    std::istringstream in(run.out);
    std::string line;
    while (run.status == 0 && std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) {
            f.push_back(field);
        }
        f.resize(9);
        docs.push_back({f[0], std::stoi(f[1]), f[2], f[3], f[4], std::stoull(f[5]),
                        std::stoull(f[6]), std::stoi(f[7]), f[8]});
    }
    return docs;
}

StatusDoc LastStatus(const Recorder& rec) {
    std::vector<StatusDoc> docs = ParseStatusDocs(rec.Read("/tmp/update_status.json"));
    EXPECT_EQ(docs.size(), 1u);
    return docs.empty() ? StatusDoc{} : docs.back();
}

std::vector<StatusDoc> SeenStatus(const Recorder& rec) {
    return ParseStatusDocs(rec.Read("/.sim/status.log"));
}
