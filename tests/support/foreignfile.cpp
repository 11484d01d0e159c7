/*
 * Writes the file and, for the hard-link kind, adds the second name; fileOwner is not applied
 * here.
 */
#include "foreignfile.h"

#include "testsupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace oxatest {

const ForeignFile kForeignFiles[2] = {
    {"another user's file", 1000, false},
    {"a file with a second name", -1, true},
};

void PutForeignFile(const ForeignFile& kind, const std::string& path, const std::string& text) {
    WriteFile(path, text);
    EXPECT_EQ(chmod(path.c_str(), 0644), 0);
    if (kind.hardLink) {
        // A second name left by an earlier call would make link fail with EEXIST.
        unlink((path + ".second").c_str());
        EXPECT_EQ(link(path.c_str(), (path + ".second").c_str()), 0);
    }
}

}  // namespace oxatest
