#include "shared/image_roles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/scoped_layout.h"
#include "frontend/parse_args.h"
#include "orchestration/usage.h"

namespace {

// The image types a lone word asks for on a board that writes everything; -1 when the
// word is not the tool's own.
int TypesOf(const std::string& word) {
    ScopedLayout layout(0xffff);
    std::string w = word;
    char arg0[] = "update";
    char local[] = "-local";
    char dir[] = "/d";
    char loop[] = "-loop";
    char* argv[] = {arg0, local, dir, w.data(), loop, nullptr};
    UpdateRequest request{};
    char extra[UPDATE_PARA_SIZE] = {};
    if (UPDATE_ParseArgs(5, argv, &request, extra) != 0) {
        return -1;
    }
    return request.UpdateType;
}

// Every name a consumer reads from a row must lead back to that row: a word the parser
// took for another type, or a relaunch word the relaunched tool would not understand,
// would write the wrong partition or none.
TEST(ImageRoles, CommandAndRelaunchWordsParseToTheirRolesType) {
    for (const IMAGE_ROLE_S& role : kImageRoles) {
        SCOPED_TRACE(role.PassName);
        for (std::string_view word : role.Words) {
            if (!word.empty()) {
                EXPECT_EQ(TypesOf(std::string(word)), role.Type) << word;
            }
        }
        if (role.RelaunchWord != nullptr) {
            EXPECT_EQ(TypesOf(role.RelaunchWord), role.Type) << role.RelaunchWord;
        }
    }
    EXPECT_EQ(TypesOf(ALL_WORD), UPDATE_TYPE_ALL);
}

// The usage text is kept byte for byte; its FILE words must still be the roles' first
// words, or the help would name words the tool passes through.
TEST(ImageRoles, UsageNamesEachRoleByItsFirstWord) {
    std::string usage;
    {
        ScopedLayout layout(0xffff);
        ::testing::internal::CaptureStdout();
        UPDATE_Usage();
        usage = ::testing::internal::GetCapturedStdout();
    }
    std::istringstream lines(usage.substr(usage.find("FILE:\n") + 6));
    int named = 0;
    for (std::string line; std::getline(lines, line) && line.rfind("        ", 0) == 0;) {
        std::string word;
        std::istringstream(line) >> word;
        if (word == ALL_WORD) {
            continue;
        }
        const int types = TypesOf(word);
        const IMAGE_ROLE_S* role =
            types > 0 ? UPDATE_FindRole(static_cast<uint32_t>(types)) : nullptr;
        ASSERT_NE(role, nullptr) << word;
        EXPECT_EQ(role->Words[0], word);
        ++named;
    }
    EXPECT_GT(named, 0);
}

}  // namespace
