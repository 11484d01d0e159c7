// Module 3's register-level and identification operations beside the
// register windows: the MSI-X table, the PHY, the SFP+ module's I2C, the
// analog registers, the LEDs, the part number, media and physical layer,
// the on-chip FIFOs, the traceability fuses, double VLAN, the PHY address,
// and register access through PCI configuration space on zrp.
#include "adapters/module3/mika_i.h"

#include "access/src/device_i.h"
#include "access/src/devicegen_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"
#include "shared/mika/mika_api.h"

#include <cstring>

#define OXA_MIKA_NOT_PUSHED 0xFFFFFFFFu
#define OXA_MIKA_ANALOG_BANK_REGISTER 1u
#define OXA_MIKA_ANALOG_SEMAPHORE 0x8u
#define OXA_MIKA_EERD 0x10014u

static u32 _OxaMikaReadReg(OXA_ADAPTER_HANDLE adapter, u32 offset) {
    u32 value = 0;
    (void)OxaReadMacRegister32(adapter, offset, &value);
    return value;
}

static void _OxaMikaWriteReg(OXA_ADAPTER_HANDLE adapter, u32 offset, u32 value) {
    (void)OxaWriteMacRegister32(adapter, offset, value);
}

// ---- MSI-X table ----

static OXA_STATUS _OxaMikaReadMsixMemory32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value) {
    if (adapter->MsixWindow != 0 && value != NULL) {
        *value = OxaReadRegister32(adapter->MsixWindow + 4u * index);
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaWriteMsixMemory32(OXA_ADAPTER_HANDLE adapter, u32 index, u32 value) {
    if (adapter->MsixWindow != 0) {
        OxaWriteRegister32(adapter->MsixWindow + 4u * index, value);
    }
    return OXA_SUCCESS;
}

// ---- PHY ----

void _OxaMikaDetectPhy(OXA_ADAPTER_HANDLE adapter) {
    mika_hw* hw = OXA_MIKA_HW(adapter);
    (void)mika_identify_phy(hw);
    if (hw->phy.ops.init != NULL) {
        (void)hw->phy.ops.init(hw);
    }
}

static i32 _OxaMikaGetPhyAddress(OXA_ADAPTER_HANDLE adapter) {
    return static_cast<i32>(OXA_MIKA_HW(adapter)->phy.addr);
}

static OXA_STATUS _OxaMikaSetPhyAddress(OXA_ADAPTER_HANDLE adapter, u32 address) {
    if (!_OxaIsHandleValidFunc(adapter) || address > 31) {
        return OXA_INVALID_PARAMETER;
    }
    OXA_MIKA_HW(adapter)->phy.addr = address;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaGetPhyId(OXA_ADAPTER_HANDLE adapter, u32* id) {
    if (!_OxaIsHandleValidFunc(adapter) || id == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    mika_hw* hw = OXA_MIKA_HW(adapter);
    if (hw->phy.id == 0) {
        (void)mika_identify_phy(hw);
    }
    *id = hw->phy.id;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaReadPhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 device, u32 reg, u16* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return mika_read_phy_reg(OXA_MIKA_HW(adapter), reg, device, value) == 0 ? OXA_SUCCESS
                                                                            : OXA_STATUS_HARDWARE_FAILURE();
}

static OXA_STATUS _OxaMikaWritePhyRegister16Ex(OXA_ADAPTER_HANDLE adapter, u32 device, u32 reg, u16 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    return mika_write_phy_reg(OXA_MIKA_HW(adapter), reg, device, value) == 0 ? OXA_SUCCESS
                                                                             : OXA_STATUS_HARDWARE_FAILURE();
}

static OXA_STATUS _OxaMikaReadPhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16* value) {
    return _OxaMikaReadPhyRegister16Ex(adapter, 1, reg, value);
}

static OXA_STATUS _OxaMikaWritePhyRegister16(OXA_ADAPTER_HANDLE adapter, u32 reg, u16 value) {
    return _OxaMikaWritePhyRegister16Ex(adapter, 1, reg, value);
}

static OXA_STATUS _OxaMikaGetPhyFwVersion(OXA_ADAPTER_HANDLE adapter, u16* version) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    mika_hw* hw = OXA_MIKA_HW(adapter);
    if (hw->phy.type != phy_tn && hw->phy.type != phy_cu_b) {
        return OXA_STATUS_FEATURE_NOT_ENABLED();
    }
    const s32 result = mika_get_phy_firmware_version(hw, version);
    return result == 0 ? OXA_SUCCESS : OXA_STATUS_HARDWARE_FAILURE();
}

static OXA_STATUS _OxaMikaResetPhy(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    OxaMaskedDebugPrint(OXA_DEBUG_RESET, "Calling into shared code to reset the PHY\n");
    u32 depth = OXA_MIKA_NOT_PUSHED;
    OxaDebugPrintCheckAndPushMask(OXA_DEBUG_RESET, OXA_DEBUG_SHARED_CODE, &depth, 1);
    mika_hw* hw = OXA_MIKA_HW(adapter);
    hw->phy.reset_if_overtemp = true;
    const s32 result = mika_reset_phy(hw);
    hw->phy.reset_if_overtemp = false;
    OxaDebugPrintCheckAndPopMask(OXA_DEBUG_RESET, depth);
    if (result == 0) {
        return OXA_SUCCESS;
    }
    return result == MIKA_NOT_IMPLEMENTED ? OXA_STATUS_NOT_IMPLEMENTED() : OXA_STATUS_RESET_FAILED();
}

// ---- I2C of the SFP+ module ----

static OXA_STATUS _OxaMikaReadI2CEeprom8(OXA_ADAPTER_HANDLE adapter, u8 offset, u8* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    return static_cast<OXA_STATUS>(mika_read_i2c_eeprom(OXA_MIKA_HW(adapter), offset, value));
}

static OXA_STATUS _OxaMikaWriteI2CEeprom8(OXA_ADAPTER_HANDLE adapter, u8 offset, u8 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    return static_cast<OXA_STATUS>(mika_write_i2c_eeprom(OXA_MIKA_HW(adapter), offset, value));
}

static OXA_STATUS _OxaMikaReadI2CByte(OXA_ADAPTER_HANDLE adapter, u8 offset, u8 device, u8* value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    return static_cast<OXA_STATUS>(mika_read_i2c_byte(OXA_MIKA_HW(adapter), offset, device, value));
}

static OXA_STATUS _OxaMikaWriteI2CByte(OXA_ADAPTER_HANDLE adapter, u8 offset, u8 device, u8 value) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    return static_cast<OXA_STATUS>(mika_write_i2c_byte(OXA_MIKA_HW(adapter), offset, device, value));
}

// ---- Analog registers ----

// The banked form: the bank into analog register 1 under the semaphore,
// then the register itself.
static OXA_STATUS _OxaMikaAnalogAccess(OXA_ADAPTER_HANDLE adapter, u32 bank, u32 reg, u8* value, BOOLEAN write) {
    if (!_OxaIsHandleValidFunc(adapter) || (!write && value == NULL)) {
        return OXA_INVALID_PARAMETER;
    }
    mika_hw* hw = OXA_MIKA_HW(adapter);
    if (adapter->MacType == OXA_MIKA_MAC_ZRM) {
        return write ? static_cast<OXA_STATUS>(mika_write_analog_reg8(hw, reg, *value))
                     : static_cast<OXA_STATUS>(mika_read_analog_reg8(hw, reg, value));
    }
    if (bank > 14) {
        return OXA_INVALID_PARAMETER;
    }
    const s32 taken = mika_acquire_swfw_semaphore(hw, OXA_MIKA_ANALOG_SEMAPHORE);
    if (taken != 0) {
        return static_cast<OXA_STATUS>(taken);
    }
    s32 result = mika_write_analog_reg8(hw, OXA_MIKA_ANALOG_BANK_REGISTER, static_cast<u8>(bank));
    if (result == 0) {
        result = write ? mika_write_analog_reg8(hw, reg, *value) : mika_read_analog_reg8(hw, reg, value);
    }
    mika_release_swfw_semaphore(hw, OXA_MIKA_ANALOG_SEMAPHORE);
    return static_cast<OXA_STATUS>(result);
}

static OXA_STATUS _OxaMikaReadAnalogReg8Ex(OXA_ADAPTER_HANDLE adapter, u32 bank, u32 reg, u8* value) {
    return _OxaMikaAnalogAccess(adapter, bank, reg, value, FALSE);
}

static OXA_STATUS _OxaMikaWriteAnalogReg8Ex(OXA_ADAPTER_HANDLE adapter, u32 bank, u32 reg, u8 value) {
    return _OxaMikaAnalogAccess(adapter, bank, reg, &value, TRUE);
}

// ---- LEDs ----

static OXA_STATUS _OxaMikaToggleAdapterLed(OXA_ADAPTER_HANDLE adapter, u8 on) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    mika_hw* hw = OXA_MIKA_HW(adapter);
    const u16 device = adapter->VendorInfo.DeviceId;
    const u32 led = device == 0x10C6 || device == 0x10C7 ? 2u : 0u;
    const bool stopped = hw->adapter_stopped;
    hw->adapter_stopped = false;
    if (on) {
        (void)mika_led_on(hw, led);
    } else {
        (void)mika_led_off(hw, led);
    }
    hw->adapter_stopped = stopped;
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaBlinkAdapterLed(OXA_ADAPTER_HANDLE adapter, u32 seconds, u32 intervalMs) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    mika_hw* hw = OXA_MIKA_HW(adapter);
    if (seconds != 0 && intervalMs != 0) {
        const u64 total = static_cast<u64>(seconds) * 1000u;
        for (u64 waited = 0; waited < total; waited += intervalMs) {
            (void)mika_blink_led_start(hw, 2);
            OxaDelayMilliseconds(intervalMs);
        }
        (void)mika_blink_led_stop(hw, 2);
    }
    return OXA_SUCCESS;
}

// ---- Part number, media, physical layer ----

static OXA_STATUS _OxaMikaReadPartNumber(OXA_ADAPTER_HANDLE adapter, u32* number) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (number == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    return mika_read_pba_num(OXA_MIKA_HW(adapter), number) == 0 ? OXA_SUCCESS : OXA_STATUS_EEPROM_READ();
}

static OXA_STATUS _OxaMikaReadPartNumberString(OXA_ADAPTER_HANDLE adapter, char* text, u32* size) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    if (size == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const s32 result = mika_read_pba_string(OXA_MIKA_HW(adapter), reinterpret_cast<u8*>(text), *size);
    if (result == 0) {
        return OXA_SUCCESS;
    }
    if (result == MIKA_NOT_IMPLEMENTED) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    if (result == MIKA_ERR_NO_SPACE) {
        *size = 11;
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    return OXA_STATUS_EEPROM_READ();
}

static OXA_MEDIA_TYPE _OxaMikaGetMediaType(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_MEDIA_UNKNOWN;
    }
    switch (mika_get_media_type(OXA_MIKA_HW(adapter))) {
    case mika_media_type_copper:
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "Media type is copper.\n");
        return OXA_MEDIA_COPPER;
    case mika_media_type_fiber:
    case mika_media_type_cx4:
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "Media type is fiber.\n");
        return OXA_MEDIA_FIBER;
    case mika_media_type_backplane:
        OxaMaskedDebugPrint(OXA_DEBUG_GET_LINK, "Media type is SerDes.\n");
        return OXA_MEDIA_SERDES;
    default:
        return OXA_MEDIA_UNKNOWN;
    }
}

static OXA_STATUS _OxaMikaGetSupportedPhysicalLayerType(OXA_ADAPTER_HANDLE adapter, u32* layers) {
    if (!_OxaIsHandleValidFunc(adapter) || layers == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    *layers = mika_get_supported_physical_layer(OXA_MIKA_HW(adapter));
    return OXA_SUCCESS;
}

// ---- On-chip FIFOs ----
//
// The receive FIFO comes first, the transmit FIFO after it; each is reached
// through an index register and a row of data registers.

#define OXA_MIKA_RX_FIFO_INDEX 0x3600u
#define OXA_MIKA_RX_FIFO_DATA 0x3610u
#define OXA_MIKA_TX_FIFO_INDEX 0xC600u
#define OXA_MIKA_TX_FIFO_DATA 0xC610u

static OXA_STATUS _OxaMikaFifoAccess(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value, BOOLEAN write) {
    if (!_OxaIsHandleValidFunc(adapter) || value == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    const u64 offset64 = 4ull * index;
    if (offset64 >= OxaGetFifoSize(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    u32 offset = static_cast<u32>(offset64);
    const BOOLEAN zrm = adapter->MacType == OXA_MIKA_MAC_ZRM;
    u32 indexRegister = OXA_MIKA_RX_FIFO_INDEX;
    u32 dataBase = OXA_MIKA_RX_FIFO_DATA;
    u32 width = zrm ? 16u : 32u;
    BOOLEAN transmit = FALSE;
    if (offset >= mika->RxFifoSize) {
        offset -= mika->RxFifoSize;
        indexRegister = OXA_MIKA_TX_FIFO_INDEX;
        dataBase = OXA_MIKA_TX_FIFO_DATA;
        width = 16u;
        transmit = TRUE;
    }
    const u32 dataRegister = dataBase + (offset % width);
    u32 address = offset & 0x7FFF0u;
    if (transmit && adapter->MacType == OXA_MIKA_MAC_ZRN) {
        address *= 2;
    }
    if (write) {
        _OxaMikaWriteReg(adapter, indexRegister, address);
        _OxaMikaWriteReg(adapter, dataRegister, *value);
        _OxaMikaWriteReg(adapter, indexRegister, address | 0x80000000u);
    } else {
        _OxaMikaWriteReg(adapter, indexRegister, address | 0x40000000u);
        *value = _OxaMikaReadReg(adapter, dataRegister);
    }
    return OXA_SUCCESS;
}

static OXA_STATUS _OxaMikaReadFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32* value) {
    u32 local = 0;
    const OXA_STATUS status = _OxaMikaFifoAccess(adapter, index, value != NULL ? &local : NULL, FALSE);
    if (status == OXA_SUCCESS) {
        *value = local;
    }
    return status;
}

static OXA_STATUS _OxaMikaWriteFifo32(OXA_ADAPTER_HANDLE adapter, u32 index, u32 value) {
    return _OxaMikaFifoAccess(adapter, index, &value, TRUE);
}

static OXA_STATUS _OxaMikaGetFifoRange(OXA_ADAPTER_HANDLE adapter, u32 kind, u32* first, u32* end) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_INVALID_PARAMETER;
    }
    const OXA_MIKA_ADAPTER_INTERFACE* mika = OXA_MIKA_INTERFACE(adapter);
    if (kind == 3 || kind == 4) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    if (kind == 0) {
        *first = 0;
        *end = mika->RxFifoSize / 4;
    } else {
        *first = mika->RxFifoSize / 4;
        *end = (mika->RxFifoSize + mika->TxFifoSize) / 4;
    }
    return OXA_SUCCESS;
}

// ---- Traceability fuses ----

static u32 _OxaMikaFuseBits(u64 value, u32 first, u32 width) {
    const u32 bits = static_cast<u32>((value >> first) & ((1ull << width) - 1));
    return _OxaBitSwap(bits, width);
}

static OXA_STATUS _OxaMikaGetUltData(OXA_ADAPTER_HANDLE adapter, OXA_ULT_DATA* data) {
    if (!_OxaIsHandleValidFunc(adapter) || data == NULL) {
        return OXA_INVALID_PARAMETER;
    }
    const BOOLEAN zrm = adapter->MacType == OXA_MIKA_MAC_ZRM;
    const u32 low = _OxaMikaReadReg(adapter, zrm ? 0x16004u : 0x1603Cu);
    const u32 high = _OxaMikaReadReg(adapter, zrm ? 0x16008u : 0x16040u);
    const u64 value = static_cast<u64>(high) << 32 | low;
    if (value == 0) {
        return OXA_STATUS_NOT_IMPLEMENTED();
    }
    data->RawLow = low;
    data->RawHigh = high;
    data->Field1 = static_cast<u8>(_OxaMikaFuseBits(value, 0, 2));
    data->Field2 = static_cast<u8>(_OxaMikaFuseBits(value, 2, 4));
    data->Field3 = static_cast<u8>(_OxaMikaFuseBits(value, 6, 6));
    if (zrm) {
        data->Field4 = static_cast<u16>(_OxaMikaFuseBits(value, 12, 10));
        const u32 reversed = _OxaMikaFuseBits(value, 22, 14);
        data->Field5 = reversed >> 4;
        data->Field6 = static_cast<u8>(reversed & 0xFu);
        u8 field7 = static_cast<u8>(_OxaMikaFuseBits(value, 36, 7));
        data->Flag8 = (field7 & 0x40u) ? 1 : 0;
        data->Field7 = static_cast<u8>(field7 & ~0x40u);
        u8 field9 = static_cast<u8>(_OxaMikaFuseBits(value, 43, 7));
        data->Flag10 = (field9 & 0x40u) ? 1 : 0;
        data->Field9 = static_cast<u8>(field9 & ~0x40u);
        data->Field11 = static_cast<u8>((value >> 50) & 1u);
    } else {
        data->Field4 = static_cast<u16>(_OxaMikaFuseBits(value, 26, 5));
        data->Field5 = _OxaMikaFuseBits(value, 31, 26);
        data->Field7 = static_cast<u8>(_OxaMikaFuseBits(value, 13, 6));
        data->Flag8 = static_cast<u8>((value >> 12) & 1u);
        data->Field9 = static_cast<u8>(_OxaMikaFuseBits(value, 20, 6));
        data->Flag10 = static_cast<u8>((value >> 19) & 1u);
        data->Field11 = static_cast<u8>((value >> 63) & 1u);
    }
    if (data->Field2 >= 6 && data->Field2 <= 12) {
        data->Valid = 1;
        return OXA_SUCCESS;
    }
    return OXA_STATUS_NOT_IMPLEMENTED();
}

// ---- Double VLAN ----

#define OXA_MIKA_DMATXCTL 0x4A80u
#define OXA_MIKA_DMATXCTL_VLAN 0x8u
#define OXA_MIKA_CTRL_EXT 0x00018u
#define OXA_MIKA_CTRL_EXT_VLAN 0x04000000u

static OXA_STATUS _OxaMikaEnableDoubleVlanTag(OXA_ADAPTER_HANDLE adapter, u8 enable) {
    if (!_OxaIsHandleValidFunc(adapter)) {
        return OXA_STATUS_INVALID_HANDLE();
    }
    const u32 dma = _OxaMikaReadReg(adapter, OXA_MIKA_DMATXCTL);
    const u32 ext = _OxaMikaReadReg(adapter, OXA_MIKA_CTRL_EXT);
    const BOOLEAN both = (dma & OXA_MIKA_DMATXCTL_VLAN) && (ext & OXA_MIKA_CTRL_EXT_VLAN);
    const BOOLEAN neither = !(dma & OXA_MIKA_DMATXCTL_VLAN) && !(ext & OXA_MIKA_CTRL_EXT_VLAN);
    if (enable ? both : neither) {
        return OXA_SUCCESS;
    }
    _OxaMikaWriteReg(adapter, OXA_MIKA_DMATXCTL, enable ? dma | OXA_MIKA_DMATXCTL_VLAN : dma & ~OXA_MIKA_DMATXCTL_VLAN);
    _OxaMikaWriteReg(adapter, OXA_MIKA_CTRL_EXT, enable ? ext | OXA_MIKA_CTRL_EXT_VLAN : ext & ~OXA_MIKA_CTRL_EXT_VLAN);
    return OXA_SUCCESS;
}

// ---- Registers through PCI configuration space (zrp) ----

OXA_STATUS _OxaMikaConfigurePciCsr(OXA_ADAPTER_HANDLE adapter) {
    if (adapter->MacType != OXA_MIKA_MAC_ZRP) {
        return OXA_STATUS_RESOURCE_UNAVAILABLE();
    }
    // Configured once: the lock lives until the release disposes of it.
    if (adapter->PciRegisterPath.EnableMask == 0) {
        _OxaSetDefaultPciRegisterPath(adapter);
        OxaInitializeSpinLock(&adapter->RegisterLock);
    }
    return OXA_SUCCESS;
}

// The word-read register answers at once: a start written to it comes
// back done, which shows the path reaches the registers.
BOOLEAN _OxaMikaIsPciCsrSupported(OXA_ADAPTER_HANDLE adapter) {
    if (_OxaMikaConfigurePciCsr(adapter) != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Access to CSR vis I/O PCI is not supported for this device\n");
        return FALSE;
    }
    u32 value = 0;
    if (OxaWriteMacRegister32(adapter, OXA_MIKA_EERD, 0x19u) != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "CSR via PCI I/O: PCIe Gen Config WR error #%08x\n", value);
        return FALSE;
    }
    if (OxaReadMacRegister32(adapter, OXA_MIKA_EERD, &value) != OXA_SUCCESS || (value & 0x3u) != 2u) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "CSR via PCI I/O: PCIe Gen Config RD error #%08x\n", value);
        return FALSE;
    }
    const u32 second = (value >> 16) * 4u + 9u;
    if (OxaWriteMacRegister32(adapter, OXA_MIKA_EERD, second) != OXA_SUCCESS) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "CSR via PCI I/O: PCIe Config Word 2 WR error #%08x\n", second);
        return FALSE;
    }
    if (OxaReadMacRegister32(adapter, OXA_MIKA_EERD, &value) != OXA_SUCCESS || (value & 0x3u) != 2u) {
        OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "CSR via PCI I/O: PCIe Config Word 2 RD error (#%08x)\n", value);
        return FALSE;
    }
    return TRUE;
}

// ---- Operation table ----

void _OxaMikaFillIdentifyFunctions(OXA_ADAPTER_HANDLE adapter) {
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    f.ReadMsixMemory32 = _OxaMikaReadMsixMemory32;
    f.WriteMsixMemory32 = _OxaMikaWriteMsixMemory32;
    f.GetPhyAddress = _OxaMikaGetPhyAddress;
    f.GetPhyId = _OxaMikaGetPhyId;
    f.ReadPhyRegister16 = _OxaMikaReadPhyRegister16;
    f.ReadPhyRegister16Ex = _OxaMikaReadPhyRegister16Ex;
    f.WritePhyRegister16 = _OxaMikaWritePhyRegister16;
    f.WritePhyRegister16Ex = _OxaMikaWritePhyRegister16Ex;
    f.GetPhyFirmwareVersion = _OxaMikaGetPhyFwVersion;
    f.ResetPhy = _OxaMikaResetPhy;
    f.ReadI2CEeprom8 = _OxaMikaReadI2CEeprom8;
    f.WriteI2CEeprom8 = _OxaMikaWriteI2CEeprom8;
    f.ReadI2CByte = _OxaMikaReadI2CByte;
    f.WriteI2CByte = _OxaMikaWriteI2CByte;
    f.ReadAnalogReg8 = _OxaMikaReadAnalogReg8Ex;
    f.WriteAnalogReg8 = _OxaMikaWriteAnalogReg8Ex;
    f.ToggleAdapterLed = _OxaMikaToggleAdapterLed;
    f.BlinkAdapterLed = _OxaMikaBlinkAdapterLed;
    f.ReadPartNumber = _OxaMikaReadPartNumber;
    f.ReadPartNumberString = _OxaMikaReadPartNumberString;
    f.GetMediaType = _OxaMikaGetMediaType;
    f.GetSupportedPhysicalLayerType = _OxaMikaGetSupportedPhysicalLayerType;
    f.ReadFifo32 = _OxaMikaReadFifo32;
    f.WriteFifo32 = _OxaMikaWriteFifo32;
    f.GetFifoRange = _OxaMikaGetFifoRange;
    f.GetUltData = _OxaMikaGetUltData;
    f.SetPhyAddress = _OxaMikaSetPhyAddress;
    if (adapter->MacType != OXA_MIKA_MAC_ZRM) {
        f.EnableDoubleVlanTag = _OxaMikaEnableDoubleVlanTag;
    }
}
