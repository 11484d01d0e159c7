// Module 0's IPsec and link-security (Kryseal) engines: the capability
// answers, the security associations of the adapter's IPsec parameters
// programmed into the receive and transmit SA tables of the zqp, the
// link-security defaults and their programming.
//
// The keys programmed here are the offload tests' known-answer keys (the
// core's IPsec test key and the link-security test keys below), not
// secrets; the register-write trace that the programming turns on when the
// set-up flows are traced shows them.
#include "adapters/module0/varo_i.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaoffload.h"
#include "access/src/oxaos.h"

#include <cstring>

#define OXA_VARO_RX_SA_BUSY 0x80000000u
#define OXA_VARO_RX_SA_VALID 0x40000000u

// The busy bit of the receive SA control clears when the engine has taken
// a request; a controller that never clears it ends the wait after one
// second (10,000 steps of 100 us).
#define OXA_VARO_SA_BUSY_POLLS 10000u

// The link-security test keys, each built at run time from one repeated
// 32-bit word (known-answer vectors of the offload tests).
#define OXA_VARO_LS_TEST_TX_KEY_WORD 0x0F1E2D3Cu
#define OXA_VARO_LS_TEST_RX_KEY_WORD 0x4B5A6978u

static u32 _OxaVaroSwap32(u32 value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

static u32 _OxaVaroWord(const u8* bytes) {
    u32 value = 0;
    memcpy(&value, bytes, sizeof(value));
    return value;
}

BOOLEAN _OxaVaroIsKrysealCapable(OXA_ADAPTER_HANDLE adapter) {
    const u32 type = OXA_VARO_TYPE(adapter);
    return (type > 61 || type == OXA_VARO_MAC_VRB3) ? TRUE : FALSE;
}

u32 _OxaVaroGetIpSecMaxSaCount(OXA_ADAPTER_HANDLE adapter) {
    return OXA_VARO_TYPE(adapter) >= 62 ? 256u : 0u;
}

u32 _OxaVaroGetUsedSaCount(OXA_ADAPTER_HANDLE adapter) {
    return (_OxaVaroRead(adapter, LUMO_RX_SA_CONTROL) >> 8) & 0x1FFu;
}

OXA_STATUS _OxaVaroIpSecSetEnableBit(OXA_ADAPTER_HANDLE adapter, u8 first, u8 second) {
    u32 value = _OxaVaroRead(adapter, LUMO_SECURITY_CONTROL);
    value = first == 1 ? (value | 0x1u) : (value & ~0x1u);
    value = second == 1 ? (value | 0x2u) : (value & ~0x2u);
    return OxaWriteMacRegister32(adapter, LUMO_SECURITY_CONTROL, value);
}

static BOOLEAN _OxaVaroWaitSaNotBusy(OXA_ADAPTER_HANDLE adapter) {
    for (u32 i = 0; i < OXA_VARO_SA_BUSY_POLLS; i++) {
        if ((_OxaVaroRead(adapter, LUMO_RX_SA_CONTROL) & OXA_VARO_RX_SA_BUSY) == 0) {
            return TRUE;
        }
        OxaDelayMicroseconds(100);
    }
    return FALSE;
}

// One row of the SA table into the transmit table and, as a new entry or
// by removing the matching one, the receive table.
static OXA_STATUS _OxaVaroProgramSa(OXA_ADAPTER_HANDLE adapter, u32 index, u8* row) {
    _OxaVaroWrite(adapter, LUMO_TX_SA_INDEX, index & 0xFFu);
    const BOOLEAN remove = row[OXA_IPSEC_SA_DELETE] == 1;
    if (remove) {
        memset(row + OXA_IPSEC_SA_KEY, 0, 16);
    }
    u32 oldKey[4];
    for (u32 i = 0; i < 4; i++) {
        oldKey[i] = _OxaVaroRead(adapter, LUMO_TX_SA_KEY + 4 * i);
        _OxaVaroWrite(adapter, LUMO_TX_SA_KEY + 4 * i, _OxaVaroWord(row + OXA_IPSEC_SA_KEY + 4 * i));
    }
    if (remove) {
        memset(row + OXA_IPSEC_SA_SALT, 0, 4);
    }
    const u32 oldSalt = _OxaVaroRead(adapter, LUMO_TX_SA_SALT);
    _OxaVaroWrite(adapter, LUMO_TX_SA_SALT, _OxaVaroWord(row + OXA_IPSEC_SA_SALT));
    if (remove) {
        const u32 used = _OxaVaroGetUsedSaCount(adapter);
        for (u32 j = 0; j < used; j++) {
            _OxaVaroWrite(adapter, LUMO_RX_SA_INDEX, 0x80000000u | j);
            OxaDelayMicroseconds(100);
            if (_OxaVaroRead(adapter, LUMO_RX_SA_SALT) != oldSalt) {
                continue;
            }
            if (_OxaVaroRead(adapter, LUMO_RX_SA_KEY) == oldKey[0]) {
                OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Found a match to delete from Rx SA entry\n");
                _OxaVaroWrite(adapter, LUMO_RX_SA_CONTROL,
                              _OxaVaroRead(adapter, LUMO_RX_SA_CONTROL) & ~OXA_VARO_RX_SA_VALID);
                return _OxaVaroWaitSaNotBusy(adapter) ? OXA_SUCCESS : OXA_STATUS_TIMEOUT();
            }
        }
        OxaMaskedDebugPrint(OXA_DEBUG_DIAGNOSTIC, "Error Found no match in Rx table\n");
        return OXA_INVALID_PARAMETER;
    }
    if (!_OxaVaroWaitSaNotBusy(adapter)) {
        return OXA_STATUS_TIMEOUT();
    }
    for (u32 i = 0; i < 4; i++) {
        _OxaVaroWrite(adapter, LUMO_RX_SA_KEY + 4 * i, _OxaVaroWord(row + OXA_IPSEC_SA_KEY + 4 * i));
    }
    _OxaVaroWrite(adapter, LUMO_RX_SA_SALT, _OxaVaroWord(row + OXA_IPSEC_SA_SALT));
    _OxaVaroWrite(adapter, LUMO_RX_SA_SPI, _OxaVaroSwap32(_OxaVaroWord(row + OXA_IPSEC_SA_SPI)));
    for (u32 i = 0; i < 4; i++) {
        _OxaVaroWrite(adapter, LUMO_RX_SA_ADDRESS + 4 * i,
                      _OxaVaroSwap32(_OxaVaroWord(row + OXA_IPSEC_SA_ADDRESS + 4 * i)));
    }
    const u32 mode = _OxaVaroWord(row + OXA_IPSEC_SA_MODE);
    u32 control = _OxaVaroRead(adapter, LUMO_RX_SA_CONTROL);
    if (row[OXA_IPSEC_SA_ADDRESS_KIND] != 0) {
        control |= 0x10u;
    }
    if (mode != 0) {
        control |= 0x4u;
    }
    if (mode == 2) {
        control |= 0x8u;
    }
    _OxaVaroWrite(adapter, LUMO_RX_SA_CONTROL, control | OXA_VARO_RX_SA_VALID);
    return _OxaVaroWaitSaNotBusy(adapter) ? OXA_SUCCESS : OXA_STATUS_TIMEOUT();
}

OXA_STATUS _OxaVaroSetupIpSecOffload(OXA_ADAPTER_HANDLE adapter, u8 defaults, u8 enable) {
    if (OXA_VARO_TYPE(adapter) != OXA_VARO_MAC_ZQP) {
        return enable != 0 ? OXA_STATUS_FEATURE_UNSUPPORTED() : OXA_SUCCESS;
    }
    if (defaults == 1) {
        _OxaSetupIpSecDefaults(adapter);
    }
    _OXA_IPSEC_PARAMS& params = adapter->IpSecParams;
    if (enable != 1 || params.NoProgramming != 0) {
        return OXA_SUCCESS;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP,
                        "Initializing IpSec configuration settings:\n");
    u32 depth = 0;
    OxaDebugPrintCheckAndPushMask(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP, OXA_DEBUG_MAC_WRITES, &depth, 1);
    _OxaVaroIpSecSetEnableBit(adapter, params.Enable[0], params.Enable[1]);
    if (params.Enable[2] == 1) {
        _OxaVaroWrite(adapter, LUMO_SECURITY_CONTROL, _OxaVaroRead(adapter, LUMO_SECURITY_CONTROL) | 0x4u);
    }
    OXA_STATUS status = OXA_SUCCESS;
    u8* table = static_cast<u8*>(params.SaTable);
    // The core made the table with as many rows as slot 169 gives.
    const u32 max = OxaGetIpSecMaxSecurityAssociations(adapter);
    const u32 rows = max < 256 ? max : 256u;
    for (u32 i = 0; table != NULL && i < rows && status == OXA_SUCCESS; i++) {
        u8* row = table + static_cast<size_t>(i) * OXA_IPSEC_SA_BYTES;
        static const u8 kZero[16] = {0};
        if (memcmp(row + OXA_IPSEC_SA_KEY, kZero, sizeof(kZero)) == 0) {
            break;
        }
        status = _OxaVaroProgramSa(adapter, i, row);
    }
    OxaDebugPrintCheckAndPopMask(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP, depth);
    OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP, "IPSec initialization complete.\n");
    return status;
}

// ---- Link security ----

static void _OxaVaroPutWord(u8* record, u32 offset, u32 value) {
    memcpy(record + offset, &value, sizeof(value));
}

OXA_STATUS _OxaVaroSetupMacSecDefaults(OXA_ADAPTER_HANDLE adapter) {
    u8* record = adapter->MacSecParams.Data;
    memset(record, 0, OXA_MACSEC_PARAMS_SIZE);
    _OxaVaroPutWord(record, OXA_MACSEC_RECEIVE_MODE, 2);
    _OxaVaroPutWord(record, OXA_MACSEC_TRANSMIT_MODE, 2);
    record[OXA_MACSEC_ALWAYS_SCI] = 1;
    record[OXA_MACSEC_RECEIVE_FLAG1] = 0;
    record[OXA_MACSEC_RECEIVE_FLAG2] = 1;
    _OxaVaroPutWord(record, OXA_MACSEC_PN_THRESHOLD, 0x00FFFFFFu);
    _OxaVaroPutWord(record, OXA_MACSEC_TRANSMIT_SA_SELECT, 1);
    for (u32 i = 0; i < 16; i += 4) {
        _OxaVaroPutWord(record, OXA_MACSEC_TRANSMIT_KEY + i, OXA_VARO_LS_TEST_TX_KEY_WORD);
        _OxaVaroPutWord(record, OXA_MACSEC_RECEIVE_KEY + i, OXA_VARO_LS_TEST_RX_KEY_WORD);
    }
    _OxaVaroPutWord(record, OXA_MACSEC_TRANSMIT_PN0, 1);
    _OxaVaroPutWord(record, OXA_MACSEC_TRANSMIT_PN1, 1);
    _OxaVaroPutWord(record, OXA_MACSEC_RECEIVE_SA_NUMBER, 0);
    _OxaVaroPutWord(record, OXA_MACSEC_RECEIVE_SA_FLAG, 1);
    u8 mac[6] = {0};
    OxaReadAdapterMacAddress(adapter, mac);
    memcpy(record + OXA_MACSEC_SCI_LOW, mac, 4);
    memcpy(record + OXA_MACSEC_SCI_HIGH, mac + 4, 2);
    return OXA_SUCCESS;
}

OXA_STATUS _OxaVaroSetupMacSecOffload(OXA_ADAPTER_HANDLE adapter, u8 defaults, u8 enable) {
    if (defaults == 1) {
        _OxaVaroSetupMacSecDefaults(adapter);
    }
    const u8* record = adapter->MacSecParams.Data;
    if (enable == 0) {
        _OxaVaroWrite(adapter, LUMO_LS_TX_CONTROL, _OxaVaroRead(adapter, LUMO_LS_TX_CONTROL) & ~0x3u);
        _OxaVaroWrite(adapter, LUMO_LS_RX_CONTROL, _OxaVaroRead(adapter, LUMO_LS_RX_CONTROL) & ~0xCu);
        return OXA_SUCCESS;
    }
    if (enable != 1 || record[OXA_MACSEC_NO_PROGRAMMING] != 0) {
        return OXA_SUCCESS;
    }
    OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP,
                        "Initializing Kryseal configuration settings:\n");
    u32 depth = 0;
    OxaDebugPrintCheckAndPushMask(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP, OXA_DEBUG_MAC_WRITES, &depth, 1);
    const u32 type = OXA_VARO_TYPE(adapter);
    const BOOLEAN f0fc = adapter->VendorInfo.DeviceId == 0xF0FC;
    if (f0fc) {
        _OxaVaroWrite(adapter, LUMO_CTRL_EXT, _OxaVaroRead(adapter, LUMO_CTRL_EXT) & ~0x1000u);
    }
    // The threshold's bits 8-31 are the control's bits 8-31; the stored
    // threshold stays as it is, so that every enable programs the same one.
    u32 control = _OxaVaroWord(record + OXA_MACSEC_TRANSMIT_MODE) & 0x3u;
    if (record[OXA_MACSEC_ALWAYS_SCI] == 1) {
        control |= 0x20u;
    }
    if (type == OXA_VARO_MAC_VRB3) {
        control |= 0x80u;
    }
    control |= _OxaVaroWord(record + OXA_MACSEC_PN_THRESHOLD) & 0xFFFFFF00u;
    OxaMaskedDebugPrint(OXA_DEBUG_MAC_WRITES, "Regvalue %x\n", control);
    _OxaVaroWrite(adapter, LUMO_LS_TX_CONTROL, control);
    if (f0fc) {
        const u8 address[6] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
        _OxaVaroSetRarEntry(adapter, address, 0);
    }
    u8 mac[6] = {0};
    OxaReadAdapterMacAddress(adapter, mac);
    _OxaVaroWrite(adapter, LUMO_LS_TX_SCI_LOW, _OxaVaroWord(mac));
    _OxaVaroWrite(adapter, LUMO_LS_TX_SCI_HIGH, static_cast<u32>(mac[4]) | static_cast<u32>(mac[5]) << 8);
    u32 sa = _OxaVaroRead(adapter, LUMO_LS_TX_SA) | 0x8u;
    sa = _OxaVaroWord(record + OXA_MACSEC_TRANSMIT_SA_SELECT) == 2 ? (sa | 0x10u) : (sa & ~0x10u);
    _OxaVaroWrite(adapter, LUMO_LS_TX_SA, sa);
    _OxaVaroWrite(adapter, LUMO_LS_TX_PN0, _OxaVaroSwap32(_OxaVaroWord(record + OXA_MACSEC_TRANSMIT_PN0)));
    _OxaVaroWrite(adapter, LUMO_LS_TX_PN1, _OxaVaroSwap32(_OxaVaroWord(record + OXA_MACSEC_TRANSMIT_PN1)));
    for (u32 i = 0; i < 16; i += 4) {
        _OxaVaroWrite(adapter, LUMO_LS_TX_KEY + i, _OxaVaroWord(record + OXA_MACSEC_TRANSMIT_KEY + i));
    }
    u32 rx = _OxaVaroRead(adapter, LUMO_LS_RX_CONTROL) | 0x30u;
    if (record[OXA_MACSEC_RECEIVE_FLAG1] == 1) {
        rx |= 0x40u;
    }
    rx = (rx & ~0xCu) | (_OxaVaroWord(record + OXA_MACSEC_RECEIVE_MODE) & 0x3u) << 2;
    rx = record[OXA_MACSEC_RECEIVE_FLAG2] == 1 ? (rx | 0x80u) : (rx & ~0x80u);
    _OxaVaroWrite(adapter, LUMO_LS_RX_CONTROL, rx);
    u16 sciHigh = 0;
    memcpy(&sciHigh, record + OXA_MACSEC_SCI_HIGH, sizeof(sciHigh));
    _OxaVaroWrite(adapter, LUMO_LS_RX_SCI_LOW, _OxaVaroWord(record + OXA_MACSEC_SCI_LOW));
    _OxaVaroWrite(adapter, LUMO_LS_RX_SCI_HIGH,
                  (_OxaVaroWord(record + OXA_MACSEC_RECEIVE_PORT) & 0xFFFFu) << 16 | sciHigh);
    u32 rxSa = _OxaVaroWord(record + OXA_MACSEC_RECEIVE_SA_NUMBER) & 0x3u;
    if (_OxaVaroWord(record + OXA_MACSEC_RECEIVE_SA_FLAG) == 1) {
        rxSa += 4;
    }
    _OxaVaroWrite(adapter, LUMO_LS_RX_SA, rxSa);
    _OxaVaroWrite(adapter, LUMO_LS_RX_SA_PN, 1);
    _OxaVaroWrite(adapter, LUMO_LS_RX_B330, 0x01000000u);
    for (u32 i = 0; i < 16; i += 4) {
        _OxaVaroWrite(adapter, LUMO_LS_RX_KEY + i, _OxaVaroWord(record + OXA_MACSEC_RECEIVE_KEY + i));
    }
    OxaDebugPrintCheckAndPopMask(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP, depth);
    OxaMaskedDebugPrint(OXA_DEBUG_TRANSMIT_SETUP | OXA_DEBUG_RECEIVE_SETUP, "Kryseal initialization complete.\n");
    return OXA_SUCCESS;
}
