// Files a program finds in its working directory that it must not write
// into, made for the tests of every program that writes files.
#pragma once

#include <string>

namespace oxatest {

// Existing files a program must not write into: one of another user (the
// host's file_owner shows every file of the working directory as that
// user's) and one with a second name (a hard link).
struct ForeignFile {
    const char* what;
    int fileOwner;  // the host's file_owner
    bool hardLink;
};
extern const ForeignFile kForeignFiles[2];
// Writes text into path, mode 0644, as such a file (the second name is
// path + ".second").
void PutForeignFile(const ForeignFile& kind, const std::string& path, const std::string& text);

}  // namespace oxatest
