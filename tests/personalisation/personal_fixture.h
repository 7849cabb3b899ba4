// What the personalisation tests share: the recorder's files, the log of one test, and
// the simulated loaders' record of what they were given.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "version/recorder_files.h"

namespace personal_fixture {

// The files a test writes (/proc/env, /var/devcap, /tmp/oem) exist only inside the
// simulated recorder.
using recorder_files::InsideRecorder;
using recorder_files::Read;
using testcommon::WriteFile;

bool Exists(const std::string& path);
bool MakeDirs(const std::string& path);

// The calls the recorder's simulated programs recorded, one line each.
std::string Calls();
// Makes the simulated `tool` end with `status` for its next `count` calls (0: all).
bool FailTool(const std::string& tool, int status, int count = 0);

// Opens the log for each test, so that its messages can be checked.
class PersonalTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string LogText() const;
};

}  // namespace personal_fixture
