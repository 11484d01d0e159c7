// Module 3's offload and filter tests: one port of a generation opened for
// the queues, started with both units on, and the reads, writes and rings
// the tests look at.
#pragma once

#include "adapters/module3/mika_offload.h"

#include "tests/support/tracefold.h"
#include "tests/tengig/tengig_host.h"

#include <functional>

namespace tgtest {

using tgtest::Function;
using tgtest::Image;

constexpr u32 kZrm = 0x10C6;
constexpr u32 kZrn = 0x10FB;
constexpr u32 kZrp = 0x1512;

class Module3Offload : public OnePortTest {
protected:
    // One port opened for the queues, started, both units on.
    OXA_ADAPTER_HANDLE Running(u16 deviceId, u8 revision = 1,
                               const std::function<void(simhost::HostSpec&)>& edit = nullptr) {
        OXA_ADAPTER_HANDLE handle = OpenPort(deviceId, 0xFF000000u, revision, edit);
        if (handle != NULL) {
            EXPECT_EQ(OxaStartAdapter(handle), 0u);
            EXPECT_EQ(OxaSetTransmitUnit(handle, 1), 0u);
            EXPECT_EQ(OxaSetReceiveUnit(handle, 1), 0u);
        }
        simhost::ClearTrace(host_);
        return handle;
    }
    static u32 Reg(OXA_ADAPTER_HANDLE handle, u32 offset) {
        u32 value = 0;
        EXPECT_EQ(OxaReadMacRegister32(handle, offset, &value), 0u) << std::hex << offset;
        return value;
    }
    static void SetReg(OXA_ADAPTER_HANDLE handle, u32 offset, u32 value) {
        EXPECT_EQ(OxaWriteMacRegister32(handle, offset, value), 0u) << std::hex << offset;
    }
    static void MacLoopback(OXA_ADAPTER_HANDLE handle) { SetReg(handle, 0x4240, Reg(handle, 0x4240) | 0x8000u); }
    // The register writes the model saw since the trace was cleared, as
    // "0x04240=0x00000401".
    std::vector<std::string> Writes(OXA_ADAPTER_HANDLE handle) {
        std::vector<std::string> out;
        for (const std::string& line : oxatest::UnfoldedTraceLines(host_)) {
            oxatest::TracedRegister access;
            if (!oxatest::RegisterLine(line, &access) || !access.write) {
                continue;
            }
            char text[32];
            snprintf(text, sizeof(text), "0x%05X=0x%08X", static_cast<u32>(access.address - handle->RegisterWindow),
                     access.value);
            out.push_back(text);
        }
        return out;
    }
    static OXA_MIKA_DESCRIPTOR TxRing(OXA_ADAPTER_HANDLE handle, u32 queue, u32 index) {
        OXA_MIKA_TX_QUEUE record;
        memset(&record, 0, sizeof(record));
        EXPECT_EQ(OxaGetTxControlStructureForQueue(handle, queue, &record), 0u);
        OXA_MIKA_DESCRIPTOR d;
        OxaKtoUMemcpy(&d, record.Ring + index * 16, sizeof(d));
        return d;
    }
    static u32 TxNext(OXA_ADAPTER_HANDLE handle, u32 queue) {
        OXA_MIKA_TX_QUEUE record;
        memset(&record, 0, sizeof(record));
        EXPECT_EQ(OxaGetTxControlStructureForQueue(handle, queue, &record), 0u);
        return record.NextDescriptor;
    }
};

}  // namespace tgtest
