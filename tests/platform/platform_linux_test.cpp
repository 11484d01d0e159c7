// The product backend of the platform seam, where it is safe to call for
// real: files it creates and programs it runs.
#include "access/src/linux/library/oxaplatform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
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

// A file a user names, made for writing: new, or an existing plain file
// of the running user, emptied; anything else refused with its errno and
// left as it was.
TEST(PlatformLinux, UserFileCreatedOnlyWhereItIsOurs) {
    char dir[] = "/tmp/oxa-plat-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = dir;
    const auto put = [](const std::string& path) {
        FILE* file = fopen(path.c_str(), "w");
        fputs("kept", file);
        fclose(file);
        chmod(path.c_str(), 0644);
    };
    const struct {
        const char* what;
        std::function<void(const std::string&)> arrange;
        BOOLEAN ownerOnly;
        int error;    // 0: made
        mode_t mode;  // of the file after the call
    } cases[] = {
        {"new", [](const std::string&) {}, FALSE, 0, 0640},
        {"new, owner only", [](const std::string&) {}, TRUE, 0, 0600},
        {"existing of ours", put, FALSE, 0, 0644},
        {"existing of ours, owner only", put, TRUE, 0, 0600},
        {"symbolic link",
         [&](const std::string& path) {
             put(base + "/target");
             symlink((base + "/target").c_str(), path.c_str());
         },
         FALSE, ELOOP, 0},
        {"hard link",
         [&](const std::string& path) {
             put(path);
             link(path.c_str(), (base + "/second").c_str());
         },
         FALSE, EMLINK, 0644},
        {"another user's",
         [&](const std::string& path) {
             put(path);
             if (chown(path.c_str(), 1000, 1000) != 0) {
                 unlink(path.c_str());  // not root: nothing to give away
             }
         },
         FALSE, EPERM, 0644},
        {"pipe", [](const std::string& path) { mkfifo(path.c_str(), 0644); }, FALSE, ENXIO, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = base + "/file";
        c.arrange(path);
        if (c.error == EPERM && access(path.c_str(), F_OK) != 0) {
            continue;
        }
        const mode_t old = umask(027);
        errno = 0;
        FILE* file = OxaPlatCreateUserFile(path.c_str(), "w", c.ownerOnly ? 0600 : 0666, c.ownerOnly);
        const int error = errno;
        umask(old);
        if (c.error == 0) {
            ASSERT_NE(file, nullptr);
            fputs("new", file);
            fclose(file);
        } else {
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(error, c.error);
        }
        struct stat info = {};
        if (c.mode != 0) {
            ASSERT_EQ(lstat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, c.mode);
        }
        if (S_ISREG(info.st_mode) || c.error == ELOOP) {
            FILE* in = fopen(path.c_str(), "r");
            char text[8] = {};
            fread(text, 1, sizeof(text) - 1, in);
            fclose(in);
            EXPECT_STREQ(text, c.error == 0 ? "new" : "kept");
        }
        unlink(path.c_str());
        unlink((base + "/target").c_str());
        unlink((base + "/second").c_str());
    }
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

// The adapter lock between two processes: the second waits its bounded
// time and is refused while the first holds it, and gets it as soon as the
// first is gone, even killed without giving it back. The file is made for
// its owner's writing only; a link in the lock directory is never followed.
TEST(PlatformLinux, AdapterLockExcludesOtherProcesses) {
    char dir[] = "/tmp/oxa-plat-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/oxa-0000:03:00.lock";
    const mode_t old = umask(0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const char taken = OxaPlatLockAdapter(path.c_str(), 0) >= 0 ? 'y' : 'n';
        if (write(ready[1], &taken, 1) != 1) {
            _exit(1);
        }
        pause();  // until killed, holding the lock
        _exit(0);
    }
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    EXPECT_EQ(taken, 'y');
    umask(old);
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    const auto start = std::chrono::steady_clock::now();
    errno = 0;
    EXPECT_EQ(OxaPlatLockAdapter(path.c_str(), 300), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));

    kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    const int lock = OxaPlatLockAdapter(path.c_str(), 3000);
    EXPECT_GE(lock, 0) << "the kernel dropped the dead holder's lock";
    // Given back, the lock is free for the next process at once.
    OxaPlatUnlockAdapter(lock);
    const pid_t next = fork();
    ASSERT_GE(next, 0);
    if (next == 0) {
        _exit(OxaPlatLockAdapter(path.c_str(), 0) >= 0 ? 0 : 1);
    }
    ASSERT_EQ(waitpid(next, &status, 0), next);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Files in place of the lock file that someone else could have put
    // there: neither is opened as the lock, and the file behind is untouched.
    const std::string target = std::string(dir) + "/target";
    close(open(target.c_str(), O_WRONLY | O_CREAT, 0600));
    const std::string symbolic = std::string(dir) + "/oxa-0000:04:00.lock";
    const std::string hard = std::string(dir) + "/oxa-0000:05:00.lock";
    ASSERT_EQ(symlink(target.c_str(), symbolic.c_str()), 0);
    ASSERT_EQ(link(target.c_str(), hard.c_str()), 0);
    const struct {
        const std::string* path;
        int error;
    } refused[] = {{&symbolic, ELOOP}, {&hard, EPERM}};
    for (const auto& r : refused) {
        errno = 0;
        EXPECT_EQ(OxaPlatLockAdapter(r.path->c_str(), 0), -1) << *r.path;
        EXPECT_EQ(errno, r.error) << *r.path;
    }
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);

    close(ready[0]);
    close(ready[1]);
    for (const std::string& file : {path, symbolic, hard, target}) {
        unlink(file.c_str());
    }
    rmdir(dir);
}

}  // namespace
