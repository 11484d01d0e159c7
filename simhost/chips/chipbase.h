// What every chip model of the simulated host shares: the image file that
// holds the chip's contents, the virtual time source that busy bits run on,
// and the fault knobs that tests turn to reach error paths.
//
// A chip model is driven by whichever controller model wires it (through its
// pins or its byte window); it knows nothing of registers. Contents live in
// the chip's image file inside the host, mapped shared, so every process of
// the host (and a test reading the file) sees the same bytes at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace simhost {
namespace chips {

// Returns the host's virtual time in nanoseconds (simhost::ClockNs for a
// device model, a plain counter in a chip's own tests). A chip without a
// time source finishes every operation at once.
using TimeSource = std::function<uint64_t()>;

// Knobs that make a chip misbehave the way worn or locked parts do.
struct ChipFaults {
    bool stuckBusy = false;       // once an operation starts, the chip never reports ready again
    bool failProgram = false;     // programming is accepted and timed, but no bit changes
    bool failErase = false;       // erasing is accepted and timed, but no byte changes
    bool writeProtected = false;  // every program, erase and status write is ignored
    // Cells from this word index on keep their contents when written, as on
    // a worn or partly protected part: the writes are taken and timed.
    uint32_t unwritableFrom = 0xFFFFFFFFu;
    // One word whose cells keep their contents when written (the writes
    // are taken and timed).
    uint32_t unwritableWord = 0xFFFFFFFFu;
};
inline bool operator==(const ChipFaults& a, const ChipFaults& b) {
    return a.stuckBusy == b.stuckBusy && a.failProgram == b.failProgram && a.failErase == b.failErase &&
           a.writeProtected == b.writeProtected && a.unwritableFrom == b.unwritableFrom &&
           a.unwritableWord == b.unwritableWord;
}

// The contents of a chip: a file of the host mapped shared. EEPROM images
// are 16-bit little-endian words, flash images plain bytes.
class ChipImage {
public:
    ChipImage() = default;
    ~ChipImage();
    ChipImage(const ChipImage&) = delete;
    ChipImage& operator=(const ChipImage&) = delete;

    // Maps path over size bytes. A missing file is made, and a short one
    // extended, with erased bytes; a longer one keeps its tail unmapped.
    bool Open(const std::string& path, uint32_t size, uint8_t erased, std::string* error = nullptr);
    // Contents kept in the process only (for chips no file backs).
    void OpenAnonymous(uint32_t size, uint8_t erased);
    void Close();

    bool IsOpen() const { return data_ != nullptr; }
    uint32_t Size() const { return size_; }
    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    uint8_t Byte(uint32_t offset) const { return data_[offset % size_]; }
    void SetByte(uint32_t offset, uint8_t value) { data_[offset % size_] = value; }

private:
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    bool mapped_ = false;
};

// What a busy timer holds, in a form that can sit in memory the host's
// processes share (one layout in 32-bit and 64-bit builds).
struct BusyState {
    uint64_t until;
    uint32_t stuck;
    uint32_t Pad0;
};
static_assert(sizeof(BusyState) == 16, "busy state: one layout in both builds");

// Busy time on a time source: Start(duration) makes the chip busy until then.
class BusyTimer {
public:
    void Save(BusyState* state) const {
        state->until = until_;
        state->stuck = stuck_ ? 1 : 0;
        state->Pad0 = 0;
    }
    void Load(const BusyState& state) {
        until_ = state.until;
        stuck_ = state.stuck != 0;
    }
    void SetTimeSource(TimeSource time) { time_ = std::move(time); }
    bool HasTime() const { return static_cast<bool>(time_); }
    uint64_t Now() const { return time_ ? time_() : 0; }
    // stuck keeps the chip busy for good (ChipFaults::stuckBusy).
    void Start(uint64_t durationNs, bool stuck) {
        stuck_ = stuck_ || stuck;
        until_ = time_ ? Now() + durationNs : 0;
    }
    bool Busy() const { return stuck_ || (time_ && Now() < until_); }
    void Clear() {
        stuck_ = false;
        until_ = 0;
    }

private:
    TimeSource time_;
    uint64_t until_ = 0;
    bool stuck_ = false;
};

constexpr uint64_t kNsPerUs = 1000ull;
constexpr uint64_t kNsPerMs = 1000000ull;

}  // namespace chips
}  // namespace simhost
