// The product backend of the platform seam, where it is safe to call for
// real: files it creates and programs it runs.
#include "access/src/linux/library/oxaplatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(PlatformLinux, AppendedSystemFileIsOwnerOnly) {
    char dir[] = "/tmp/oxa-plat-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/log";
    const mode_t old = umask(0);
    FILE* file = OxaPlatOpenSystemFile(path.c_str(), "a");
    umask(old);
    ASSERT_NE(file, nullptr);
    fputs("line\n", file);
    fclose(file);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    unlink(path.c_str());
    rmdir(dir);
}

TEST(PlatformLinux, ProgramsComeFromTheSystemPathOnly) {
    char dir[] = "/tmp/oxa-plat-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // A program of the same name early in the caller's PATH is not used.
    const std::string fake = std::string(dir) + "/true";
    FILE* script = fopen(fake.c_str(), "w");
    ASSERT_NE(script, nullptr);
    fputs("#!/bin/sh\nexit 3\n", script);
    fclose(script);
    chmod(fake.c_str(), 0700);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (std::string(dir) + ":" + oldPath).c_str(), 1);

    const char* const truth[] = {"true", nullptr};
    const int status = OxaPlatRun(truth);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const char* const falsehood[] = {"false", nullptr};
    EXPECT_EQ(WEXITSTATUS(OxaPlatRun(falsehood)), 1);
    const char* const missing[] = {"no-such-program-here", nullptr};
    EXPECT_EQ(OxaPlatRun(missing), -1);
    // An argument is passed as it stands, never interpreted by a shell.
    const char* const echo[] = {"sh", "-c", "exit 4", "; exit 9", nullptr};
    EXPECT_EQ(WEXITSTATUS(OxaPlatRun(echo)), 4);
    // The discarding form hands the program the null device as its
    // standard output and error.
    const char* const nullOutput[] = {
        "sh", "-c", "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && [ \"$(readlink /proc/$$/fd/2)\" = /dev/null ]",
        nullptr};
    EXPECT_EQ(WEXITSTATUS(OxaPlatRunDiscardingOutput(nullOutput)), 0);
    EXPECT_NE(WEXITSTATUS(OxaPlatRun(nullOutput)), 0);

    setenv("PATH", oldPath.c_str(), 1);
    unlink(fake.c_str());
    rmdir(dir);
}

}  // namespace
