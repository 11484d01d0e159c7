// Module 0's statistics counters (a virtual function's too), the station
// address, the default link settings, and the small device features:
// interrupt masking, the MSI-X answers, the driver-loaded bit, wake-up,
// energy-efficient Ethernet, commands to the management firmware, the
// integrated LAN's indirect registers, the ULT data, the offload
// capabilities with their test defaults, and the adapter names.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "shared/lumo/lumo_api.h"
#include "shared/lumo/lumo_manage.h"
#include "shared/lumo/lumo_zqn.h"

#include <cstring>

// ---- Statistics ----
//
// The statistics registers clear when read, so every read is added to the
// counter it feeds. A register pair (low, then high) is one 64-bit count.

struct _OXA_VARO_STAT_ROW {
    // Index into the interface's Statistics array, not a register. Several groups feed the same
    // array, so a new row needs an index that no other row applying to the same MAC type uses.
    u8 counter;
    // Offsets are held in 16 bits, so only registers below 0x10000 can be listed.
    u16 low;
    u16 high;  // 0: a single 32-bit register
};

// Sets the high offset to 0, which the reader takes as no second register. Offset 0 can therefore
// never serve as a high half.
#define OXA_VARO_STAT(counter, low) \
    { counter, low, 0 }
#define OXA_VARO_STAT_PAIR(counter, low, high) \
    { counter, low, high }

// In the order they are read; each group names the MAC types that have it.
static const _OXA_VARO_STAT_ROW Global_VaroStatsCommonFirst[] = {
    OXA_VARO_STAT(29, LUMO_GPTC),
    OXA_VARO_STAT(6, LUMO_ECOL),
    OXA_VARO_STAT(7, LUMO_MCC),
    OXA_VARO_STAT(8, LUMO_LATECOL),
    OXA_VARO_STAT(9, LUMO_COLC),
    OXA_VARO_STAT(10, LUMO_DC),
    OXA_VARO_STAT(44, LUMO_PTC64),
    OXA_VARO_STAT(45, LUMO_PTC127),
    OXA_VARO_STAT(46, LUMO_PTC255),
    OXA_VARO_STAT(47, LUMO_PTC511),
    OXA_VARO_STAT(48, LUMO_PTC1023),
    OXA_VARO_STAT(49, LUMO_PTC1522),
    OXA_VARO_STAT(50, LUMO_MPTC),
    OXA_VARO_STAT(51, LUMO_BPTC),
    OXA_VARO_STAT(16, LUMO_XONTXC),
    OXA_VARO_STAT(18, LUMO_XOFFTXC),
    OXA_VARO_STAT_PAIR(41, LUMO_TOTL, LUMO_TOTH),
    OXA_VARO_STAT_PAIR(31, LUMO_GOTCL, LUMO_GOTCH),
};
// Read for types 3 and up, between the two common groups.
static const _OXA_VARO_STAT_ROW Global_VaroStatsType3First[] = {
    OXA_VARO_STAT(11, LUMO_TNCRS),
    OXA_VARO_STAT(52, LUMO_TSCTC),
    OXA_VARO_STAT(53, LUMO_TSCTFC),
};
static const _OXA_VARO_STAT_ROW Global_VaroStatsCommonSecond[] = {
    OXA_VARO_STAT(26, LUMO_GPRC),
    OXA_VARO_STAT(2, LUMO_SYMERRS),
    OXA_VARO_STAT(12, LUMO_SEC),
    OXA_VARO_STAT(4, LUMO_MPC),
    OXA_VARO_STAT(5, LUMO_SCC),
    OXA_VARO_STAT(14, LUMO_RLEC),
    OXA_VARO_STAT(15, LUMO_XONRXC),
    OXA_VARO_STAT(17, LUMO_XOFFRXC),
    OXA_VARO_STAT(19, LUMO_FCRUC),
    OXA_VARO_STAT(20, LUMO_PRC64),
    OXA_VARO_STAT(21, LUMO_PRC127),
    OXA_VARO_STAT(22, LUMO_PRC255),
    OXA_VARO_STAT(23, LUMO_PRC511),
    OXA_VARO_STAT(24, LUMO_PRC1023),
    OXA_VARO_STAT(25, LUMO_PRC1522),
    OXA_VARO_STAT(27, LUMO_BPRC),
    OXA_VARO_STAT(28, LUMO_MPRC),
    OXA_VARO_STAT(32, LUMO_RNBC),
    OXA_VARO_STAT(33, LUMO_RUC),
    OXA_VARO_STAT(34, LUMO_RFC),
    OXA_VARO_STAT(35, LUMO_ROC),
    OXA_VARO_STAT(36, LUMO_RJC),
    OXA_VARO_STAT_PAIR(30, LUMO_GORCL, LUMO_GORCH),
    OXA_VARO_STAT_PAIR(40, LUMO_TORL, LUMO_TORH),
};
static const _OXA_VARO_STAT_ROW Global_VaroStatsType3Second[] = {
    OXA_VARO_STAT(3, LUMO_RXERRC),
};
// Types 3 to 59 only. The same register feeds counter 64 on types from 60 up, so whoever reads the
// statistics must choose the index by MAC type.
static const _OXA_VARO_STAT_ROW Global_VaroStatsBelow60[] = {
    OXA_VARO_STAT(13, LUMO_CEXTERR),
};
static const _OXA_VARO_STAT_ROW Global_VaroStatsFrom60[] = {
    OXA_VARO_STAT(63, LUMO_CBTMPC),
    OXA_VARO_STAT(64, LUMO_CEXTERR),
    OXA_VARO_STAT(65, LUMO_CBRDPC),
    OXA_VARO_STAT(66, LUMO_TSCTFC),
    OXA_VARO_STAT(67, LUMO_ICRXPTC),
    OXA_VARO_STAT(68, LUMO_ICRXATC),
    OXA_VARO_STAT(69, LUMO_ICTXPTC),
    OXA_VARO_STAT(70, LUMO_ICTXATC),
    OXA_VARO_STAT(71, LUMO_ICTXQMTC),
    OXA_VARO_STAT(72, LUMO_ICTXQEC),
    OXA_VARO_STAT(73, LUMO_ICRXOC),
    OXA_VARO_STAT_PAIR(74, LUMO_HGORCL, LUMO_HGORCH),
    OXA_VARO_STAT_PAIR(75, LUMO_HGOTCL, LUMO_HGOTCH),
    OXA_VARO_STAT(76, LUMO_LENERRS),
};
static const _OXA_VARO_STAT_ROW Global_VaroStatsType7[] = {
    OXA_VARO_STAT(37, LUMO_MGTPRC),
    OXA_VARO_STAT(38, LUMO_MGTPDC),
    OXA_VARO_STAT(39, LUMO_MGTPTC),
};

// Taking the array by reference lets the compiler supply the row count, so a group can grow
// without a separate length to maintain.
template <size_t N>
static void _OxaVaroAccumulate(OXA_ADAPTER_HANDLE adapter, const _OXA_VARO_STAT_ROW (&rows)[N]) {
    u64* counters = OXA_VARO_INTERFACE(adapter)->Statistics;
    for (const _OXA_VARO_STAT_ROW& row : rows) {
        // The low half is read first and the high half is placed above it: low 0x10 and high 0x2
        // make 0x200000010. Both are read before the sum is stored, as reading them again would
        // not give the same count.
        u64 value = _OxaVaroRead(adapter, row.low);
        if (row.high != 0) {
            value |= static_cast<u64>(_OxaVaroRead(adapter, row.high)) << 32;
        }
        // Added, never assigned: the register has just been cleared by the read, so the array
        // holds the only running total.
        counters[row.counter] += value;
    }
}

// A quick update of the two total-packet counters, 43 for transmit and 42 for receive, without the
// cost of reading the full set. Either direction can be left out, and then its count simply stays
// in the register until a later call.
OXA_STATUS OxaVaroUpdateTxRxStatistics(OXA_ADAPTER_HANDLE adapter, u8 transmit, u8 receive) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    u64* counters = OXA_VARO_INTERFACE(adapter)->Statistics;
    if (transmit) {
        counters[43] += _OxaVaroRead(adapter, LUMO_TPT);
    }
    if (receive) {
        counters[42] += _OxaVaroRead(adapter, LUMO_TPR);
    }
    return OXA_SUCCESS;
}

// Brings all counters that the MAC type has up to date, then copies them out. The registers are
// read before the buffer is checked, so a call with no buffer still collects the counts even
// though it answers that there is not enough space.
OXA_STATUS OxaVaroGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    OxaVaroUpdateTxRxStatistics(adapter, TRUE, TRUE);
    _OxaVaroGetHwStatFailures(adapter);
    _OxaVaroAccumulate(adapter, Global_VaroStatsCommonFirst);
    // The type checks keep registers that a MAC does not have from being read. The groups follow
    // one another in a fixed read order, so a new group belongs at its place in that order.
    if (type >= 3) {
        _OxaVaroAccumulate(adapter, Global_VaroStatsType3First);
    }
    _OxaVaroAccumulate(adapter, Global_VaroStatsCommonSecond);
    if (type >= 3) {
        _OxaVaroAccumulate(adapter, Global_VaroStatsType3Second);
        if (type < 60) {
            _OxaVaroAccumulate(adapter, Global_VaroStatsBelow60);
        } else {
            _OxaVaroAccumulate(adapter, Global_VaroStatsFrom60);
        }
    }
    if (type >= 7) {
        _OxaVaroAccumulate(adapter, Global_VaroStatsType7);
    }
    // The buffer must hold the full statistics block. A larger one is accepted and its remaining
    // bytes are left alone.
    if (buffer == NULL || size < OXA_VARO_STATISTICS_BYTES) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    memcpy(buffer, OXA_VARO_INTERFACE(adapter)->Statistics, OXA_VARO_STATISTICS_BYTES);
    return OXA_SUCCESS;
}

OXA_STATUS OxaVaroClearAdapterStatistics(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    // Both sides must be cleared: counts left in the registers would be added to the zeroed array
    // by the next update.
    lumo_clear_hw_cntrs(OXA_VARO_HW(adapter));
    memset(OXA_VARO_INTERFACE(adapter)->Statistics, 0, sizeof(OXA_VARO_INTERFACE(adapter)->Statistics));
    return OXA_SUCCESS;
}

// ---- Statistics of a virtual function ----
//
// A virtual function's counters run freely and wrap at 2^32 instead of
// clearing: the counter keeps the register's last value in its low word and
// the adapter's count of wraps in its high word.

void _OxaVaroVirtUpdateStat(u64* counter, u32 value, u32* wraps) {
    // A value lower than the last one means the register has wrapped. With the counter at
    // 0xFFFFFFF0 and a new value of 0x10, the wrap count becomes 1 and the counter 0x100000010. An
    // equal value is not a wrap. Two wraps between calls look like one or none, so updates have to
    // come more often than the register can run through 2^32.
    if (static_cast<u32>(*counter) > value) {
        ++*wraps;
    }
    *counter = (static_cast<u64>(*wraps) << 32) | value;
}

// Each counter needs a wrap count of its own: slot 0 is receive packets and slot 1 transmit
// packets, with slots 2 and 3 used for the octet counters in the full update. Sharing a slot would
// mix the high words of two counters.
OXA_STATUS _OxaVaroVirtUpdateTxRxStatistics(OXA_ADAPTER_HANDLE adapter, u8 transmit, u8 receive) {
    u64* counters = OXA_VARO_INTERFACE(adapter)->Statistics;
    if (transmit) {
        _OxaVaroVirtUpdateStat(&counters[43], _OxaVaroRead(adapter, LUMO_VFGPTC), &adapter->StatisticsWraps[1]);
    }
    if (receive) {
        _OxaVaroVirtUpdateStat(&counters[42], _OxaVaroRead(adapter, LUMO_VFGPRC), &adapter->StatisticsWraps[0]);
    }
    return OXA_SUCCESS;
}

// The virtual function has few registers, so some counters are filled from others: good packets
// (29 and 26) repeat the totals 43 and 42, and good octets (31 and 30) repeat 41 and 40. As with
// the physical function, the counters are updated before the buffer is checked.
OXA_STATUS _OxaVaroVirtGetAdapterStatistics(OXA_ADAPTER_HANDLE adapter, void* buffer, u32 size) {
    u64* counters = OXA_VARO_INTERFACE(adapter)->Statistics;
    _OxaVaroVirtUpdateTxRxStatistics(adapter, TRUE, TRUE);
    // Copied after the update above, so both counters of a pair always show the same reading.
    counters[29] = counters[43];
    counters[26] = counters[42];
    _OxaVaroVirtUpdateStat(&counters[40], _OxaVaroRead(adapter, LUMO_VFGORC), &adapter->StatisticsWraps[2]);
    counters[30] = counters[40];
    _OxaVaroVirtUpdateStat(&counters[41], _OxaVaroRead(adapter, LUMO_VFGOTC), &adapter->StatisticsWraps[3]);
    counters[31] = counters[41];
    counters[28] = _OxaVaroRead(adapter, LUMO_VFMPRC);
    if (buffer == NULL || size < OXA_VARO_STATISTICS_BYTES) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    memcpy(buffer, counters, OXA_VARO_STATISTICS_BYTES);
    return OXA_SUCCESS;
}

// ---- Link settings and the station address ----

void _OxaVaroSetDefaultLinkSettings(OXA_ADAPTER_HANDLE adapter, OXA_LINK_SETTINGS* settings) {
    // Copper and other media differ in two fields only: the advertised set is 0x2F against 0x20,
    // and the forced setting is 0xFFFF against 0x20. Everything else is the same for both.
    const BOOLEAN copper = OXA_VARO_HW(adapter)->phy.media_type == lumo_media_type_copper;
    settings->Size = sizeof(OXA_LINK_SETTINGS);
    settings->AutoNegEnabled = 1;
    settings->AutoNegAdvertisedFlowControl = 0;
    settings->LoopbackMode = 0xFFFF;
    settings->WaitForAutoNeg = 0;
    settings->AutoNegAdvertisedSpeedDuplex = copper ? 0x2Fu : 0x20u;
    settings->ForcedSpeedDuplex = copper ? 0xFFFFu : 0x20u;
}

// Carries the framework's settings into the shared code's structure. It changes memory only and
// the link is not touched here. The speed mask is cut to 16 bits and the two switches to 8, so
// larger values would lose their upper bits.
void _OxaVaroMapLinkSettingsToShared(const OXA_LINK_SETTINGS* settings, lumo_hw* hw) {
    hw->mac.autoneg = static_cast<u8>(settings->AutoNegEnabled);
    hw->phy.autoneg_advertised = static_cast<u16>(settings->AutoNegAdvertisedSpeedDuplex);
    hw->fc.current_mode = settings->AutoNegAdvertisedFlowControl;
    _OxaVaroSetForcedSpeedDuplexSettings(settings, hw);
    hw->phy.autoneg_wait_to_complete = static_cast<u8>(settings->WaitForAutoNeg);
}

// Reads the address from the first receive-address pair and also stores it in the shared code as
// both the current and the permanent address. Calling this after the registers were changed
// therefore replaces the permanent address too.
OXA_STATUS OxaVaroReadAdapterMacAddress(OXA_ADAPTER_HANDLE adapter, u8* mac) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (mac == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const u32 low = _OxaVaroRead(adapter, LUMO_RAL(0));
    const u32 high = _OxaVaroRead(adapter, LUMO_RAH(0));
    // The registers hold the address lowest byte first: low 0x44332211 and high 0x80006655 give 11
    // 22 33 44 55 66. The casts drop the upper half of the high register, which is not part of the
    // address.
    for (u32 i = 0; i < 4; i++) {
        mac[i] = static_cast<u8>(low >> (8 * i));
    }
    mac[4] = static_cast<u8>(high);
    mac[5] = static_cast<u8>(high >> 8);
    lumo_hw* hw = OXA_VARO_HW(adapter);
    memcpy(hw->mac.addr, mac, LUMO_ETH_ADDR_LEN);
    memcpy(hw->mac.perm_addr, mac, LUMO_ETH_ADDR_LEN);
    return OXA_SUCCESS;
}

// ---- Interrupts and MSI-X ----

OXA_STATUS OxaVaroSetInterrupts(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const u32 type = OXA_VARO_TYPE(adapter);
    if (enable == 1) {
        // Unmasks the legacy causes only. The extended masks that the disable path clears are not
        // turned back on here; MSI-X users unmask those themselves.
        _OxaVaroWrite(adapter, LUMO_IMS, 0xFFFFFFFFu);
    } else if (enable == 0) {
        if (type == OXA_VARO_MAC_ZQC) {
            // Every cause but bit 3, which the oldest controller needs.
            _OxaVaroWrite(adapter, LUMO_IMC, 0xFFFFFFF7u);
        } else {
            // All legacy causes, followed by the extra masks of the MACs that have extended
            // causes. For the zqm and for types above 61, the last value equals the one that
            // _OxaVaroGetAdapterMsiXInterruptMask gives.
            _OxaVaroWrite(adapter, LUMO_IMC, 0xFFFFFFFFu);
            if (type == OXA_VARO_MAC_ZQN) {
                _OxaVaroWrite(adapter, LUMO_EIMC, 0xFFFFFFFFu);
                _OxaVaroWrite(adapter, LUMO_INTERRUPT_EXTRA, 0x000003FFu);
            } else if (type == OXA_VARO_MAC_ZQM) {
                _OxaVaroWrite(adapter, LUMO_INTERRUPT_EXTRA, 0x0000001Fu);
            } else if (type > 61) {
                _OxaVaroWrite(adapter, LUMO_EIMC, 0xFFFFFFFFu);
                _OxaVaroWrite(adapter, LUMO_INTERRUPT_EXTRA, 0x01FFFFFFu);
            }
        }
    }
    return OXA_SUCCESS;
}

// A size of 0 tells the caller that this MAC has no MSI-X window to map.
u32 _OxaVaroGetMsixMemorySize(OXA_ADAPTER_HANDLE adapter) {
    const u32 type = OXA_VARO_TYPE(adapter);
    return (type == OXA_VARO_MAC_ZQM || type >= 60) ? OXA_VARO_MSIX_WINDOW : 0;
}

// The MSI-X causes of each generation as a bit mask; 0 for MACs that are not listed here.
u32 _OxaVaroGetAdapterMsiXInterruptMask(OXA_ADAPTER_HANDLE adapter) {
    const u32 type = OXA_VARO_TYPE(adapter);
    if (type == OXA_VARO_MAC_ZQN) {
        return 0xC0000F0Fu;
    }
    if (type == OXA_VARO_MAC_ZQM) {
        return 0x0000001Fu;
    }
    return type >= 62 ? 0x01FFFFFFu : 0;
}

i32 _OxaVaroGetAdapterFamily(OXA_ADAPTER_HANDLE adapter) {
    (void)adapter;
    return 0;
}

// ---- Driver-loaded bit ----

void _OxaVaroSetDriverLoadedBit(OXA_ADAPTER_HANDLE adapter, u8 on) {
    // Most types keep the bit in CTRL_EXT, so that is the starting choice. The cases below return
    // when there is none or pick another register, and a new type gets CTRL_EXT unless it is
    // listed.
    u32 reg = LUMO_CTRL_EXT;
    u32 bit = OXA_VARO_CTRL_EXT_DRIVER_LOADED;
    switch (OXA_VARO_TYPE(adapter)) {
    case OXA_VARO_MAC_ZQC:
    case OXA_VARO_MAC_ZQD:
    case OXA_VARO_MAC_ZQE:
    case OXA_VARO_MAC_ZQA:
    case OXA_VARO_MAC_ZQFG:
        return;  // no such bit
    case OXA_VARO_MAC_ZQB:
    case OXA_VARO_MAC_ZQH:
        reg = LUMO_MANC;
        bit = OXA_VARO_MANC_DRIVER_LOADED;
        break;
    // These two types keep the bit in SWSM, so register and bit must be switched together.
    case OXA_VARO_MAC_ZQL:
    case OXA_VARO_MAC_ZQM:
        reg = LUMO_SWSM;
        bit = OXA_VARO_SWSM_DRIVER_LOADED;
        break;
    default:
        break;
    }
    const u32 value = _OxaVaroRead(adapter, reg);
    // Read and written back so that only this bit changes; the registers carry other settings as
    // well. Any value of on other than 1 clears it.
    _OxaVaroWrite(adapter, reg, on == 1 ? (value | bit) : (value & ~bit));
}

// ---- Wake-up ----

OXA_STATUS _OxaVaroSetWakeUpFilters(OXA_ADAPTER_HANDLE adapter, u32 mask) {
    // Goes through the adapter's function table rather than the direct register write, so the
    // caller gets the status of the access. The mask replaces the whole filter register; filters
    // not included in it are turned off.
    return adapter->Functions.WriteMacRegister32(adapter, LUMO_WUFC, mask);
}

OXA_STATUS _OxaVaroClearWakeUpStatus(OXA_ADAPTER_HANDLE adapter) {
    // All ones are written to clear the status, where each bit that is written as 1 clears its
    // flag.
    return adapter->Functions.WriteMacRegister32(adapter, LUMO_WUS, 0xFFFFFFFFu);
}

OXA_STATUS _OxaVaroGetWakeUpStatus(OXA_ADAPTER_HANDLE adapter, u32* status) {
    if (status == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return adapter->Functions.ReadMacRegister32(adapter, LUMO_WUS, status);
}

// ---- Energy-efficient Ethernet ----

OXA_STATUS _OxaVaroForceEeeAutoNeg(OXA_ADAPTER_HANDLE adapter, u8 on) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    // Only bit 28 is changed and the rest of the register is written back as it was read.
    const u32 control = _OxaVaroRead(adapter, LUMO_EEER);
    if (on == 1) {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Forcing EEE autoneg\n");
        _OxaVaroWrite(adapter, LUMO_EEER, control | 0x10000000u);
    } else {
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Disabling EEE autoneg\n");
        _OxaVaroWrite(adapter, LUMO_EEER, control & ~0x10000000u);
    }
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetUpEeeParameters(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Setting the default values to the EEE Setup register\n");
    (void)_OxaVaroRead(adapter, LUMO_EEE_SU);
    // Replaces the whole register with a fixed default; nothing of the earlier setting is kept.
    _OxaVaroWrite(adapter, LUMO_EEE_SU, 0x0BC03C21u);
    return OXA_SUCCESS;
}

BOOLEAN _OxaVaroOxaIsTxLpiOn(OXA_ADAPTER_HANDLE adapter) {
    // Bit 31 of the EEE register gives the current low-power idle state of the transmitter. The
    // register is only read here.
    const BOOLEAN on = (_OxaVaroRead(adapter, LUMO_EEER) & 0x80000000u) != 0;
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Checking the LPI state, it is %s\n", on ? "ON" : "OFF");
    return on;
}

// ---- Host interface ----

u8 _OxaVaroUpdateHostInterfaceChecksum(const u8* buffer, u16 length) {
    // Adds the bytes modulo 256 and returns the negative, so that the bytes and the checksum
    // together add up to 0. For the single byte 0x2F the result is 0xD1, as 0x2F + 0xD1 = 0x100. A
    // NULL buffer or a length of 0 gives 0.
    u8 sum = 0;
    for (u16 i = 0; buffer != NULL && i < length; i++) {
        sum = static_cast<u8>(sum + buffer[i]);
    }
    return static_cast<u8>(0u - sum);
}

// ---- Indirect registers of the integrated LAN ----

#define OXA_VARO_CB_DONE 0x4u

// Polls the done bit up to 50 times, 2 microseconds apart, so it gives up after roughly 100
// microseconds plus the time of the reads. It returns at once when the bit is already set.
static BOOLEAN _OxaVaroCircuitBreakerDone(OXA_ADAPTER_HANDLE adapter) {
    for (u32 poll = 0; poll < 50; poll++) {
        if (_OxaVaroRead(adapter, LUMO_CB_COMMAND) & OXA_VARO_CB_DONE) {
            return TRUE;
        }
        OxaDelayMicroseconds(2);
    }
    return FALSE;
}

OXA_STATUS _OxaWriteCircuitBreakerReg32(OXA_ADAPTER_HANDLE adapter, u32 reg, u32 value) {
    // Other MACs have no indirect window, so the same call becomes a plain register write and
    // callers need not tell the two apart.
    if (!OXA_VARO_IS_INTEGRATED_LAN(OXA_VARO_TYPE(adapter))) {
        return adapter->Functions.WriteMacRegister32(adapter, reg, value);
    }
    // Address and data must be in place before the command, because writing the command register
    // starts the transfer. Command 3 writes and command 1 reads.
    _OxaVaroWrite(adapter, LUMO_CB_ADDRESS, reg);
    _OxaVaroWrite(adapter, LUMO_CB_WRITE_DATA, value);
    _OxaVaroWrite(adapter, LUMO_CB_COMMAND, 3);
    return _OxaVaroCircuitBreakerDone(adapter) ? OXA_SUCCESS : OXA_STATUS_TIMEOUT();
}

OXA_STATUS _OxaReadCircuitBreakerReg32(OXA_ADAPTER_HANDLE adapter, u32 reg, u32* value) {
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    if (!OXA_VARO_IS_INTEGRATED_LAN(OXA_VARO_TYPE(adapter))) {
        return adapter->Functions.ReadMacRegister32(adapter, reg, value);
    }
    _OxaVaroWrite(adapter, LUMO_CB_ADDRESS, reg);
    _OxaVaroWrite(adapter, LUMO_CB_COMMAND, 1);
    // On a timeout the caller's value is left unchanged, because the data register has nothing
    // valid to offer until the done bit is set.
    if (!_OxaVaroCircuitBreakerDone(adapter)) {
        return OXA_STATUS_TIMEOUT();
    }
    *value = _OxaVaroRead(adapter, LUMO_CB_READ_DATA);
    return OXA_SUCCESS;
}

// ---- ULT data ----

OXA_STATUS _OxaVaroGetUltData(OXA_ADAPTER_HANDLE adapter, OXA_ULT_DATA* data) {
    // Gathers two registers into one 64-bit word and cuts it into fields of 2, 4, 6, 10, 14, 7 and
    // 7 bits, which together take bits 0 to 49. Flag8, Flag10 and Valid are set here but never
    // cleared, so the caller should pass a zeroed record.
    if (OXA_VARO_TYPE(adapter) < 60 || data == NULL) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    const u32 low = _OxaVaroRead(adapter, LUMO_ULT_LOW);
    const u32 high = _OxaVaroRead(adapter, LUMO_ULT_HIGH);
    const u64 v = (static_cast<u64>(high) << 32) | low;
    // An all-zero word means there is no data, and the record is left untouched.
    if (v == 0) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    data->RawLow = low;
    data->RawHigh = high;
    // Position of the next field, moved on by each call of take. The calls must stay in this
    // order, since leaving one out or swapping two would shift all fields after it.
    u32 bit = 0;
    // The next `width` bits of V, bit-reversed within the field.
    auto take = [&](u32 width) {
        const u32 field = static_cast<u32>((v >> bit) & ((1ull << width) - 1));
        bit += width;
        // Within a field the bits are stored in reverse, so a 4-bit field read as 0011 becomes
        // 1100.
        return _OxaBitSwap(field, width);
    };
    data->Field1 = static_cast<u8>(take(2));
    data->Field2 = static_cast<u8>(take(4));
    data->Field3 = static_cast<u8>(take(6));
    data->Field4 = static_cast<u16>(take(10));
    // Two fields are taken as one 14-bit piece, because the reversal runs over all 14 bits. The
    // upper ten go to Field5 and the lower four to Field6: 0x1234 splits into 0x123 and 0x4.
    const u32 piece = take(14);
    data->Field5 = piece >> 4;
    data->Field6 = static_cast<u8>(piece & 0xF);
    // The record's seventh and ninth fields each carry a sign flag after
    // them (bit 6 of the value); its last field is bit 50, not reversed.
    data->Field7 = static_cast<u8>(take(7));
    data->Field9 = static_cast<u8>(take(7));
    data->Field11 = static_cast<u8>((v >> 50) & 1);
    // Bit 6 is the sign flag and the low six bits are the size of the value, so a raw 0x45 becomes
    // 5 with Flag8 set.
    if (data->Field7 & 0x40) {
        data->Field7 &= 0x3F;
        data->Flag8 = 1;
    }
    if (data->Field9 & 0x40) {
        data->Field9 &= 0x3F;
        data->Flag10 = 1;
    }
    // Field2 decides whether the record is usable: 6 to 12 is accepted. Otherwise the call answers
    // not implemented, although the raw words and the fields have been filled in by then.
    if (data->Field2 >= 6 && data->Field2 <= 12) {
        data->Valid = 1;
        return OXA_SUCCESS;
    }
    return OXA_STATUS_NOT_IMPLEMENTED();
}

// ---- Energy-efficient Ethernet on and off ----
//
// The newest generations switch EEE in their PHY set-up, which belongs to
// that family's shared code; this build does not carry it, so the switch
// answers as a failed set-up does.

static OXA_STATUS _OxaVaroSwitchEee(OXA_ADAPTER_HANDLE adapter, BOOLEAN on) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, on ? "Enabling EEE support\n" : "Disabling EEE support\n");
    lumo_hw* hw = OXA_VARO_HW(adapter);
    // The shared code stores the opposite sense, a disable flag, so the switch is inverted. It
    // must be set before the call below, which takes its setting from this structure.
    hw->dev_spec.zqn.eee_disable = !on;
    return lumo_set_eee_zqx(hw) == LUMO_SUCCESS ? OXA_SUCCESS : OXA_STATUS_NOT_IMPLEMENTED();
}

OXA_STATUS _OxaVaroEnableEeeSupport(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroSwitchEee(adapter, TRUE);
}

OXA_STATUS _OxaVaroDisableEeeSupport(OXA_ADAPTER_HANDLE adapter) {
    return _OxaVaroSwitchEee(adapter, FALSE);
}

// ---- Commands to the management firmware ----

#define OXA_VARO_HOST_IF_BUFFER 256u
// Bytes of the command header that the checksum covers when there is no payload.
#define OXA_VARO_HOST_IF_HEADER 4u
#define OXA_VARO_HOST_IF_CLOCK_OFF 0x2Fu

// A command without payload: the command byte, a zero length, and the
// header checksum in byte 3 that makes the header bytes add up to 0.
static s32 _OxaVaroSendHostInterfaceCommand(lumo_hw* hw, u8 command) {
    // Declared as 32-bit words because the shared code takes the buffer that way; this also gives
    // it the alignment it needs. 256 bytes make 64 words.
    u32 words[OXA_VARO_HOST_IF_BUFFER / 4];
    memset(words, 0, sizeof(words));
    u8* buffer = reinterpret_cast<u8*>(words);
    buffer[0] = command;
    // Byte 3 is still 0 from the memset while the sum is taken, so the checksum does not include
    // itself. With a zero length the sum covers just the four header bytes; for command 0x2F the
    // header becomes 2F 00 00 D1.
    buffer[3] = _OxaVaroUpdateHostInterfaceChecksum(buffer, static_cast<u16>(buffer[1] + OXA_VARO_HOST_IF_HEADER));
    return lumo_host_interface_command(hw, words, OXA_VARO_HOST_IF_BUFFER);
}

OXA_STATUS _OxaVaroHostInterfaceCommand(OXA_ADAPTER_HANDLE adapter, u8 command) {
    lumo_hw* hw = OXA_VARO_HW(adapter);
    // The command is sent only if the firmware's subsystem is marked valid. Missing firmware and a
    // failed command give the caller the same status.
    if (hw->mac.arc_subsystem_valid == 1 && _OxaVaroSendHostInterfaceCommand(hw, command) == 0) {
        return OXA_SUCCESS;
    }
    return OXA_STATUS_HOST_INTERFACE();
}

void _OxaVaroHostInterfaceClockOff(OXA_ADAPTER_HANDLE adapter) {
    // Command 0 goes first to find out whether the firmware answers; the clock-off command follows
    // only if it did. The result of the second command is ignored, so callers cannot tell whether
    // it was accepted.
    if (_OxaVaroHostInterfaceCommand(adapter, 0) == OXA_SUCCESS) {
        (void)_OxaVaroSendHostInterfaceCommand(OXA_VARO_HW(adapter), OXA_VARO_HOST_IF_CLOCK_OFF);
    }
}

void _OxaVaroResetFirmware(OXA_ADAPTER_HANDLE adapter) {
    // Does nothing when the firmware's subsystem is not valid. Otherwise the two values go to HICR
    // in this order, each with 2 ms to take effect, so the call blocks for at least 4 ms.
    if (OXA_VARO_HW(adapter)->mac.arc_subsystem_valid != 1) {
        return;
    }
    _OxaVaroWrite(adapter, LUMO_HICR, 0x40);
    OxaDelayMilliseconds(2);
    _OxaVaroWrite(adapter, LUMO_HICR, 0x80);
    OxaDelayMilliseconds(2);
}

// ---- Offload capabilities and the test defaults ----

static const struct {
    // First and last type are both included. Ranges may overlap, because the bits of all matching
    // rows are joined.
    u32 firstType;
    u32 lastType;
    u32 bits;
} Global_VaroOffloadCapabilities[] = {
    {20, 51, 0x00002055u}, {55, 61, 0x00002055u},     {63, 0xFFFF, 0x00002055u}, {52, 54, 0x00006055u},
    {62, 62, 0x00006055u}, {62, 62, 0x00088000u},     {31, 31, 0x00010000u},     {52, 52, 0x00010000u},
    {62, 62, 0x08010000u}, {64, 0xFFFF, 0x08010000u}, {64, 0xFFFF, 0x05640000u},
};

OXA_STATUS _OxaVaroInitializeOffloadCapabilities(OXA_ADAPTER_HANDLE adapter) {
    const u32 type = OXA_VARO_TYPE(adapter);
    // Older types are turned away before anything is stored, so their OffloadCapabilities field
    // keeps the value it had.
    if (type < 20) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    u32 bits = 0;
    // All rows are visited without stopping at a match. Type 62 matches three: 0x6055 | 0x88000 |
    // 0x08010000 = 0x0809E055. Type 52 gets 0x6055 | 0x10000 = 0x16055. From 20 up, every type
    // matches at least one row.
    for (const auto& row : Global_VaroOffloadCapabilities) {
        if (type >= row.firstType && type <= row.lastType) {
            bits |= row.bits;
        }
    }
    adapter->OffloadCapabilities = bits;
    return OXA_SUCCESS;
}

// Each feature's test defaults where the adapter can offload it. The
// link-security, tuple-filter and time-synchronisation defaults come with
// the module's code for those features.
OXA_STATUS _OxaVaroInitOffloadDefaults(OXA_ADAPTER_HANDLE adapter) {
    // The bits are those of the capability table above, so that must be filled in first. By the
    // table, 0x2000 belongs to every type from 20 up.
    if (OxaIsOffloadCapable(adapter, 0x2000u)) {
        _OxaSetupTsoDefaults(adapter);
    }
    // In the table, 0x8000 comes only from the 0x88000 row, so these defaults belong to type 62.
    if (OxaIsOffloadCapable(adapter, 0x8000u)) {
        _OxaSetupIpSecDefaults(adapter);
    }
    // 0x4000 is part of 0x6055, which types 52 to 54 and 62 have.
    if (OxaIsOffloadCapable(adapter, 0x4000u)) {
        _OxaVaroSetupMacSecDefaults(adapter);
    }
    // 0x4000000 is contained in 0x05640000, the row for types from 64 up.
    if (OxaIsOffloadCapable(adapter, 0x4000000u)) {
        _OxaVaroSetupTupleDefaults(adapter);
    }
    if (OxaIsOffloadCapable(adapter, 0x10000u)) {
        _OxaVaroSetupTimesyncDefaults(adapter);
    }
    return OXA_SUCCESS;
}

// ---- Adapter names ----
//
// One row per device identifier of the shared code's table, named by the
// controller family, then the family's default row.

static const char* _OxaVaroFamilyName(u32 type) {
    // The table and its strings are static, so the returned pointer stays valid for the whole run
    // and must not be freed. A type that is not listed gives NULL, which the table builder takes
    // as a sign to leave the device out.
    static const struct {
        u32 type;
        const char* name;
    } names[] = {
        {OXA_VARO_MAC_ZQC, "Kavex Varo zqc Gigabit Adapter"},
        {OXA_VARO_MAC_ZQD, "Kavex Varo zqd Gigabit Adapter"},
        {OXA_VARO_MAC_ZQE, "Kavex Varo zqe Gigabit Adapter"},
        {OXA_VARO_MAC_ZQA, "Kavex Varo zqa Gigabit Adapter"},
        {OXA_VARO_MAC_ZQFG, "Kavex Varo zqf Gigabit Adapter"},
        {OXA_VARO_MAC_ZQB, "Kavex Varo zqb Gigabit Adapter"},
        {OXA_VARO_MAC_ZQH, "Kavex Varo zqh Gigabit Adapter"},
        {OXA_VARO_MAC_ZQJ, "Kavex Varo zqj Gigabit Adapter"},
        {OXA_VARO_MAC_ZQL, "Kavex Varo zql Gigabit Network Connection"},
        {OXA_VARO_MAC_ZQM, "Kavex Varo zqm Gigabit Network Connection"},
        {OXA_VARO_MAC_ZQWLAN, "Kavex Varo zqwlan Network Connection"},
        {OXA_VARO_MAC_VRB1, "Kavex Varo Vrb1 Gigabit Network Connection"},
        {OXA_VARO_MAC_VRB2, "Kavex Varo Vrb2 Gigabit Network Connection"},
        {OXA_VARO_MAC_VRB3, "Kavex Varo Vrb3 Gigabit Network Connection"},
        {OXA_VARO_MAC_QSH, "Kavex Varo Qsh Gigabit Network Connection"},
        {OXA_VARO_MAC_QSHB, "Kavex Varo Qsh Gigabit Network Connection"},
        {OXA_VARO_MAC_ZQN, "Kavex Varo zqn Gigabit Network Connection"},
        {OXA_VARO_MAC_ZQP, "Kavex Varo zqp Gigabit Network Connection"},
        {OXA_VARO_MAC_ZQP_VF, "Kavex Varo zqp Virtual Function"},
        {OXA_VARO_MAC_ZQU, "Kavex Varo zqu Gigabit Network Connection"},
        {OXA_VARO_MAC_ZQX, "Kavex Varo zqx Gigabit Network Connection"},
        {OXA_VARO_MAC_ZQX_VF, "Kavex Varo zqx Virtual Function"},
    };
    for (const auto& row : names) {
        if (row.type == type) {
            return row.name;
        }
    }
    return NULL;
}

const OXA_BRANDING_ENTRY* _OxaVaroAdapterLookupTable(u32* rows) {
    // Built on the first call and kept; later calls return the same storage. A count of 0 marks it
    // as not yet built, which works because the default row makes the count at least 1 afterwards.
    static OXA_BRANDING_ENTRY table[512];
    static u32 count = 0;
    if (count == 0) {
        // Stops at 511 rows so that one of the 512 is always free for the default row. Devices
        // beyond that would be covered by the default name only.
        for (u32 i = 0; i < Global_LumoDeviceTableRows && count < 511; i++) {
            const char* name = _OxaVaroFamilyName(_OxaVaroMacTypeFromShared(Global_LumoDeviceTable[i].mac_type));
            if (name == NULL) {
                continue;
            }
            table[count++] = {OXA_KAVEX_VENDOR_ID,        Global_LumoDeviceTable[i].device_id,
                              OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM,
                              OXA_BRANDING_ANY_REVISION,  name};
        }
        // Comes last so that a search from the front meets an exact device row before this one,
        // which matches any device.
        table[count++] = {OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_SUBSYSTEM,
                          OXA_BRANDING_ANY_SUBSYSTEM, OXA_BRANDING_ANY_REVISION,  "Kavex Varo Gigabit Adapter"};
    }
    // The row count is optional, and it includes the default row.
    if (rows != NULL) {
        *rows = count;
    }
    return table;
}
