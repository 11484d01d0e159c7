// Small helpers of the chip models' own tests: a virtual clock the test
// moves by hand.
#pragma once

#include "simhost/chips/chipbase.h"
#include "tests/support/testsupport.h"

#include <cstdint>

namespace chiptest {

struct Clock {
    uint64_t ns = 0;
    simhost::chips::TimeSource Source() {
        return [this] { return ns; };
    }
    void AdvanceUs(uint64_t us) { ns += us * 1000; }
};

}  // namespace chiptest
