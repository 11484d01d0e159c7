// The host directory: making a host, attaching a process to it, the host
// lock, the trace and the snapshots that tests and `simhost show` read.
#include "devmodel.h"

#include "access/src/oxaioctl.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <linux/futex.h>
#include <pthread.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace simhost {

namespace {

// A simulated program that cannot reach its host stops with this status.
constexpr int kNoHostExitStatus = 70;

// The file holds one SimStateRecord and nothing else, so its expected size is
// sizeof(SimStateRecord). ReadRecord copies it, while Attach and FileView map it shared.
std::string StatePath(const std::string& dir) {
    return dir + "/state.bin";
}

std::string TracePath(const std::string& dir) {
    return dir + "/trace.log";
}

std::string MemoryPath(const std::string& dir) {
    return dir + "/memory.bin";
}

std::string LockPath(const std::string& dir) {
    return dir + "/lock.bin";
}

// ---- the host lock ----

long Futex(u32* word, int operation, u32 value, const struct timespec* timeout) {
    // Not the private form: the word is shared between processes.
    return syscall(SYS_futex, word, operation, value, timeout, nullptr, 0);
}

// The holder ended without giving the lock back (a process that has ended
// but is not yet reaped holds nothing either).
bool HolderGone(u32 holder) {
    // Signal 0 delivers nothing and just asks whether the process exists. ESRCH is the one error
    // that proves it gone; EPERM, for instance, means a live process of another user, which may
    // still hold the lock.
    if (kill(static_cast<pid_t>(holder), 0) != 0) {
        return errno == ESRCH;
    }
    char path[48];
    snprintf(path, sizeof(path), "/proc/%u/stat", holder);
    FILE* stat = fopen(path, "re");
    // Without the stat file there is no proof either way, so the holder counts as alive.
    // AcquireLock asks again after its next timed-out wait, when kill reports a process that has
    // vanished meanwhile.
    if (stat == nullptr) {
        return false;
    }
    char text[512];
    const size_t n = fread(text, 1, sizeof(text) - 1, stat);
    fclose(stat);
    text[n] = '\0';
    // The program name stands in parentheses and may itself hold spaces or a ')', so the search
    // goes from the end. In "812 (a) b) Z 1" the last ')' is followed by a space and then the
    // state letter, Z for a zombie and X for a dead process.
    const char* end = strrchr(text, ')');
    return end != nullptr && end[1] == ' ' && (end[2] == 'Z' || end[2] == 'X');
}

// The lock word is 0 when free, else the holder's process id, with kLockWaiters added when
// somebody may be sleeping on it. The call does not count nesting: the same process coming here
// twice takes its own lock over, so HostLock must keep the depth.
void AcquireLock(SimLockFile& file, u32 self) {
    u32* word = &file.lock;
    // The lock is first tried in a short busy loop, which avoids a system call when the holder
    // gives it back soon.
    for (int spin = 0; spin < 200; spin++) {
        // Set anew on every round, because a failed exchange stores the value it found in
        // expected; the next try would otherwise compare against the holder's id.
        u32 expected = 0;
        if (__atomic_compare_exchange_n(word, &expected, self, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
            return;
        }
        __builtin_ia32_pause();
    }
    for (;;) {
        // From here on each round starts from a fresh look at the word, and every exchange below
        // compares against that look. When another process changes the word in between, the
        // exchange fails and the loop decides again.
        u32 seen = __atomic_load_n(word, __ATOMIC_RELAXED);
        if (seen == 0) {
            // Others may sleep on it still: whoever gives it back wakes one.
            if (__atomic_compare_exchange_n(word, &seen, self | kLockWaiters, false, __ATOMIC_ACQUIRE,
                                            __ATOMIC_RELAXED)) {
                return;
            }
            continue;
        }
        if ((seen & kLockWaiters) == 0) {
            // The waiters bit has to be in the word before this process sleeps, as ReleaseLock
            // makes no wake call without it. If the exchange fails, the holder or the bit has
            // changed and the word is read again.
            if (!__atomic_compare_exchange_n(word, &seen, seen | kLockWaiters, false, __ATOMIC_RELAXED,
                                             __ATOMIC_RELAXED)) {
                continue;
            }
            seen |= kLockWaiters;
        }
        // This process's own id while it holds nothing: it held the lock
        // before it started another program in its place.
        const u32 holder = seen & ~kLockWaiters;
        bool takeOver = holder == self;
        if (!takeOver) {
            const struct timespec wait = {0, 20 * 1000 * 1000};
            // The kernel puts the caller to sleep only if the word still equals seen, so a release
            // just before the call is not missed. The holder is looked up in /proc only after a
            // full 20 ms without a wake; other returns simply go round the loop.
            takeOver = Futex(word, FUTEX_WAIT, seen, &wait) != 0 && errno == ETIMEDOUT && HolderGone(holder);
        }
        // Several sleepers may find the same holder gone. The exchange against seen lets one of
        // them through, and the others then see a new holder. The waiters bit is kept, because the
        // rest may still be asleep.
        if (takeOver &&
            __atomic_compare_exchange_n(word, &seen, self | kLockWaiters, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
            return;
        }
    }
}

// The exchange clears the holder and the waiters bit in one step and returns what was there. One
// sleeper is woken; it takes the word with the bit set again, so its own release wakes the next
// one.
void ReleaseLock(SimLockFile& file) {
    if (__atomic_exchange_n(&file.lock, 0u, __ATOMIC_RELEASE) & kLockWaiters) {
        Futex(&file.lock, FUTEX_WAKE, 1, nullptr);
    }
}

// ---- the trace lines of lock.bin ----

void WriteAll(int fd, const char* bytes, size_t n) {
    // A negative descriptor makes the call do nothing, so callers can pass on the result of a
    // failed open. A short write moves the pointer on and the loop writes the rest.
    while (n > 0 && fd >= 0) {
        const ssize_t written = write(fd, bytes, n);
        if (written < 0 && errno == EINTR) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes += written;
        n -= static_cast<size_t>(written);
    }
}

void WritePending(SimLockFile& file, int traceFd) {
    // The count comes from a file shared between processes, so it is cut to the buffer's size
    // before it is used as a length.
    const u32 n = file.pendingBytes < kTraceBufferSize ? file.pendingBytes : kTraceBufferSize;
    WriteAll(traceFd, file.pending, n);
    file.pendingBytes = 0;
}

void AppendPending(SimLockFile& file, int traceFd, const char* bytes, size_t n) {
    // What was gathered earlier goes out first, whether the new text then fits into the emptied
    // buffer or is written directly. That keeps trace.log in the order the lines were made.
    if (file.pendingBytes + n > kTraceBufferSize) {
        WritePending(file, traceFd);
    }
    if (n > kTraceBufferSize) {  // a long group's text
        WriteAll(traceFd, bytes, n);
        return;
    }
    memcpy(file.pending + file.pendingBytes, bytes, n);
    file.pendingBytes += static_cast<u32>(n);
}

// Sequence numbers only grow and the slot is the number modulo kMaxFoldLines, so a slot is used
// again kMaxFoldLines lines later. The slot is meaningful for numbers from recentFirst up to, but
// not including, recentEnd; SameRecent checks that range.
SimRecentLine& RecentLine(SimLockFile& file, u64 sequence) {
    return file.recent[sequence % kMaxFoldLines];
}

const SimRecentLine& RecentLine(const SimLockFile& file, u64 sequence) {
    return file.recent[sequence % kMaxFoldLines];
}

// textAt is a position that goes on growing, and its remainder is the place in recentText.
// KeepRecent places each line so that it does not run over the end, so the text can be read as one
// piece.
const char* RecentText(const SimLockFile& file, const SimRecentLine& line) {
    return file.recentText + line.textAt % kFoldTextBytes;
}

// The i-th of the last n recent lines, oldest first.
const char* Recent(const SimLockFile& file, u32 n, u32 i, u32* length) {
    // With recentEnd 10 and n 3, the values 0, 1 and 2 of i give the sequence numbers 7, 8 and 9.
    const SimRecentLine& line = RecentLine(file, file.recentEnd - n + i);
    *length = line.length <= kMaxTraceLine ? line.length : kMaxTraceLine;
    return RecentText(file, line);
}

// The hash is stored in lock.bin and compared by other processes, so all programs on a host must
// compute it alike; a change here needs a new kLockLayout. Group sizes are found by hash and
// length, and the bytes themselves are compared later in Counted.
u64 LineHash(const char* bytes, size_t n) {
    u64 hash = 0x9E3779B97F4A7C15ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        u64 word;
        // Copied rather than read through a cast pointer, since the text may start at any address.
        // The loop after this one takes the last one to seven bytes singly.
        memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 29;
    }
    for (; i < n; i++) {
        hash = (hash ^ static_cast<u8>(bytes[i])) * 0x100000001B3ull;
    }
    return hash ^ (hash >> 32);
}

// The held line as the trace shows it, "" when none.
std::string HeldText(const SimLockFile& file) {
    // A held line includes its newline, so length 0 can stand for no line at all. The length is
    // cut to the buffer as it comes from the shared file.
    const u32 n = file.heldLength <= kMaxTraceLine ? file.heldLength : kMaxTraceLine;
    if (n == 0) {
        return std::string();
    }
    if (file.heldRepeats == 0) {
        return std::string(file.held, n);
    }
    // heldRepeats counts the repeats after the first occurrence. A line seen three times has
    // heldRepeats 2 and is shown as "text [x3]": the newline is taken off with n - 1 and put back
    // after the count.
    return std::string(file.held, n - 1) + " [x" +
           std::to_string(static_cast<unsigned long long>(file.heldRepeats) + 1) + "]\n";
}

// The group being counted as the trace shows it: its repeats, then the
// lines of the unfinished one.
std::string GroupText(const SimLockFile& file) {
    // For a group of the lines A and B with groupRepeats 3 and groupMatched 1 the result is "A",
    // "B [x3/2]", "A": the full rounds once with their count and the group's size, then the
    // started round. The group's lines are the last groupLines recent ones, which stay in place
    // because counted lines are not remembered.
    std::string text;
    for (u32 i = 0; file.groupRepeats != 0 && i < file.groupLines; i++) {
        u32 n = 0;
        const char* line = Recent(file, file.groupLines, i, &n);
        if (i + 1 < file.groupLines) {
            text.append(line, n);
        } else {
            text.append(line, n - 1);
            text += " [x" + std::to_string(file.groupRepeats) + "/" + std::to_string(file.groupLines) + "]\n";
        }
    }
    for (u32 i = 0; i < file.groupMatched; i++) {
        u32 n = 0;
        const char* line = Recent(file, file.groupLines, i, &n);
        text.append(line, n);
    }
    return text;
}

// What is held back, as the trace shows it.
std::string UnwrittenText(const SimLockFile& file) {
    // The held line came after the group's lines, so it stands last. Nothing is changed here,
    // which lets ReadTrace show the text while the counting goes on.
    return (file.groupLines != 0 ? GroupText(file) : std::string()) + HeldText(file);
}

// The sequence numbers go on growing, so that lastSeen's entries of the
// lines forgotten name nothing kept.
void ForgetRecent(SimLockFile& file) {
    file.recentFirst = file.recentEnd;
    file.sizeCount = 0;
    file.groupLines = 0;
    file.groupRepeats = 0;
    file.groupMatched = 0;
}

// Process 0 stands for no owner, so the next AddLine starts afresh. pendingBytes is not touched: a
// caller that wants the gathered text gone too, as ClearTrace does, must reset it as well.
void ForgetHeld(SimLockFile& file) {
    file.process = 0;
    file.heldLength = 0;
    file.heldRepeats = 0;
    ForgetRecent(file);
}

bool SameRecent(const SimLockFile& file, u64 sequence, u64 hash, size_t n) {
    // The slot may be read before the range is checked, since the remainder keeps the index inside
    // the array. A number that wrapped below zero in the caller's subtraction is huge and fails
    // the test against recentEnd.
    const SimRecentLine& line = RecentLine(file, sequence);
    return sequence >= file.recentFirst && sequence < file.recentEnd && line.hash == hash && line.length == n;
}

// The group sizes the line goes on or names, before it is kept.
void TrySizes(SimLockFile& file, u64 hash, size_t n) {
    // This is the number the new line will get from KeepRecent. Each candidate size says that the
    // latest run lines each equalled the line that many places before. For A B A B the second A
    // names size 2 with run 1, and the second B raises its run to 2.
    const u64 sequence = file.recentEnd;
    u32 kept = 0;
    for (u32 i = 0; i < file.sizeCount && i < kFoldSizes; i++) {
        // A copy, because surviving sizes are moved to the front of the same array. A size whose
        // earlier line differs from the new one is dropped, as its row of equal lines is broken.
        SimFoldSize size = file.sizes[i];
        if (SameRecent(file, sequence - size.lines, hash, n)) {
            size.run++;
            file.sizes[kept++] = size;
        }
    }
    file.sizeCount = kept;
    // The slot holds a sequence number plus one, so 0 means that no line had this hash. From there
    // the before links lead to older lines of the same slot; the walk ends at the first that
    // differs or is forgotten, and after kFoldChain steps at the latest.
    u64 seen = file.lastSeen[hash % kFoldHashSlots];
    for (u32 chain = 0; chain < kFoldChain && seen != 0 && SameRecent(file, seen - 1, hash, n); chain++) {
        const u32 lines = static_cast<u32>(sequence - (seen - 1));
        bool tried = false;
        for (u32 i = 0; i < file.sizeCount; i++) {
            tried = tried || file.sizes[i].lines == lines;
        }
        // A size of 1 is left out because immediate repeats are already counted on the held line.
        // A size that has just been continued above must not be added again, or its run would
        // stand twice.
        if (!tried && lines >= 2 && file.sizeCount < kFoldSizes) {
            file.sizes[file.sizeCount++] = SimFoldSize{lines, 1};
        }
        seen = RecentLine(file, seen - 1).before;
    }
}

// The line among the recent ones; the oldest go when their slots or the
// room of their text are needed.
void KeepRecent(SimLockFile& file, u64 hash, const char* bytes, size_t n) {
    // A line is kept in one piece. If the buffer had 100 bytes, textEnd were 195 and n 10, then 95
    // + 10 would run over the end, so the line goes to position 200, which is the buffer's start;
    // the 5 bytes skipped count as used.
    u64 at = file.textEnd;
    if (at % kFoldTextBytes + n > kFoldTextBytes) {
        at += kFoldTextBytes - at % kFoldTextBytes;
    }
    // The oldest lines go until the new one has a free slot and its text covers none still kept.
    // Moving recentFirst is all that is needed, since SameRecent then rejects them.
    while (file.recentFirst < file.recentEnd && (file.recentEnd - file.recentFirst >= kMaxFoldLines ||
                                                 at + n - RecentLine(file, file.recentFirst).textAt > kFoldTextBytes)) {
        file.recentFirst++;
    }
    u64& seen = file.lastSeen[hash % kFoldHashSlots];
    SimRecentLine& line = RecentLine(file, file.recentEnd);
    // The old head of the hash slot becomes this line's before link and must be read before seen
    // is overwritten. The new head is the value of recentEnd after it is raised, the line's own
    // number plus one.
    line.hash = hash;
    line.textAt = at;
    line.before = seen;
    line.length = static_cast<u32>(n);
    memcpy(file.recentText + at % kFoldTextBytes, bytes, n);
    seen = ++file.recentEnd;
    file.textEnd = at + n;
}

// A line as written kept among the recent lines, after the group sizes it
// goes on or names; a line too long to keep ends what they can match.
void Remember(SimLockFile& file, const char* bytes, size_t n) {
    if (n > kMaxTraceLine) {
        file.recentFirst = file.recentEnd;
        file.sizeCount = 0;
        return;
    }
    const u64 hash = LineHash(bytes, n);
    // The sizes are tried first, while recentEnd is still the new line's number and lastSeen names
    // earlier lines. After KeepRecent the line would find itself.
    TrySizes(file, hash, n);
    KeepRecent(file, hash, bytes, n);
}

// The group's lines as written stay among the recent lines: a poll whose
// rounds hold a group of their own folds as a whole too.
void CloseGroup(SimLockFile& file, int traceFd) {
    // The text is copied out while the counters still describe the group. The copy is needed below
    // too, because Remember overwrites the slots and text that GroupText reads.
    const std::string text = GroupText(file);
    AppendPending(file, traceFd, text.data(), text.size());
    file.groupLines = 0;
    file.groupRepeats = 0;
    file.groupMatched = 0;
    // Every line in the text ends in a newline, so each search finds one. The last line of the
    // repeats is remembered with its count, such as "B [x3/2]", exactly as it stands in trace.log.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at) + 1;
        Remember(file, text.data() + at, end - at);
        at = end;
    }
}

// A line of a group being counted: true when it was the group's next.
bool Counted(SimLockFile& file, const char* line, size_t n) {
    u32 expected = 0;
    // groupMatched is the number of lines of the current round already seen, and so also the index
    // of the line expected next.
    const char* next = Recent(file, file.groupLines, file.groupMatched, &expected);
    // A full counter refuses the line, so WriteLine closes the group with its count and goes on
    // with a new one instead of wrapping to zero.
    if (expected != n || memcmp(next, line, n) != 0 || file.groupRepeats == 0xFFFFFFFFu) {
        return false;
    }
    if (++file.groupMatched == file.groupLines) {
        file.groupMatched = 0;
        file.groupRepeats++;
    }
    return true;
}

// A line as it will stand in the trace (a held line with its count is
// one): counted when it goes on the group being counted, else written, and
// the smallest group that has now come its FoldAfterRounds in a row is
// counted from here on.
void WriteLine(SimLockFile& file, int traceFd, const std::string& line) {
    // A counted line is neither written nor remembered, so the recent lines still end with the
    // group. A line that does not fit closes the group first and is then handled like any other,
    // after the group's text.
    if (file.groupLines != 0) {
        if (Counted(file, line.data(), line.size())) {
            return;
        }
        CloseGroup(file, traceFd);
    }
    AppendPending(file, traceFd, line.data(), line.size());
    Remember(file, line.data(), line.size());
    // If FoldAfterRounds(2) were 3, the lines A B A B A B would give size 2 a run of 4 at the last
    // B, which is 2 * (3 - 1); the first round has nothing before it to equal. The smallest size
    // wins because a group of 2 repeats as a group of 4 as well.
    u32 group = 0;
    for (u32 i = 0; i < file.sizeCount; i++) {
        const SimFoldSize& size = file.sizes[i];
        // The whole group must still be among the kept lines, since Counted and GroupText read it
        // back from there.
        if (size.run >= size.lines * (FoldAfterRounds(size.lines) - 1) &&
            size.lines <= file.recentEnd - file.recentFirst && (group == 0 || size.lines < group)) {
            group = size.lines;
        }
    }
    // The rounds that led here are already written, so the count starts at 0 and the figure in the
    // trace covers the further rounds alone.
    if (group != 0) {
        file.groupLines = group;
        file.groupRepeats = 0;
        file.groupMatched = 0;
    }
}

void CloseHeld(SimLockFile& file, int traceFd) {
    // The text is taken before the held line is cleared and carries its count. WriteLine therefore
    // sees "text [x3]" as one line, and groups that contain repeated lines can fold too.
    const std::string text = HeldText(file);
    file.heldLength = 0;
    file.heldRepeats = 0;
    if (!text.empty()) {
        WriteLine(file, traceFd, text);
    }
}

// Everything held back and gathered into trace.log.
void CloseAll(SimLockFile& file, int traceFd) {
    // The held line goes first, as it may be the next line of the group and then belongs in its
    // count. Only after that is the group closed and everything about recent lines forgotten.
    CloseHeld(file, traceFd);
    if (file.groupLines != 0) {
        CloseGroup(file, traceFd);
    }
    ForgetHeld(file);
}

// Everything gathered so far into trace.log; what is held back too when it
// is process's (0: whoever's), else it stays to count its repeats.
void FlushLines(SimLockFile& file, int traceFd, u32 process) {
    // Another process's held line and group are left alone, so a flush by one program does not
    // break the counting of another. The gathered text is written in either case.
    if (process == 0 || file.process == process) {
        CloseAll(file, traceFd);
    }
    WritePending(file, traceFd);
}

// Repeats of the held line are counted; another line lets the held one go
// (to be written or counted in its group) and is held in its place.
void AddLine(SimLockFile& file, int traceFd, u32 process, const char* line, u32 n) {
    // A change of process ends the held line and the group, so a count in the trace never spans
    // two processes. The caller must hold the host lock and pass a line of at most kMaxTraceLine
    // bytes including its newline.
    if (file.process != process) {
        CloseAll(file, traceFd);
        file.process = process;
    }
    // The limit leaves room for the one that HeldText adds. At the limit the line is let go with
    // its count and the same text is held anew.
    if (file.heldLength == n && file.heldRepeats < 0xFFFFFFFEu && memcmp(file.held, line, n) == 0) {
        file.heldRepeats++;
        return;
    }
    CloseHeld(file, traceFd);
    memcpy(file.held, line, n);
    file.heldLength = n;
    file.heldRepeats = 0;
}

// lock.bin of dir mapped shared; a file of another layout is made anew.
SimLockFile* MapLockFile(const std::string& dir, bool create, std::string* error) {
    const std::string path = LockPath(dir);
    // Without create a missing file is an error, so attaching to a directory that was not set up
    // fails rather than making a lock there.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        *error = "cannot open " + path + ": " + strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return nullptr;
    }
    // The size is settled before the mapping is touched, because access to pages past the end of a
    // file raises a signal. With create the file is brought to the right length instead.
    const bool sized = info.st_size == static_cast<off_t>(sizeof(SimLockFile));
    if (!sized && (!create || ftruncate(fd, sizeof(SimLockFile)) != 0)) {
        *error = path + " is not the lock of this simulated host version: run `simhost init` again";
        close(fd);
        return nullptr;
    }
    void* map = mmap(nullptr, sizeof(SimLockFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid after its descriptor is closed, so the descriptor is not kept;
    // munmap alone gives the file up.
    close(fd);
    if (map == MAP_FAILED) {
        *error = "cannot map " + path + ": " + strerror(errno);
        return nullptr;
    }
    SimLockFile* file = static_cast<SimLockFile*>(map);
    const bool valid = file->magic == kLockMagic && file->layout == kLockLayout && file->size == sizeof(SimLockFile);
    if (!valid && create) {
        // Clearing the whole record also frees the lock word and drops trace lines kept in another
        // layout. A valid file is left as it is, because other processes may be using its lock at
        // this moment.
        memset(file, 0, sizeof(SimLockFile));
        file->magic = kLockMagic;
        file->layout = kLockLayout;
        file->size = sizeof(SimLockFile);
    } else if (!valid) {
        munmap(map, sizeof(SimLockFile));
        *error = path + " is not the lock of this simulated host version: run `simhost init` again";
        return nullptr;
    }
    return file;
}

// The host lock of a host's files read or written from outside its
// processes, for the object's lifetime.
class OutsideLock {
public:
    // It does not count nesting as HostLock does. It must not be made while this process already
    // holds the same host's lock: AcquireLock would take that lock over as its own, and this
    // destructor would then free it under the outer holder.
    explicit OutsideLock(const std::string& dir, bool create = false) {
        file_ = MapLockFile(dir, create, &error_);
        if (file_ != nullptr) {
            AcquireLock(*file_, static_cast<u32>(getpid()));
        }
    }
    ~OutsideLock() {
        if (file_ != nullptr) {
            // The lock word lies in the mapping, so it is given back before the mapping goes.
            ReleaseLock(*file_);
            munmap(file_, sizeof(SimLockFile));
        }
    }
    OutsideLock(const OutsideLock&) = delete;
    OutsideLock& operator=(const OutsideLock&) = delete;
    bool Ok() const { return file_ != nullptr; }
    const std::string& Error() const { return error_; }
    SimLockFile* File() { return file_; }

private:
    SimLockFile* file_ = nullptr;
    std::string error_;
};

bool MakeDirectories(const std::string& path, std::string* error) {
    std::string partial;
    std::stringstream parts(path);
    std::string part;
    // getline yields an empty first part for an absolute path, which the loop skips, so the
    // leading slash is put in here. "/a//b" makes "/a/" and then "/a/b/".
    if (!path.empty() && path[0] == '/') {
        partial = "/";
    }
    while (std::getline(parts, part, '/')) {
        if (part.empty()) {
            continue;
        }
        partial += part + "/";
        // A directory that exists already is fine, which makes the call repeatable.
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = "cannot make " + partial + ": " + strerror(errno);
            return false;
        }
    }
    return true;
}

// A chip image that does not exist yet starts erased.
// A missing chip image: erased, with the runs laid over it (an image that
// is there already keeps its contents).
bool MakeImage(const std::string& path, size_t bytes, std::string* error,
               const std::vector<ByteRun>& runs = std::vector<ByteRun>()) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        return true;
    }
    std::ofstream out(path, std::ios::binary);
    std::string erased(bytes, '\xFF');
    for (const ByteRun& run : runs) {
        // Bytes past the image's end are dropped: in a 16-byte image a run of four bytes at
        // address 14 sets just bytes 14 and 15. Where runs overlap, the later one wins.
        for (size_t i = 0; i < run.bytes.size() && run.address + i < bytes; i++) {
            erased[run.address + i] = static_cast<char>(run.bytes[i]);
        }
    }
    out.write(erased.data(), static_cast<std::streamsize>(erased.size()));
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

void InitialState(const HostSpec& setup, SimStateRecord* s) {
    // Every field not set below starts as zero, padding included, since the record is written to
    // state.bin as raw bytes.
    memset(s, 0, sizeof(*s));
    s->magic = kStateMagic;
    s->layout = kStateLayout;
    s->size = sizeof(SimStateRecord);
    s->clockNs = kInitialClockNs;

    SimDriverState& d = s->driver;
    d.loaded = setup.driver.loaded ? 1 : 0;
    d.major = setup.driver.major;
    d.referenceCount = setup.driver.referenceCount;
    // Auto makes the device node go with the driver: present when it is loaded, absent otherwise.
    // Present gives a node even without the driver.
    const bool node = setup.driver.node == DriverSpec::Node::Present ||
                      (setup.driver.node == DriverSpec::Node::Auto && setup.driver.loaded);
    d.nodePresent = node ? 1 : 0;
    // A nodeMajor of 0 means the driver's own major. Another value gives a node whose major can
    // differ from the driver's.
    d.nodeMajor = node ? (setup.driver.nodeMajor != 0 ? setup.driver.nodeMajor : setup.driver.major) : 0;
    d.nodeMode = node ? 0400 : 0;

    s->deviceCount = static_cast<u32>(setup.devices.size());
    for (u32 i = 0; i < s->deviceCount; i++) {
        const DeviceSpec& device = setup.devices[i];
        SimDeviceState& ds = s->devices[i];
        // Device i of the record is device i of host.json; interfaces, marks and configuration
        // slots refer to devices by this index, so the order must stay the same.
        ParseSlot(device.slot, &ds.segment, &ds.bus, &ds.device, &ds.function);
        if (device.inUse) {
            // Another program holds the function: its mark is there from the start.
            SimMark& mark = s->marks[i];
            mark.inUse = 1;
            // The bus is in bits 0-7, the device in bits 8-12, the function in bits 13-15 and the
            // segment's low byte in bits 24-31. Bus 3, device 2, function 1 in segment 0 gives
            // 0x2203. Marked compares against the same form.
            mark.word = static_cast<u32>(ds.bus) | static_cast<u32>(ds.device | ds.function << 5) << 8 |
                        static_cast<u32>(ds.segment & 0xFF) << 24;
        }
        if (!device.interface.empty() && s->interfaceCount < kMaxInterfaces) {
            SimInterfaceState& iface = s->interfaces[s->interfaceCount++];
            snprintf(iface.name, sizeof(iface.name), "%s", device.interface.c_str());
            iface.flags = kIffBroadcast | kIffMulticast | (device.interfaceUp ? kIffUp | kIffRunning : 0);
            iface.device = i;
        }
    }
}

bool ReadRecord(const std::string& dir, SimStateRecord* record, std::string* error) {
    const int fd = open(StatePath(dir).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + StatePath(dir) + ": " + strerror(errno);
        return false;
    }
    ssize_t got = 0;
    {
        // The record is read under the host lock, so it cannot be caught halfway through a change
        // by a process of the host. The inner block gives the lock back before the checks, which
        // work on the copy.
        OutsideLock lock(dir);
        if (!lock.Ok()) {
            close(fd);
            *error = lock.Error();
            return false;
        }
        got = pread(fd, record, sizeof(*record), 0);
    }
    close(fd);
    // A short read is rejected first, and the later tests then look at complete data.
    if (got != static_cast<ssize_t>(sizeof(*record)) || record->magic != kStateMagic ||
        record->layout != kStateLayout || record->size != sizeof(*record)) {
        *error = StatePath(dir) + " is not the state of this simulated host version: run `simhost init` again";
        return false;
    }
    return true;
}

[[noreturn]] void NoHost(const std::string& message) {
    // _exit runs neither exit handlers nor static destructors and does not flush streams, so both
    // streams are flushed by hand. FlushAtExit is not run on this way out.
    fflush(stdout);
    fprintf(stderr, "%s\n", message.c_str());
    fflush(stderr);
    _exit(kNoHostExitStatus);
}

// memory.bin of a new host: the firmware's tables and the placements in
// physical memory, every function's configuration space, every device
// model after its power-on reset. A fresh file, so that a process still
// mapping the old one keeps what it had until it attaches again.
bool BuildMemoryFile(const std::string& dir, const HostSpec& setup, const std::vector<FunctionInfo>& functions,
                     SimStateRecord* record, std::string* error) {
    const std::string path = MemoryPath(dir);
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Extending the new file fills it with zeros, so memory that nothing below writes reads as
    // zero.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(record->memoryFileSize)) != 0) {
        *error = "cannot make " + path + ": " + strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    void* map = mmap(nullptr, record->memoryFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        *error = "cannot map " + path + ": " + strerror(errno);
        close(fd);
        return false;
    }
    // A temporary machine, untraced, over the caller's record rather than over state.bin. What the
    // device models change in the state during their reset lands in record, which InitHostFromJson
    // must therefore write after this call.
    Machine m;
    m.setup = &setup;
    m.state = record;
    m.memory = static_cast<u8*>(map);
    m.memorySize = record->memoryFileSize;
    m.memoryFd = fd;
    m.functions = functions;
    m.dir = dir;
    m.traced = false;
    IndexFunctions(m);
    memset(m.memory + record->onesOffset, 0xFF, kPage);
    // The placements of host.json follow the firmware's tables, so they win where the two overlap.
    // A run for which PhysicalBytes gives no address is skipped.
    std::vector<ByteRun> runs = FirmwareTables(setup);
    runs.insert(runs.end(), setup.physicalMemory.begin(), setup.physicalMemory.end());
    for (const ByteRun& run : runs) {
        if (u8* bytes = PhysicalBytes(m, run.address, run.bytes.size())) {
            memcpy(bytes, run.bytes.data(), run.bytes.size());
        }
    }
    BuildConfigSpaces(m);
    for (u32 i = 0; i < functions.size(); i++) {
        ResetDeviceModel(m, i);
    }
    InitEventList(m);
    munmap(map, record->memoryFileSize);
    close(fd);
    return true;
}

Process* Global_Process = nullptr;
// Set in a child of fork: its process id is another, its lock depth 0.
volatile sig_atomic_t Global_Forked = 0;
// Set once the process has begun to end: a line traced by a static
// destructor after that goes to trace.log at once.
bool Global_Ending = false;

// Runs in the child right after fork, where little may be done if the parent had other threads. It
// sets a flag, and the next CurrentProcess, or FlushAtExit, does the real work through AfterFork.
void MarkForked() {
    Global_Forked = 1;
}

void FlushAtExit();
void AfterFork(Process& p);

Process& ProcessRecord() {
    // Never destroyed: a seam call from a static destructor must still work.
    if (Global_Process == nullptr) {
        // The fork and exit handlers are registered once, together with the record. DetachProcess
        // resets the record's contents but keeps the object, so they are not registered again.
        Global_Process = new Process();
        pthread_atfork(nullptr, nullptr, MarkForked);
        atexit(FlushAtExit);
    }
    return *Global_Process;
}

// A process that ends normally leaves its trace whole in trace.log, and
// gives back the lock should it end inside a locked stretch.
void FlushAtExit() {
    Process& p = *Global_Process;
    Global_Ending = true;
    if (!p.attached) {
        return;
    }
    // A child that made no simulated call since the fork still carries the parent's process id and
    // lock depth. They are put right first, or it would give back a lock that the parent holds.
    if (Global_Forked) {
        Global_Forked = 0;
        AfterFork(p);
    }
    // A depth above 0 means that exit was called inside a locked stretch: the lock is held already
    // and must not be taken again.
    if (p.lockDepth == 0) {
        AcquireLock(*p.lock, p.pid);
    }
    FlushLines(*p.lock, p.traceFd, p.pid);
    // The depth is dropped to 0 whatever it was, because the destructors of the interrupted
    // HostLock objects do not run during exit.
    p.lockDepth = 0;
    ReleaseLock(*p.lock);
}

// The driver's kernel addresses lie in a 32-bit process's own address
// space: keep them unmapped for the process's life, so that a stray
// dereference faults rather than finding memory of the process.
void ReserveKernelAddresses() {
#if !OXA_64BIT_BUILD
#ifndef MAP_FIXED_NOREPLACE
// For C library headers that do not define the flag. A kernel that does not know it treats the
// address as a mere hint, which is why the result is compared with hint below.
#define MAP_FIXED_NOREPLACE 0x100000
#endif
    static bool reserved = false;
    if (reserved) {
        return;
    }
    reserved = true;
    // The range runs from kDeviceHandleBase to the end of the token space. PROT_NONE makes any
    // access fault, and MAP_NORESERVE sets no memory aside for it. If part of the range is already
    // in use, the call fails and the existing mapping stays.
    void* const hint = reinterpret_cast<void*>(kDeviceHandleBase);
    const size_t size = kTokenBase + kTokenSpace - kDeviceHandleBase;
    void* at = mmap(hint, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (at != MAP_FAILED && at != hint) {
        munmap(at, size);  // somewhere else: no use
    }
#endif
}

bool Attach(Process& p, const std::string& given, std::string* error) {
    // Done first, before the mappings below could be placed in that range.
    ReserveKernelAddresses();
    // Children run by this process get the host as an absolute path: they
    // may start in another directory.
    char* resolved = realpath(given.c_str(), nullptr);
    // When the path cannot be resolved it is used as given, and LoadSpec then reports what is
    // wrong with it.
    const std::string dir = resolved != nullptr ? resolved : given;
    free(resolved);
    HostSpec setup;
    u64 digest = 0;
    if (!LoadSpec(dir, &setup, error, &digest)) {
        return false;
    }
    // The record is checked through a copy before the live file is mapped, so the size, magic and
    // layout are known to fit.
    SimStateRecord check;
    if (!ReadRecord(dir, &check, error)) {
        return false;
    }
    // The live state is what host.json was at init: a program on a host
    // edited since would run on a machine that is neither.
    if (check.hostJsonDigest != digest) {
        *error = HostJsonChanged(dir);
        return false;
    }
    const int stateFd = open(StatePath(dir).c_str(), O_RDWR | O_CLOEXEC);
    if (stateFd < 0) {
        *error = "cannot open " + StatePath(dir) + ": " + strerror(errno);
        return false;
    }
    void* map = mmap(nullptr, sizeof(SimStateRecord), PROT_READ | PROT_WRITE, MAP_SHARED, stateFd, 0);
    if (map == MAP_FAILED) {
        *error = "cannot map " + StatePath(dir) + ": " + strerror(errno);
        close(stateFd);
        return false;
    }
    // With O_APPEND each write goes to the file's current end, so several processes can share
    // trace.log and it can be cut to nothing while they run.
    const int traceFd = open(TracePath(dir).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_LARGEFILE, 0644);
    SimLockFile* lock = traceFd >= 0 ? MapLockFile(dir, false, error) : nullptr;
    if (traceFd < 0 || lock == nullptr) {
        if (traceFd < 0) {
            *error = "cannot open " + TracePath(dir) + ": " + strerror(errno);
        } else {
            close(traceFd);
        }
        munmap(map, sizeof(SimStateRecord));
        close(stateFd);
        return false;
    }
    // Nothing is stored in p until the files are open, so the failures above leave it as it was
    // and need to give back only local handles.
    p.dir = dir;
    p.setup = setup;
    p.stateFd = stateFd;
    p.state = static_cast<SimStateRecord*>(map);
    p.lock = lock;
    p.traceFd = traceFd;
    p.pid = static_cast<u32>(getpid());
    Global_Forked = 0;
    p.lockDepth = 0;
    p.machine = Machine();
    // The machine points at the setup inside p, not at the local one, which goes away on return.
    // The Process must therefore stay where it is while it is attached.
    p.machine.setup = &p.setup;
    p.machine.state = p.state;
    static u64 attachments = 0;
    p.machine.dir = dir;
    // A number that differs for each attachment of this process, so that a later attachment can be
    // told from an earlier one even for the same directory.
    p.machine.attachment = ++attachments;
    p.machine.functions = BuildFunctions(p.setup);
    IndexFunctions(p.machine);
    IndexBuses(p.machine);
    // attached is still false here, so DetachProcess would not release anything; the two mappings
    // and two descriptors are given back by hand and the record is made empty.
    if (!MapMemory(p.machine, error)) {
        munmap(map, sizeof(SimStateRecord));
        munmap(lock, sizeof(SimLockFile));
        close(stateFd);
        close(traceFd);
        p = Process();
        return false;
    }
    p.attached = true;
    return true;
}

// A forked child is another process of the host: it holds no lock, even
// when the parent held it at the fork, and like a real child it does not
// inherit the interval timer.
void AfterFork(Process& p) {
    // The lock word still names the parent, which goes on holding it; the child waits for it like
    // any other process.
    p.lockDepth = 0;
    p.timer = IntervalTimer();
    p.inAlarm = false;
    p.hooks.clear();
    p.inHook = false;
    // The new id is needed both in the lock word and in AddLine, which keeps the lines of parent
    // and child apart by it.
    p.pid = static_cast<u32>(getpid());
}

}  // namespace

// m.dir and m.state must be set, because the expected size is taken from the state. On failure m
// is left unchanged; on success it owns the mapping and the descriptor until UnmapMemory.
bool MapMemory(Machine& m, std::string* error) {
    const std::string path = MemoryPath(m.dir);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || static_cast<u64>(info.st_size) != m.state->memoryFileSize) {
        *error = path + " is missing or not the size state.bin says: run `simhost init` again";
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    void* map = mmap(nullptr, m.state->memoryFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        *error = "cannot map " + path + ": " + strerror(errno);
        close(fd);
        return false;
    }
    m.memory = static_cast<u8*>(map);
    m.memorySize = m.state->memoryFileSize;
    m.memoryFd = fd;
    return true;
}

void IndexBuses(Machine& m) {
    // One bit for each bus number, with the segment's low byte above the bus. Segment 1, bus 2 is
    // number 258, which is bit 2 of word 4.
    m.busesInUse.assign(65536 / 64, 0);
    for (const FunctionInfo& f : m.functions) {
        const u32 bus = f.bus | static_cast<u32>(f.segment & 0xFF) << 8;
        m.busesInUse[bus / 64] |= 1ull << (bus % 64);
    }
}

void UnmapMemory(Machine& m) {
    // The pointer tells whether there is anything to give back, so a second call, or one on a
    // machine that was not mapped, does nothing harmful to other descriptors.
    if (m.memory != nullptr) {
        munmap(m.memory, m.memorySize);
        close(m.memoryFd);
    }
    m.memory = nullptr;
    m.memoryFd = -1;
}

Process& CurrentProcess() {
    Process& p = ProcessRecord();
    // The first simulated call of a program attaches it, with the directory from the environment.
    // Failure ends the program, so callers get an attached process and need no check.
    if (!p.attached) {
        const char* dir = getenv("OXA_SIM_HOST");
        if (dir == nullptr || *dir == '\0') {
            NoHost("OXA_SIM_HOST is not set: a simulated program needs a simulated host directory");
        }
        std::string error;
        if (!Attach(p, dir, &error)) {
            NoHost(std::string("OXA_SIM_HOST=") + dir + " is not a usable simulated host: " + error);
        }
    }
    // HostLock calls this function before it looks at the depth, so a child's stale depth and
    // process id are replaced before they can be used.
    if (Global_Forked) {
        Global_Forked = 0;
        AfterFork(p);
    }
    return p;
}

// Must not be called while a HostLock exists: the depth is reset and the lock's mapping goes, and
// that object's destructor needs both. Trace lines gathered or held back stay in lock.bin, where a
// later flush or ReadTrace finds them.
void DetachProcess() {
    Process& p = ProcessRecord();
    if (p.attached) {
        ForgetDevMem(p);
        UnmapMemory(p.machine);
        munmap(p.state, sizeof(SimStateRecord));
        munmap(p.lock, sizeof(SimLockFile));
        close(p.stateFd);
        close(p.traceFd);
    }
    p = Process();
}

void AttachProcess(const std::string& dir) {
    DetachProcess();
    std::string error;
    if (!Attach(ProcessRecord(), dir, &error)) {
        NoHost("simulated host " + dir + " cannot be attached: " + error);
    }
}

HostLock::HostLock() : process_(CurrentProcess()) {
    // Only the outermost HostLock takes the lock, and the matching destructor gives it back.
    // Functions that hold it can therefore call Trace, which makes a HostLock of its own.
    if (process_.lockDepth++ == 0) {
        AcquireLock(*process_.lock, process_.pid);
    }
}

HostLock::~HostLock() {
    if (--process_.lockDepth == 0) {
        ReleaseLock(*process_.lock);
    }
}

void Trace(const char* format, ...) {
    HostLock lock;
    char buffer[kMaxTraceLine];
    va_list args;
    va_start(args, format);
    // One byte of the buffer is withheld so that the newline always fits. For a buffer of 256 the
    // text has at most 254 characters, and with its newline the line is 255 long.
    int n = vsnprintf(buffer, sizeof(buffer) - 1, format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    // vsnprintf returns the length the whole text would have had, so it is cut to what was really
    // stored. The newline then replaces the terminating zero; from here the length counts, not a
    // terminator.
    if (n > static_cast<int>(sizeof(buffer)) - 2) {
        n = static_cast<int>(sizeof(buffer)) - 2;
    }
    buffer[n++] = '\n';
    Process& p = lock.Proc();
    AddLine(*p.lock, p.traceFd, p.pid, buffer, static_cast<u32>(n));
    if (Global_Ending) {
        FlushLines(*p.lock, p.traceFd, p.pid);
    }
}

// Like Trace for text that is already formatted, so percent signs in it have no meaning. The same
// length limit applies. The text should hold no newline of its own, because CloseGroup splits a
// group's lines at newlines.
void TraceMade(const char* text, u32 length) {
    HostLock lock;
    char buffer[kMaxTraceLine];
    const u32 n = length > sizeof(buffer) - 2 ? static_cast<u32>(sizeof(buffer)) - 2 : length;
    memcpy(buffer, text, n);
    buffer[n] = '\n';
    Process& p = lock.Proc();
    AddLine(*p.lock, p.traceFd, p.pid, buffer, n + 1);
    if (Global_Ending) {
        FlushLines(*p.lock, p.traceFd, p.pid);
    }
}

void FlushTrace() {
    HostLock lock;
    Process& p = lock.Proc();
    FlushLines(*p.lock, p.traceFd, p.pid);
}

std::string ErrnoName(int error) {
    // Gives names such as "ENOENT". For a number the C library does not know it returns null, and
    // the number itself is shown.
    const char* name = strerrorname_np(error);
    return name != nullptr ? name : std::to_string(error);
}

Descriptor* FindDescriptor(int fd) {
    Process& p = CurrentProcess();
    // Simulated descriptors are numbered from kFirstFd. Any other number, and a slot that is free,
    // gives null, so a caller can tell them from descriptors that are not simulated.
    if (fd < kFirstFd || fd >= kFirstFd + kMaxFds) {
        return nullptr;
    }
    Descriptor& d = p.fds[fd - kFirstFd];
    return d.kind == FdKind::Free ? nullptr : &d;
}

int NewDescriptor(FdKind kind, int flags) {
    Process& p = CurrentProcess();
    // The lowest free slot is taken. Only kind and flags are set, so the slot's other fields are
    // whatever was left there when it was freed.
    for (int i = 0; i < kMaxFds; i++) {
        if (p.fds[i].kind == FdKind::Free) {
            p.fds[i].kind = kind;
            p.fds[i].flags = flags;
            return kFirstFd + i;
        }
    }
    // A full table is reported as the kernel reports a process with too many open files.
    errno = EMFILE;
    return -1;
}

// ---- the public API ----

bool InitHostFromJson(const std::string& dir, std::string* error) {
    std::string ignored;
    // From here err can be written without a test, also when the caller wants no text.
    std::string* err = error != nullptr ? error : &ignored;
    HostSpec setup;
    u64 digest = 0;
    if (!LoadSpec(dir, &setup, err, &digest)) {
        return false;
    }
    for (const DeviceSpec& device : setup.devices) {
        // The image size is in 16-bit words for the EEPROM and in bytes for the flash. The images
        // are made before the state, and existing ones survive a second init with their contents.
        if (!device.eeprom.empty() &&
            !MakeImage(dir + "/" + device.eeprom, device.eepromWords * 2u, err, device.eepromBytes)) {
            return false;
        }
        if (!device.flash.empty() &&
            !MakeImage(dir + "/" + device.flash, device.flashBytes, err, device.flashContent)) {
            return false;
        }
    }
    SimStateRecord record;
    // The record is put together in a local variable. The digest ties it to this host.json: Attach
    // and HostJsonCurrent refuse the host once the file has changed.
    InitialState(setup, &record);
    record.hostJsonDigest = digest;
    const std::vector<FunctionInfo> functions = BuildFunctions(setup);
    if (!LayOutMemory(setup, functions, &record, err)) {
        *err = "host.json: " + *err;
        return false;
    }
    // Written in place under the lock, so that a process still mapping the
    // file sees the new host rather than a stale copy.
    const int fd = open(StatePath(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *err = "cannot write " + StatePath(dir) + ": " + strerror(errno);
        return false;
    }
    // This is where lock.bin is made for a new host. The lock is held until the function returns,
    // so processes of the host see neither half-built memory nor a half-written record.
    OutsideLock lock(dir, true);
    if (!lock.Ok()) {
        *err = lock.Error();
        close(fd);
        return false;
    }
    // The lines of the host that was are gone with its trace.
    SimLockFile& lines = *lock.File();
    // Both the gathered and the held-back lines must go, or the next flush would put them into the
    // new trace.
    lines.pendingBytes = 0;
    ForgetHeld(lines);
    bool ok = BuildMemoryFile(dir, setup, functions, &record, err);
    // The record is written after BuildMemoryFile, which still changes it through the device
    // resets. The file is brought to its exact length as well, because readers compare the size.
    ok = ok && ftruncate(fd, sizeof(record)) == 0 && pwrite(fd, &record, sizeof(record), 0) == sizeof(record);
    const int traceFd = open(TracePath(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok = ok && traceFd >= 0;
    if (traceFd >= 0) {
        close(traceFd);
    }
    // The driver's log belongs to the run, not to the machine.
    unlink((dir + "/var/log/vkrlinux.log").c_str());
    close(fd);
    if (!ok) {
        if (err->empty()) {
            *err = "cannot write the state of " + dir + ": " + strerror(errno);
        }
        return false;
    }
    return true;
}

bool HostJsonCurrent(const std::string& dir, std::string* why) {
    HostSpec setup;
    u64 digest = 0;
    SimStateRecord record;
    // Both files must be readable in their own right. why is written on every failure and must not
    // be null.
    if (!LoadSpec(dir, &setup, why, &digest) || !ReadRecord(dir, &record, why)) {
        return false;
    }
    if (record.hostJsonDigest != digest) {
        *why = HostJsonChanged(dir);
        return false;
    }
    return true;
}

bool CreateHost(const std::string& dir, const HostSpec& setup, std::string* error) {
    std::string ignored;
    std::string* err = error != nullptr ? error : &ignored;
    // The setup is turned into text and read back before anything is written, so one that the
    // reader would refuse leaves the directory untouched.
    const std::string text = SpecToJson(setup);
    HostSpec check;
    if (!SpecFromJson(text, &check, err)) {
        return false;
    }
    if (!MakeDirectories(dir, err)) {
        return false;
    }
    std::ofstream out(dir + "/host.json", std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, because a full disk may show itself only when the buffered text is
    // flushed.
    out.close();
    if (!out) {
        *err = "cannot write " + dir + "/host.json";
        return false;
    }
    return InitHostFromJson(dir, err);
}

bool CreateHostFromPreset(const std::string& dir, const std::string& preset, std::string* error) {
    HostSpec setup;
    if (!PresetSpec(preset, &setup)) {
        if (error != nullptr) {
            std::string names;
            for (const auto& name : PresetNames()) {
                names += (names.empty() ? "" : ", ") + name;
            }
            *error = "unknown preset \"" + preset + "\"; presets: " + names;
        }
        return false;
    }
    return CreateHost(dir, setup, error);
}

namespace {

// A host's files opened for reading (or writing) from outside its
// processes, under the host lock for the view's lifetime.
class FileView {
public:
    // A failure at any step leaves ok_ false and the reason in error_; the destructor gives back
    // what had been opened by then. A missing or unreadable host.json is reported ahead of trouble
    // with the lock.
    FileView(const std::string& dir, bool write) : lock_(dir) {
        if (!LoadSpec(dir, &spec_, &error_)) {
            return;
        }
        if (!lock_.Ok()) {
            error_ = lock_.Error();
            return;
        }
        fd_ = open(StatePath(dir).c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = "cannot open " + StatePath(dir) + ": " + strerror(errno);
            return;
        }
        void* map =
            mmap(nullptr, sizeof(SimStateRecord), write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_, 0);
        struct stat info;
        // A file that is too short can be mapped all the same, and reading past its end would
        // raise a signal. So the size is tested before the record is touched.
        if (fstat(fd_, &info) != 0 || info.st_size != static_cast<off_t>(sizeof(SimStateRecord)) || map == MAP_FAILED) {
            if (map != MAP_FAILED) {
                munmap(map, sizeof(SimStateRecord));
            }
            error_ = StatePath(dir) + " is not the state of this simulated host version: run `simhost init` again";
            return;
        }
        // Stored before the magic is checked, so that the destructor unmaps the record when the
        // check fails.
        state_ = static_cast<SimStateRecord*>(map);
        if (state_->magic != kStateMagic || state_->layout != kStateLayout || state_->size != sizeof(SimStateRecord)) {
            error_ = StatePath(dir) + " is not the state of this simulated host version: run `simhost init` again";
            return;
        }
        machine_.setup = &spec_;
        machine_.state = state_;
        machine_.dir = dir;
        machine_.traced = false;
        machine_.functions = BuildFunctions(spec_);
        IndexFunctions(machine_);
        ok_ = MapMemory(machine_, &error_);
    }
    ~FileView() {
        UnmapMemory(machine_);
        if (state_ != nullptr) {
            munmap(state_, sizeof(SimStateRecord));
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    Machine& M() { return machine_; }
    const HostSpec& Setup() const { return spec_; }
    SimStateRecord& S() { return *state_; }
    // The function in a slot string, kNoDevice when none.
    u32 Function(const std::string& slot) const {
        for (u32 i = 0; i < spec_.devices.size(); i++) {
            if (spec_.devices[i].slot == slot) {
                return i;
            }
        }
        u16 segment;
        u8 bus, device, function;
        if (!ParseSlot(slot, &segment, &bus, &device, &function)) {
            return kNoDevice;
        }
        return FindFunction(machine_, static_cast<u32>(bus) | static_cast<u32>(device | function << 5) << 8 |
                                          static_cast<u32>(segment & 0xFF) << 24);
    }

private:
    // Declared first, so it is constructed before the other members and destroyed after them. The
    // destructor's body has unmapped the state and memory by the time the lock is given back.
    OutsideLock lock_;
    HostSpec spec_;
    std::string error_;
    int fd_ = -1;
    SimStateRecord* state_ = nullptr;
    Machine machine_;
    bool ok_ = false;
};

u16 Get16(const u8* bytes) {
    return static_cast<u16>(bytes[0] | bytes[1] << 8);
}

u32 Get32(const u8* bytes) {
    return static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 | static_cast<u32>(bytes[2]) << 16 |
           static_cast<u32>(bytes[3]) << 24;
}

bool Marked(const SimStateRecord& s, u32 word) {
    for (const SimMark& mark : s.marks) {
        // Bits 16-23 are left out of the comparison, as they are no part of the address form that
        // InitialState writes: 0x00102203 matches the mark 0x2203.
        if (mark.inUse && mark.word == (word & 0xFF00FFFFu)) {
            return true;
        }
    }
    return false;
}

// Makes sure the calling process is a process of dir.
void AttachTo(const std::string& dir) {
    char* resolved = realpath(dir.c_str(), nullptr);
    // Attach stores the resolved path, so the wanted one is resolved before the comparison. Two
    // spellings of one directory then do not cause a new attachment.
    const std::string wanted = resolved != nullptr ? resolved : dir;
    free(resolved);
    Process& p = ProcessRecord();
    // Attaching unmaps the old host's lock, so the functions below call this before they make
    // their HostLock. A directory that cannot be attached ends the program.
    if (!p.attached || p.dir != wanted) {
        AttachProcess(dir);
    }
}

}  // namespace

bool ReadState(const std::string& dir, HostState* state) {
    FileView view(dir, false);
    if (!view.Ok()) {
        return false;
    }
    // The view holds the host lock until the function returns, so all the figures belong to one
    // moment. On failure *state is not touched.
    const SimStateRecord& record = view.S();
    Machine& m = view.M();
    *state = HostState();
    state->driverLoaded = record.driver.loaded != 0;
    state->nodePresent = record.driver.nodePresent != 0;
    state->nodeMajor = record.driver.nodeMajor;
    state->nodeMode = record.driver.nodeMode;
    state->referenceCount = record.driver.referenceCount;
    state->clockNs = record.clockNs;
    state->refusedRequests = record.driver.refusedRequests;
    state->refusedAddresses = record.driver.refusedAddresses;
    for (u32 i = 0; i < record.interfaceCount && i < kMaxInterfaces; i++) {
        InterfaceState iface;
        // The name field is read with its size as a limit, so a name that fills it without a
        // terminating zero is still taken correctly.
        iface.name.assign(record.interfaces[i].name, strnlen(record.interfaces[i].name, kInterfaceNameSize));
        iface.flags = record.interfaces[i].flags;
        state->interfaces.push_back(iface);
    }
    for (u32 i = 0; i < m.functions.size(); i++) {
        DeviceState d;
        d.slot = view.Setup().devices[i].slot;
        d.powered = Powered(m, i);
        d.inUse = Marked(record, m.functions[i].word);
        d.regionsHeld = record.devices[i].regionsHeld;
        // The live bytes of the configuration space are little-endian: the command register at
        // offset 4 and six BARs from 0x10, so BAR 2 is at 0x18. The values are the raw registers,
        // with the type bits in their low end.
        const u8* live = ConfigSlot(m, i).live;
        d.command = Get16(live + 4);
        for (u32 b = 0; b < 6; b++) {
            d.bars[b] = Get32(live + 0x10 + 4 * b);
        }
        state->devices.push_back(d);
    }
    for (const SimMark& mark : record.marks) {
        if (mark.inUse) {
            state->marks.push_back(SlotText(mark.word));
        }
    }
    const SimKernelTables& k = KernelTables(m);
    std::vector<DmaBlockState> blocks;
    for (const SimDmaBlock& b : k.dma) {
        if (b.inUse) {
            // A block has the same offset in the kernel's window and in the physical one, so its
            // first page gives both addresses.
            const u64 offset = static_cast<u64>(b.firstPage) * kPage;
            blocks.push_back({kDmaKernelBase + offset, kDmaPhysicalBase + offset, b.size});
        }
    }
    // Sorted by address, so the result does not depend on which table slots the blocks happen to
    // use.
    std::sort(blocks.begin(), blocks.end(),
              [](const DmaBlockState& a, const DmaBlockState& b) { return a.physical < b.physical; });
    state->dmaBlocks = blocks;
    for (const SimMapping& mp : k.mappings) {
        state->mappings += mp.inUse ? 1 : 0;
    }
    for (const SimContext& c : k.contexts) {
        state->interruptContexts += c.inUse ? 1 : 0;
    }
    return true;
}

// Tests read configuration spaces and counts often: these go by the state
// record and one read of memory.bin, without host.json.
bool ReadConfigSpace(const std::string& dir, const std::string& slot, std::vector<uint8_t>* bytes) {
    u16 segment = 0;
    u8 bus = 0, device = 0, function = 0;
    if (!ParseSlot(slot, &segment, &bus, &device, &function)) {
        return false;
    }
    const int fd = open(StatePath(dir).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // One lock covers both reads, so the record's configOffset belongs to the memory.bin that is
    // opened next.
    OutsideLock lock(dir);
    SimStateRecord record;
    bool ok = lock.Ok() && pread(fd, &record, sizeof(record), 0) == static_cast<ssize_t>(sizeof(record)) &&
              record.magic == kStateMagic && record.layout == kStateLayout && record.size == sizeof(record);
    u32 index = kNoDevice;
    for (u32 i = 0; ok && i < record.deviceCount && i < kMaxDevices; i++) {
        const SimDeviceState& d = record.devices[i];
        if (d.segment == segment && d.bus == bus && d.device == device && d.function == function) {
            index = i;
        }
    }
    ok = ok && index != kNoDevice;
    if (ok) {
        const int memory = open(MemoryPath(dir).c_str(), O_RDONLY | O_CLOEXEC);
        // The vector is resized before the read. Its contents mean something only when the
        // function returns true.
        bytes->resize(kConfigSize);
        // The bytes are the first kConfigSize of the device's slot; slot n begins n times
        // sizeof(SimConfigSlot) after configOffset.
        const off_t at = static_cast<off_t>(record.configOffset + sizeof(SimConfigSlot) * index);
        ok = memory >= 0 && pread(memory, bytes->data(), kConfigSize, at) == static_cast<ssize_t>(kConfigSize);
        if (memory >= 0) {
            close(memory);
        }
    }
    close(fd);
    return ok;
}

uint64_t RequestCount(const std::string& dir, uint32_t request, uint32_t function) {
    SimStateRecord record;
    std::string error;
    // The request is compared with the first number before that is subtracted, as the unsigned
    // difference would wrap otherwise. A request or function outside the table gives 0, the same
    // as one that was never counted.
    if (!ReadRecord(dir, &record, &error) || request < OXA_IOCTL_OS_SERVICES ||
        request - OXA_IOCTL_OS_SERVICES >= kRequestKinds || function >= kRequestFunctions) {
        return 0;
    }
    return record.requestCounts[request - OXA_IOCTL_OS_SERVICES][function];
}

bool ReadPhysicalMemory(const std::string& dir, uint64_t address, uint32_t length, std::vector<uint8_t>* bytes) {
    FileView view(dir, false);
    // The whole range must be covered, which PhysicalBytes decides from the address and length;
    // without an address nothing is copied and the vector keeps its contents.
    const u8* at = view.Ok() ? PhysicalBytes(view.M(), address, length) : nullptr;
    if (at == nullptr) {
        return false;
    }
    bytes->assign(at, at + length);
    return true;
}

bool WritePhysicalMemory(const std::string& dir, uint64_t address, const std::vector<uint8_t>& bytes) {
    FileView view(dir, true);
    u8* at = view.Ok() ? PhysicalBytes(view.M(), address, bytes.size()) : nullptr;
    if (at == nullptr) {
        return false;
    }
    memcpy(at, bytes.data(), bytes.size());
    return true;
}

namespace {

// A BAR the function implements, or the window of one of its VFs.
bool HasWindow(const Machine& m, u32 device, u32 bar) {
    const FunctionInfo& f = m.functions[device];
    // BAR numbers from 6 up stand for the windows of virtual functions. They count only as far as
    // the function has records for them.
    return bar < 6 ? f.barSize[bar] != 0 : IsVfBar(bar) && VfOfBar(bar) < f.vfRecords;
}

}  // namespace

bool ReadRegister(const std::string& dir, const std::string& slot, uint32_t bar, uint32_t offset, uint32_t width,
                  uint32_t* value) {
    // Registers are reached through a device model, so the caller becomes a process of the host
    // here instead of using a FileView. Attaching comes first, because it replaces the lock that
    // HostLock then takes.
    AttachTo(dir);
    HostLock lock;
    Machine& m = lock.Proc().machine;
    u32 device = kNoDevice;
    for (u32 i = 0; i < m.setup->devices.size(); i++) {
        device = m.setup->devices[i].slot == slot ? i : device;
    }
    if (device == kNoDevice || !HasWindow(m, device, bar)) {
        return false;
    }
    *value = DeviceRead(m, device, bar, offset, width, true);
    return true;
}

bool WriteRegister(const std::string& dir, const std::string& slot, uint32_t bar, uint32_t offset, uint32_t width,
                   uint32_t value) {
    AttachTo(dir);
    HostLock lock;
    Machine& m = lock.Proc().machine;
    u32 device = kNoDevice;
    for (u32 i = 0; i < m.setup->devices.size(); i++) {
        device = m.setup->devices[i].slot == slot ? i : device;
    }
    if (device == kNoDevice || !HasWindow(m, device, bar)) {
        return false;
    }
    DeviceWrite(m, device, bar, offset, width, value);
    return true;
}

bool CountVfTraffic(const std::string& dir, const std::string& slot, uint32_t vf, uint32_t offset, uint32_t events) {
    AttachTo(dir);
    HostLock lock;
    Machine& m = lock.Proc().machine;
    for (u32 i = 0; i < m.setup->devices.size(); i++) {
        // Slot, model and VF number must all fit. Other models have no such counters here, so the
        // call returns false for them.
        if (m.setup->devices[i].slot == slot && m.functions[i].model == &Global_GigabitModel &&
            vf < m.functions[i].vfRecords) {
            return GigabitCountVfTraffic(m, i, vf, offset, events);
        }
    }
    return false;
}

bool ReadQueueFrames(const std::string& dir, const std::string& slot, std::vector<uint32_t>* transmitted,
                     std::vector<uint32_t>* received) {
    AttachTo(dir);
    HostLock lock;
    Machine& m = lock.Proc().machine;
    for (u32 i = 0; i < m.setup->devices.size(); i++) {
        if (m.setup->devices[i].slot == slot && m.functions[i].model == &Global_GigabitModel) {
            GigabitReadQueueFrames(m, i, transmitted, received);
            return true;
        }
    }
    return false;
}

int RaiseInterrupt(const std::string& dir, const std::string& slot) {
    AttachTo(dir);
    HostLock lock;
    Machine& m = lock.Proc().machine;
    for (u32 i = 0; i < m.setup->devices.size(); i++) {
        if (m.setup->devices[i].slot == slot) {
            // The model's own result is passed on. The -1 below stands for a slot that host.json
            // does not have.
            return RaiseDeviceInterrupt(m, i);
        }
    }
    return -1;
}

bool SetFrameFaults(const std::string& dir, const std::string& slot, const std::vector<FrameFaultSpec>& rows) {
    AttachTo(dir);
    HostLock lock;
    Machine& m = lock.Proc().machine;
    for (u32 i = 0; i < m.setup->devices.size(); i++) {
        if (m.setup->devices[i].slot == slot) {
            const bool set = SetDeviceFrameFaults(m, i, rows);
            if (set) {
                // Traced only when the rows were accepted. Trace takes the host lock a second
                // time, which just raises the depth.
                Trace("frame faults %s: %u rows, frames numbered from 1", slot.c_str(), static_cast<u32>(rows.size()));
            }
            return set;
        }
    }
    return false;
}

bool InjectFrame(const std::string& dir, const std::string& slot, const std::vector<uint8_t>& frame) {
    AttachTo(dir);
    HostLock lock;
    Machine& m = lock.Proc().machine;
    for (u32 i = 0; i < m.setup->devices.size(); i++) {
        if (m.setup->devices[i].slot == slot) {
            // Traced before the delivery, so that lines the device writes while it receives the
            // frame come after this one.
            Trace("inject %s length=%u", slot.c_str(), static_cast<u32>(frame.size()));
            return DeliverFrame(m, i, frame);
        }
    }
    return false;
}

bool ReadPeerCounts(const std::string& dir, const std::string& slot, PeerCounts* out) {
    AttachTo(dir);
    HostLock lock;
    Machine& m = lock.Proc().machine;
    for (u32 i = 0; i < m.setup->devices.size(); i++) {
        if (m.setup->devices[i].slot != slot) {
            continue;
        }
        // The counts come from the model's own peer. A device of any other model goes on through
        // the loop and ends in false.
        if (m.functions[i].model == &Global_GigabitModel) {
            return GigabitPeerCounts(m, i, out);
        }
        if (m.functions[i].model == &Global_TengigModel) {
            return TengigPeerCounts(m, i, out);
        }
    }
    return false;
}

bool ScheduleEvent(const std::string& dir, uint64_t atNs, const EventSpec& event, std::string* error) {
    AttachTo(dir);
    HostLock lock;
    Machine& m = lock.Proc().machine;
    std::string why;
    const bool posted = PostEventSpec(m, atNs, event, &why);
    if (!posted && error != nullptr) {
        *error = why;
    }
    return posted;
}

std::vector<std::string> ReadTrace(const std::string& dir) {
    std::vector<std::string> lines;
    OutsideLock lock(dir);
    std::string last;
    if (lock.Ok()) {
        // What is gathered goes to the file first; a line still counting
        // its repeats stays where it is and is read as it stands.
        const int traceFd = open(TracePath(dir).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_LARGEFILE);
        // The buffer is written out and emptied under the lock, so its lines are in the file
        // exactly once when it is read below.
        WritePending(*lock.File(), traceFd);
        if (traceFd >= 0) {
            close(traceFd);
        }
        // The folding is left untouched, so reading a trace does not change how later lines are
        // counted. The lock lasts until the return, and no process can add to the file between
        // this and the reading.
        last = UnwrittenText(*lock.File());
    }
    std::ifstream in(TracePath(dir));
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    // What is held back is newer than everything in the file, so it is added after the file's
    // lines.
    std::istringstream held(last);
    while (std::getline(held, line)) {
        lines.push_back(line);
    }
    return lines;
}

void ClearTrace(const std::string& dir) {
    OutsideLock lock(dir);
    if (lock.Ok()) {
        SimLockFile& file = *lock.File();
        // Text in lock.bin would otherwise reach the emptied file with the next flush. The lock is
        // still held while the file is cut, and running processes go on at its new end because
        // they append.
        file.pendingBytes = 0;
        ForgetHeld(file);
    }
    const int trace = open(TracePath(dir).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (trace >= 0) {
        close(trace);
    }
}

namespace {

std::string Size(u64 size) {
    char text[32];
    // The largest unit that divides the size evenly is used, so nothing is rounded: 2097152 gives
    // "2 MB", 1049600 gives "1025 KB" and 1536 gives "1536 bytes".
    if (size >= (1u << 20) && size % (1u << 20) == 0) {
        snprintf(text, sizeof(text), "%llu MB", static_cast<unsigned long long>(size >> 20));
    } else if (size >= 1024 && size % 1024 == 0) {
        snprintf(text, sizeof(text), "%llu KB", static_cast<unsigned long long>(size >> 10));
    } else {
        snprintf(text, sizeof(text), "%llu bytes", static_cast<unsigned long long>(size));
    }
    return text;
}

// Indexed by the numeric value of a capability's kind in DescribeFunction, so the order must
// follow that enumeration and a new kind needs a name here.
const char* const Global_CapabilityShowNames[] = {"pm", "msi", "msix", "pcie"};

// The configuration, BARs and live state of one function.
void DescribeFunction(Machine& m, const SimStateRecord& s, u32 i, std::ostringstream& out) {
    const DeviceSpec& d = m.setup->devices[i];
    const FunctionInfo& f = m.functions[i];
    const u8* live = ConfigSlot(m, i).live;
    char line[256];
    snprintf(line, sizeof(line),
             "    class 0x%06X, header type 0x%02X, command 0x%04X, interrupt line %u pin %u, model %s\n", d.classCode,
             live[0x0E], Get16(live + 4), live[0x3C], live[0x3D], f.model->name);
    out << line;
    for (u32 b = 0; b < 6; b++) {
        if (f.barSize[b] == 0) {
            continue;
        }
        // Bit 0 of a BAR marks i/o space and bit 3 prefetchable memory, a meaning that bit 3 has
        // for memory BARs alone. A BAR is 64 bits wide when the next register holds its upper
        // half.
        const bool io = (f.bars[b] & 1) != 0;
        const bool wide = b + 1 < 6 && f.barUpper[b + 1];
        snprintf(line, sizeof(line), "    bar%u %s%s 0x%llX, %s\n", b,
                 io     ? "i/o"
                 : wide ? "memory64"
                        : "memory32",
                 (!io && (f.bars[b] & 8)) ? " prefetchable" : "", static_cast<unsigned long long>(LiveBarBase(m, i, b)),
                 Size(f.barSize[b]).c_str());
        out << line;
    }
    if (!f.caps.capabilities.empty() || !f.caps.extendedOffsets.empty()) {
        std::string caps = "    capabilities";
        for (size_t c = 0; c < f.caps.capabilities.size(); c++) {
            snprintf(line, sizeof(line), "%s %s at 0x%02X", c == 0 ? "" : ",",
                     Global_CapabilityShowNames[static_cast<int>(f.caps.capabilities[c].kind)], f.caps.offsets[c]);
            caps += line;
        }
        // The offsets and the specification's capabilities run in the same order, so one index
        // serves both. The separator opens with a semicolon to set the extended ones off from the
        // others.
        for (size_t e = 0; e < f.caps.extendedOffsets.size(); e++) {
            snprintf(line, sizeof(line), "%s 0x%04X at 0x%03X", e == 0 ? "; extended" : ",",
                     d.extendedCapabilities[e].id, f.caps.extendedOffsets[e]);
            caps += line;
        }
        out << caps << "\n";
    }
    if (f.bridge) {
        snprintf(line, sizeof(line), "    bridge to buses %u-%u", f.secondaryBus, f.subordinateBus);
        out << line;
        if (f.hotPlugSlot) {
            snprintf(line, sizeof(line), ", hot-plug slot %u power %s%s", d.hotPlugSlot.number,
                     s.devices[i].slotPowerOff ? "off" : "on", d.hotPlugSlot.stuck ? " (stuck)" : "");
            out << line;
        }
        out << "\n";
    }
    // Each VF's register window is one stride after the previous one, while the MSI-X windows are
    // two strides apart: VF 2 is at 2 strides in the first range and 4 in the second.
    const VfWindows vfs = EnabledVfs(m, i);
    for (u32 vf = 0; vf < vfs.count; vf++) {
        snprintf(line, sizeof(line), "    vf%u registers 0x%llX, msix 0x%llX, 16 KB each\n", vf,
                 static_cast<unsigned long long>(vfs.registers + vf * vfs.stride),
                 static_cast<unsigned long long>(vfs.msix + 2 * vf * vfs.stride));
        out << line;
    }
    if (!Powered(m, i)) {
        out << "    absent: a slot above it is powered off\n";
    }
    if (s.devices[i].regionsHeld != 0) {
        out << "    regions held " << s.devices[i].regionsHeld << "\n";
    }
}

}  // namespace

std::string Describe(const std::string& dir) {
    FileView view(dir, false);
    if (!view.Ok()) {
        // The reason takes the place of the description, so the caller prints one text in either
        // case.
        return view.Error() + "\n";
    }
    const HostSpec& setup = view.Setup();
    const SimStateRecord& s = view.S();
    Machine& m = view.M();
    std::ostringstream out;
    // Scratch space used again for each line. snprintf cuts text from host.json that is too long
    // rather than running over.
    char line[512];
    out << "host " << dir << "\n";
    snprintf(line, sizeof(line), "machine %s, release %s, uid %u, %u cpus, page size %u\n", setup.machine.c_str(),
             setup.release.c_str(), setup.uid, setup.cpus, setup.pageSize);
    out << line;
    snprintf(line, sizeof(line), "driver vkrlinux: %s, major %u, version \"%s\", users %u\n",
             s.driver.loaded ? "loaded" : "not loaded", s.driver.major, setup.driver.version.c_str(),
             s.driver.referenceCount);
    out << line;
    // The driver can be loaded and yet have no line in /proc/devices, when host.json asks for
    // that; both conditions are needed for the line to be shown.
    if (s.driver.loaded && setup.driver.procDevicesLine) {
        snprintf(line, sizeof(line), "/proc/devices: \"%3u %s\"\n", s.driver.major,
                 setup.driver.procDevicesName.c_str());
    } else {
        snprintf(line, sizeof(line), "/proc/devices: no line for the driver\n");
    }
    out << line;
    if (s.driver.nodePresent) {
        snprintf(line, sizeof(line), "node /dev/oxa: present, major %u, minor %u, mode %04o\n", s.driver.nodeMajor,
                 s.driver.nodeMinor, s.driver.nodeMode);
    } else {
        snprintf(line, sizeof(line), "node /dev/oxa: absent\n");
    }
    out << line;
    // The fraction is padded to nine digits: 1500000000 ns is shown as 1.500000000 s, and 5 ns as
    // 0.000000005 s.
    snprintf(line, sizeof(line), "clock %llu.%09llu s\n", static_cast<unsigned long long>(s.clockNs / 1000000000ull),
             static_cast<unsigned long long>(s.clockNs % 1000000000ull));
    out << line;
    out << "refused requests " << s.driver.refusedRequests << ", refused addresses " << s.driver.refusedAddresses
        << "\n";
    const FirmwareSpec& fw = setup.firmware;
    std::string firmware;
    // Joins the parts with commas. The text is still empty when no part was added, which is shown
    // as "none" below.
    auto add = [&](const std::string& what) { firmware += (firmware.empty() ? "" : ", ") + what; };
    if (fw.acpi) {
        std::string acpi = "ACPI (RSDT";
        if (fw.mcfgBase != 0) {
            snprintf(line, sizeof(line), ", MCFG base 0x%llX", static_cast<unsigned long long>(fw.mcfgBase));
            acpi += line;
        }
        add(acpi + (fw.asf ? ", ASF!)" : ")"));
    }
    if (fw.smbios) {
        add("SMBIOS");
    }
    if (fw.pir) {
        add("$PIR");
    }
    if (fw.ibft) {
        snprintf(line, sizeof(line), "iBFT at 0x%X (OEM \"%s\")", fw.ibftAddress, fw.ibftOem.c_str());
        add(line);
    }
    if (!setup.physicalMemory.empty()) {
        add(std::to_string(setup.physicalMemory.size()) + " placements");
    }
    out << "firmware: " << (firmware.empty() ? "none" : firmware);
    if (setup.mcfgWindow != 0) {
        snprintf(line, sizeof(line), "; configuration window at 0x%llX",
                 static_cast<unsigned long long>(setup.mcfgWindow));
        out << line;
    }
    out << "\n";
    out << "devices " << setup.devices.size() << "\n";
    for (u32 i = 0; i < setup.devices.size(); i++) {
        const DeviceSpec& d = setup.devices[i];
        std::string iface = "-";
        // Interfaces are linked to devices by index. A device without one is shown as "-".
        for (u32 k = 0; k < s.interfaceCount && k < kMaxInterfaces; k++) {
            if (s.interfaces[k].device == i) {
                snprintf(line, sizeof(line), "%.*s %s (flags 0x%04x)", static_cast<int>(kInterfaceNameSize),
                         s.interfaces[k].name, (s.interfaces[k].flags & kIffUp) ? "up" : "down", s.interfaces[k].flags);
                iface = line;
            }
        }
        snprintf(line, sizeof(line),
                 "  %s %04X:%04X subsystem %04X:%04X revision 0x%02X eeprom %s flash %s interface %s%s\n",
                 d.slot.c_str(), d.vendor, d.device, d.subsystemVendor, d.subsystem, d.revision,
                 d.eeprom.empty() ? "-" : d.eeprom.c_str(), d.flash.empty() ? "-" : d.flash.c_str(), iface.c_str(),
                 Marked(s, m.functions[i].word) ? " in use" : "");
        out << line;
        DescribeFunction(m, s, i, out);
    }
    std::string marks;
    for (const SimMark& mark : s.marks) {
        if (mark.inUse) {
            marks += (marks.empty() ? "" : ", ") + SlotText(mark.word);
        }
    }
    out << "in-use marks: " << (marks.empty() ? "none" : marks) << "\n";
    const SimKernelTables& k = KernelTables(m);
    u32 blocks = 0;
    // The lines are collected apart, because the number of blocks stands before them in the output
    // and is known only after the loop.
    std::string list;
    for (const SimDmaBlock& b : k.dma) {
        if (b.inUse) {
            blocks++;
            const u64 offset = static_cast<u64>(b.firstPage) * kPage;
            snprintf(line, sizeof(line), "  physical 0x%llX, %u bytes, kernel address 0x%llX\n",
                     static_cast<unsigned long long>(kDmaPhysicalBase + offset), b.size,
                     static_cast<unsigned long long>(kDmaKernelBase + offset));
            list += line;
        }
    }
    out << "dma blocks " << blocks << "\n" << list;
    u32 mappings = 0, contexts = 0;
    for (const SimMapping& mp : k.mappings) {
        mappings += mp.inUse ? 1 : 0;
    }
    for (const SimContext& c : k.contexts) {
        contexts += c.inUse ? 1 : 0;
    }
    out << "mappings " << mappings << ", interrupt contexts " << contexts << "\n";
    return out.str();
}

}  // namespace simhost
