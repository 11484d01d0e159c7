#include "simhost/chips/spitarget.h"

namespace simhost {
namespace chips {

void SpiTarget::SaveTarget(SpiTargetState* state) const {
    *state = SpiTargetState{};
    state->chipSelect = chipSelect_ ? 1 : 0;
    state->clock = clock_ ? 1 : 0;
    state->floatLevel = floatLevel_ ? 1 : 0;
    state->so = so_ ? 1 : 0;
    state->driving = driving_ ? 1 : 0;
    state->in = in_;
    state->bits = bits_;
    state->out = out_;
    state->outBits = outBits_;
}

void SpiTarget::LoadTarget(const SpiTargetState& state) {
    chipSelect_ = state.chipSelect != 0;
    clock_ = state.clock != 0;
    floatLevel_ = state.floatLevel != 0;
    so_ = state.so != 0;
    driving_ = state.driving != 0;
    in_ = state.in;
    bits_ = state.bits;
    out_ = state.out;
    outBits_ = state.outBits;
}

void SpiTarget::Drive(bool chipSelect, bool clock, bool dataIn) {
    if (chipSelect != chipSelect_) {
        chipSelect_ = chipSelect;
        driving_ = false;
        outBits_ = 0;
        if (!chipSelect) {
            bits_ = 0;
            in_ = 0;
            Select();
        } else {
            Deselect(bits_);
        }
    }
    if (!chipSelect_) {
        if (clock && !clock_) {
            in_ = static_cast<uint8_t>((in_ << 1) | (dataIn ? 1 : 0));
            ++bits_;
            if (bits_ % 8 == 0) {
                out_ = Transfer(in_, bits_ / 8 - 1);
                outBits_ = 8;
                in_ = 0;
            }
        } else if (!clock && clock_ && outBits_ > 0) {
            --outBits_;
            driving_ = out_ != kNoOutput;
            so_ = driving_ && ((out_ >> outBits_) & 1) != 0;
        }
    }
    clock_ = clock;
}

}  // namespace chips
}  // namespace simhost
