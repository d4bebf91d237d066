#include "platform/process_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tamri {
namespace {

TEST(ProcessInfo, OsVersionNamesTheSystemAndItsRelease) {
    // The uname tool reads the same system call: the answers must agree.
    std::string expected;
    if (FILE* p = popen("uname -sr", "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) expected += buf;
        pclose(p);
    }
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(os_version(), expected);
}

}  // namespace
}  // namespace tamri
