#include "acquisition/transport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "frontend/parse_args.h"
#include "orchestration/usage.h"
#include "shared/update_request.h"

namespace {

// The command line's words and the rows must name the same transports: a row whose word
// the parser reads as another number would fetch the package the wrong way.
TEST(Transports, EachWordParsesToItsRowsNumberAndEachAliasFindsItsRow) {
    struct Case {
        uint16_t number;
        uint16_t alias;  // == number when the row has none
    };
    const Case cases[] = {
        {TRANS_TFTP, 4}, {TRANS_FTP, TRANS_FTP}, {TRANS_LOCAL, 2}, {TRANS_CLOUD, TRANS_CLOUD}};
    for (const Case& c : cases) {
        const TRANSPORT_S* row = UPDATE_FindTransport(c.number);
        ASSERT_NE(row, nullptr) << c.number;
        EXPECT_EQ(UPDATE_FindTransport(c.alias), row) << c.alias;
        std::string word = row->Word;
        char arg0[] = "update";
        char value[] = "1.2.3.4";
        char type[] = "all";
        char* argv[] = {arg0, word.data(), value, type, nullptr};
        UpdateRequest request{};
        char extra[UPDATE_PARA_SIZE] = {};
        ASSERT_EQ(UPDATE_ParseArgs(4, argv, &request, extra), 0) << word;
        EXPECT_EQ(request.TransType, row->Number) << word;
        EXPECT_EQ(row->ClientLine != nullptr, row->ClientFetched) << word;
    }
    EXPECT_EQ(UPDATE_FindTransport(6), nullptr);
}

// The usage text is kept byte for byte: its PROTOCOL words must still be the rows' own.
TEST(Transports, UsageNamesEachTransportByItsWord) {
    ::testing::internal::CaptureStdout();
    UPDATE_Usage();
    const std::string usage = ::testing::internal::GetCapturedStdout();
    std::istringstream lines(usage.substr(usage.find("PROTOCOL:\n") + 10));
    int named = 0;
    for (std::string line; std::getline(lines, line) && line.rfind("        ", 0) == 0;) {
        std::string word;
        std::istringstream(line) >> word;
        bool found = false;
        for (uint16_t n : {TRANS_TFTP, TRANS_FTP, TRANS_LOCAL, TRANS_CLOUD}) {
            found = found || word == UPDATE_FindTransport(n)->Word;
        }
        EXPECT_TRUE(found) << word;
        ++named;
    }
    EXPECT_EQ(named, 4);
}

}  // namespace
