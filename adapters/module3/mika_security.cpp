// Module 3's IPsec security associations and MACsec (zrn and zrp): the
// adapter's association rows loaded into the controller's transmit table
// and its receive IP, SPI and key tables, and the MACsec transmit and
// receive registers. zrm and the virtual functions have neither.
#include "adapters/module3/mika_offload.h"

#include "access/src/device_i.h"
#include "access/src/hwbus_i.h"
#include "access/src/oxadebug.h"
#include "access/src/oxaos.h"

#include <cstring>

// ---- Registers ----

#define OXA_MIKA_SECTXCTRL 0x08800u
#define OXA_MIKA_SECTXMINIFG 0x08808u
#define OXA_MIKA_SECRXCTRL 0x08D00u
// Transmit table: index and command, salt, key.
#define OXA_MIKA_IPSTXIDX 0x08900u
#define OXA_MIKA_IPSTXSALT 0x08904u
#define OXA_MIKA_IPSTXKEY(n) (0x08908u + 4u * (n))
// Receive tables behind one index and command register.
#define OXA_MIKA_IPSRXIDX 0x08E00u
#define OXA_MIKA_IPSRXIPADDR(n) (0x08E04u + 4u * (n))
#define OXA_MIKA_IPSRXSPI 0x08E14u
#define OXA_MIKA_IPSRXIPIDX 0x08E18u
#define OXA_MIKA_IPSRXKEY(n) (0x08E1Cu + 4u * (n))
#define OXA_MIKA_IPSRXSALT 0x08E2Cu
#define OXA_MIKA_IPSRXMOD 0x08E30u
#define OXA_MIKA_IPSRXMOD_VALID 0x01u
#define OXA_MIKA_IPSRXMOD_PROTO 0x04u  // ESP
#define OXA_MIKA_IPSRXMOD_DECRYPT 0x08u
#define OXA_MIKA_IPSRXMOD_IPV6 0x10u
#define OXA_MIKA_IPS_WRITE 0x80000000u
#define OXA_MIKA_IPS_READ 0x40000000u
#define OXA_MIKA_IPS_INDEX_SHIFT 3u
#define OXA_MIKA_IPS_INDEX_MASK 0x00001FF8u
#define OXA_MIKA_IPS_TABLE_MASK 0x00000006u
#define OXA_MIKA_IPS_ENABLE 0x00000001u
#define OXA_MIKA_IPS_TABLE_IP 2u
#define OXA_MIKA_IPS_TABLE_SPI 4u
#define OXA_MIKA_IPS_TABLE_KEY 6u
#define OXA_MIKA_IPS_POLLS 10000u
#define OXA_MIKA_IPS_POLL_US 10u
#define OXA_MIKA_IPS_MAX_SA 1024u
#define OXA_MIKA_IPS_IP_ENTRIES 128u
// MACsec.
#define OXA_MIKA_LSECTXCTRL 0x08A04u
#define OXA_MIKA_LSECTXSCL 0x08A08u
#define OXA_MIKA_LSECTXSCH 0x08A0Cu
#define OXA_MIKA_LSECTXSA 0x08A10u
#define OXA_MIKA_LSECTXPN0 0x08A14u
#define OXA_MIKA_LSECTXKEY(n) (0x08A1Cu + 4u * (n))
#define OXA_MIKA_LSECRXCTRL 0x08F04u
#define OXA_MIKA_LSECRXSCL 0x08F08u
#define OXA_MIKA_LSECRXSCH 0x08F0Cu
#define OXA_MIKA_LSECRXSA0 0x08F10u
#define OXA_MIKA_LSECRXSA1 0x08F14u
#define OXA_MIKA_LSECRXPN0 0x08F18u
#define OXA_MIKA_LSECRXKEY(n) (0x08F20u + 4u * (n))

// The MACsec key of the offload self-tests: a known test key for frames
// that loop back inside the port, protecting nothing. Real keys come from
// the caller through the MACsec parameters.
#define OXA_MIKA_MACSEC_TEST_KEY_WORD 0x5A3C96E1u

static u32 _OxaMikaSwap(u32 value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

static u32 _OxaMikaWordAt(const u8* bytes, u32 offset) {
    u32 value = 0;
    memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

static void _OxaMikaPutWord(u8* bytes, u32 offset, u32 value) {
    memcpy(bytes + offset, &value, sizeof(value));
}

// ---- Table access ----

// Starts a command on an index register and waits for the hardware to
// take it (the command bit clears).
static void _OxaMikaIpSecCommand(OXA_ADAPTER_HANDLE adapter, u32 reg, u32 index, u32 table, u32 command,
                                 const char* incomplete) {
    const u32 value = _OxaMikaRead(adapter, reg) &
                      ~(OXA_MIKA_IPS_INDEX_MASK | OXA_MIKA_IPS_TABLE_MASK | OXA_MIKA_IPS_WRITE | OXA_MIKA_IPS_READ);
    _OxaMikaWrite(adapter, reg,
                  value | (index << OXA_MIKA_IPS_INDEX_SHIFT & OXA_MIKA_IPS_INDEX_MASK) | table | command);
    u32 polls = 0;
    while ((_OxaMikaRead(adapter, reg) & command) != 0) {
        if (++polls >= OXA_MIKA_IPS_POLLS) {
            OxaMaskedDebugPrint(OXA_DEBUG_FAILURES, "%s\n", incomplete);
            break;
        }
        OxaDelayMicroseconds(OXA_MIKA_IPS_POLL_US);
    }
    OxaDelayMicroseconds(OXA_MIKA_IPS_POLL_US);
}

static void _OxaMikaIpSecStoreTxSaTableEntry(OXA_ADAPTER_HANDLE adapter, u32 index) {
    _OxaMikaIpSecCommand(adapter, OXA_MIKA_IPSTXIDX, index, 0, OXA_MIKA_IPS_WRITE,
                         "Write Incomplete in OxaIpSecStoreTxSaTableEntry function");
}

static void _OxaMikaIpSecStoreRxSaTableEntry(OXA_ADAPTER_HANDLE adapter, u32 index, u32 table) {
    _OxaMikaIpSecCommand(adapter, OXA_MIKA_IPSRXIDX, index, table, OXA_MIKA_IPS_WRITE,
                         "Write Incomplete in OxaIpSecStoreRxSaTableEntry function");
}

static void _OxaMikaIpSecLoadRxSaTableEntry(OXA_ADAPTER_HANDLE adapter, u32 index, u32 table) {
    _OxaMikaIpSecCommand(adapter, OXA_MIKA_IPSRXIDX, index, table, OXA_MIKA_IPS_READ,
                         "Read Incomplete in OxaIpSecLoadRxSaTableEntry function");
}

// ---- Counts (slots 169, 171) ----

static u32 _OxaMikaGetIpSecMaxSaCount(OXA_ADAPTER_HANDLE adapter) {
    return _OxaMikaHasSecurityTables(adapter) ? OXA_MIKA_IPS_MAX_SA : 0u;
}

static BOOLEAN _OxaMikaIpSecKeyIsZero(const u8* row) {
    static const u8 zero[16] = {0};
    return memcmp(row + OXA_IPSEC_SA_KEY, zero, sizeof(zero)) == 0;
}

// The rows in use from the start, a row with key and salt all zero ending
// them; that row is counted as well.
static u32 _OxaMikaGetUsedSaCount(OXA_ADAPTER_HANDLE adapter) {
    const u32 maximum = _OxaMikaGetIpSecMaxSaCount(adapter);
    const u8* table = static_cast<const u8*>(adapter->IpSecParams.SaTable);
    for (u32 i = 0; i < maximum; i++) {
        const u8* row = table != NULL ? table + i * OXA_IPSEC_SA_BYTES : NULL;
        if (row == NULL || (_OxaMikaIpSecKeyIsZero(row) && _OxaMikaWordAt(row, OXA_IPSEC_SA_SALT) == 0)) {
            return i + 1;
        }
    }
    return maximum;
}

// ---- Enable bits and clearing ----

static void _OxaMikaIpSecSetEnableBit(OXA_ADAPTER_HANDLE adapter, u8 transmit, u8 receive) {
    _OxaMikaChangeBits(adapter, OXA_MIKA_IPSTXIDX, OXA_MIKA_IPS_ENABLE, transmit != 0 ? OXA_MIKA_IPS_ENABLE : 0u);
    _OxaMikaChangeBits(adapter, OXA_MIKA_IPSRXIDX, OXA_MIKA_IPS_ENABLE, receive != 0 ? OXA_MIKA_IPS_ENABLE : 0u);
}

static void _OxaMikaIpSecUpdateHwRxKeyTable(OXA_ADAPTER_HANDLE adapter, const u8* row, u32 entry, BOOLEAN clear) {
    for (u32 n = 0; n < 4; n++) {
        _OxaMikaWrite(adapter, OXA_MIKA_IPSRXKEY(n), clear ? 0u : _OxaMikaWordAt(row, OXA_IPSEC_SA_KEY + 4 * n));
    }
    _OxaMikaWrite(adapter, OXA_MIKA_IPSRXSALT, clear ? 0u : _OxaMikaWordAt(row, OXA_IPSEC_SA_SALT));
    if (clear) {
        _OxaMikaWrite(adapter, OXA_MIKA_IPSRXMOD, 0);
    } else {
        u32 mode = _OxaMikaRead(adapter, OXA_MIKA_IPSRXMOD);
        const u8 protocol = row[OXA_IPSEC_SA_MODE];
        if (row[OXA_IPSEC_SA_ADDRESS_KIND] == 1) {
            mode |= OXA_MIKA_IPSRXMOD_IPV6;
        }
        if (protocol != 0) {
            mode |= OXA_MIKA_IPSRXMOD_PROTO;
        }
        if (protocol == 2) {
            mode |= OXA_MIKA_IPSRXMOD_DECRYPT;
        }
        _OxaMikaWrite(adapter, OXA_MIKA_IPSRXMOD, mode | OXA_MIKA_IPSRXMOD_VALID);
    }
    _OxaMikaIpSecStoreRxSaTableEntry(adapter, entry, OXA_MIKA_IPS_TABLE_KEY);
}

static void _OxaMikaIpSecUpdateHwRxSpiTable(OXA_ADAPTER_HANDLE adapter, u32 spi, u32 entry) {
    _OxaMikaWrite(adapter, OXA_MIKA_IPSRXSPI, _OxaMikaSwap(spi));
    _OxaMikaIpSecStoreRxSaTableEntry(adapter, entry, OXA_MIKA_IPS_TABLE_SPI);
}

static void _OxaMikaIpSecWriteAddress(OXA_ADAPTER_HANDLE adapter, const u8* row) {
    for (u32 n = 0; n < 4; n++) {
        _OxaMikaWrite(adapter, OXA_MIKA_IPSRXIPADDR(n),
                      row != NULL ? _OxaMikaSwap(_OxaMikaWordAt(row, OXA_IPSEC_SA_ADDRESS + 4 * n)) : 0u);
    }
}

static void _OxaMikaIpSecDeleteAllSaInHw(OXA_ADAPTER_HANDLE adapter) {
    for (u32 i = 0; i < OXA_MIKA_IPS_IP_ENTRIES; i++) {
        _OxaMikaIpSecWriteAddress(adapter, NULL);
        _OxaMikaIpSecStoreRxSaTableEntry(adapter, i, OXA_MIKA_IPS_TABLE_IP);
    }
    const u32 maximum = _OxaMikaGetIpSecMaxSaCount(adapter);
    for (u32 i = 0; i < maximum; i++) {
        _OxaMikaIpSecUpdateHwRxSpiTable(adapter, 0, i);
        _OxaMikaChangeBits(adapter, OXA_MIKA_IPSRXMOD, OXA_MIKA_IPSRXMOD_VALID, 0);
        _OxaMikaIpSecUpdateHwRxKeyTable(adapter, NULL, i, TRUE);
        for (u32 n = 0; n < 4; n++) {
            _OxaMikaWrite(adapter, OXA_MIKA_IPSTXKEY(n), 0);
        }
        _OxaMikaWrite(adapter, OXA_MIKA_IPSTXSALT, 0);
        _OxaMikaIpSecStoreTxSaTableEntry(adapter, i);
    }
}

// ---- Rows into the tables ----

static void _OxaMikaIpSecUpdateTxSaTable(OXA_ADAPTER_HANDLE adapter, u32 index) {
    u8* row = static_cast<u8*>(adapter->IpSecParams.SaTable) + index * OXA_IPSEC_SA_BYTES;
    if (row[OXA_IPSEC_SA_DELETE] == 1) {
        memset(row + OXA_IPSEC_SA_KEY, 0, 16);
        _OxaMikaPutWord(row, OXA_IPSEC_SA_SALT, 0);
    }
    for (u32 n = 0; n < 4; n++) {
        _OxaMikaWrite(adapter, OXA_MIKA_IPSTXKEY(n), _OxaMikaWordAt(row, OXA_IPSEC_SA_KEY + 4 * n));
    }
    _OxaMikaWrite(adapter, OXA_MIKA_IPSTXSALT, _OxaMikaWordAt(row, OXA_IPSEC_SA_SALT));
    _OxaMikaIpSecStoreTxSaTableEntry(adapter, index);
}

// The IP entry holding the row's address; OXA_MIKA_IPS_IP_ENTRIES when none.
static u32 _OxaMikaIpSecFindIpEntry(OXA_ADAPTER_HANDLE adapter, const u8* row) {
    for (u32 i = 0; i < OXA_MIKA_IPS_IP_ENTRIES; i++) {
        _OxaMikaIpSecLoadRxSaTableEntry(adapter, i, OXA_MIKA_IPS_TABLE_IP);
        BOOLEAN equal = TRUE;
        for (u32 n = 0; n < 4 && equal; n++) {
            equal = _OxaMikaSwap(_OxaMikaRead(adapter, OXA_MIKA_IPSRXIPADDR(n))) ==
                    _OxaMikaWordAt(row, OXA_IPSEC_SA_ADDRESS + 4 * n);
        }
        if (equal) {
            return i;
        }
    }
    return OXA_MIKA_IPS_IP_ENTRIES;
}

// An SPI entry as the hardware holds it.
struct OXA_MIKA_SPI_ENTRY {
    u32 Spi;
    u32 IpIndex;
};

static OXA_MIKA_SPI_ENTRY _OxaMikaIpSecLoadSpiEntry(OXA_ADAPTER_HANDLE adapter, u32 entry) {
    _OxaMikaIpSecLoadRxSaTableEntry(adapter, entry, OXA_MIKA_IPS_TABLE_SPI);
    OXA_MIKA_SPI_ENTRY spi;
    spi.Spi = _OxaMikaSwap(_OxaMikaRead(adapter, OXA_MIKA_IPSRXSPI));
    spi.IpIndex = _OxaMikaRead(adapter, OXA_MIKA_IPSRXIPIDX);
    return spi;
}

static void _OxaMikaIpSecWriteSpiAndKey(OXA_ADAPTER_HANDLE adapter, const u8* row, u32 ipIndex, u32 entry) {
    _OxaMikaWrite(adapter, OXA_MIKA_IPSRXIPIDX, ipIndex);
    _OxaMikaIpSecUpdateHwRxSpiTable(adapter, _OxaMikaWordAt(row, OXA_IPSEC_SA_SPI), entry);
    _OxaMikaIpSecUpdateHwRxKeyTable(adapter, row, entry, FALSE);
}

// A full IP table ends the add before the SPI and key tables: taking over
// an SPI entry of IP entry 0 would rewrite another association.
static OXA_STATUS _OxaMikaIpSecAddRxSaTableEntry(OXA_ADAPTER_HANDLE adapter, u32* ipCount, const u8* row) {
    u32 ipIndex = _OxaMikaIpSecFindIpEntry(adapter, row);
    BOOLEAN newAddress = FALSE;
    if (ipIndex == OXA_MIKA_IPS_IP_ENTRIES) {
        if (*ipCount >= OXA_MIKA_IPS_IP_ENTRIES) {
            OxaMaskedDebugPrint(OXA_DEBUG_FAILURES, "Ipaddress table is full. No more IP addresses will be added.\n");
            return OXA_STATUS_NOT_ENOUGH_SPACE();
        }
        _OxaMikaIpSecWriteAddress(adapter, row);
        _OxaMikaWrite(adapter, OXA_MIKA_IPSRXIPIDX, *ipCount);
        _OxaMikaIpSecStoreRxSaTableEntry(adapter, *ipCount, OXA_MIKA_IPS_TABLE_IP);
        ipIndex = *ipCount;
        (*ipCount)++;
        newAddress = TRUE;
    }
    const u32 spi = _OxaMikaWordAt(row, OXA_IPSEC_SA_SPI);
    const u32 maximum = _OxaMikaGetIpSecMaxSaCount(adapter);
    u32 free = maximum;
    for (u32 j = 0; j < maximum; j++) {
        const OXA_MIKA_SPI_ENTRY entry = _OxaMikaIpSecLoadSpiEntry(adapter, j);
        if (entry.IpIndex == ipIndex && (entry.Spi == spi || newAddress)) {
            _OxaMikaIpSecWriteSpiAndKey(adapter, row, ipIndex, j);
            return OXA_SUCCESS;
        }
        if (entry.Spi == 0 && free == maximum) {
            free = j;
        }
    }
    if (free == maximum) {
        return OXA_STATUS_NOT_ENOUGH_SPACE();
    }
    _OxaMikaIpSecWriteSpiAndKey(adapter, row, ipIndex, free);
    return OXA_SUCCESS;
}

// The row's own SPI entry goes first; the IP entry only when no other SPI
// entry refers to it afterwards, so that deleting an association that is
// not there leaves a live one on the same address alone.
static OXA_STATUS _OxaMikaIpSecDeleteRxSaTableEntry(OXA_ADAPTER_HANDLE adapter, u32* ipCount, u8* row) {
    const u32 ipIndex = _OxaMikaIpSecFindIpEntry(adapter, row);
    if (ipIndex == OXA_MIKA_IPS_IP_ENTRIES) {
        return OXA_SUCCESS;
    }
    const u32 spi = _OxaMikaWordAt(row, OXA_IPSEC_SA_SPI);
    const u32 maximum = _OxaMikaGetIpSecMaxSaCount(adapter);
    u32 own = maximum;
    u32 others = 0;
    for (u32 j = 0; j < maximum; j++) {
        const OXA_MIKA_SPI_ENTRY entry = _OxaMikaIpSecLoadSpiEntry(adapter, j);
        if (entry.IpIndex != ipIndex || entry.Spi == 0) {
            continue;
        }
        if (entry.Spi == spi && own == maximum) {
            own = j;
        } else {
            others++;
        }
    }
    if (own == maximum) {
        return OXA_SUCCESS;
    }
    memset(row, 0, OXA_IPSEC_SA_BYTES);
    _OxaMikaIpSecUpdateHwRxSpiTable(adapter, 0, own);
    _OxaMikaIpSecUpdateHwRxKeyTable(adapter, NULL, own, TRUE);
    if (others == 0) {
        _OxaMikaIpSecWriteAddress(adapter, NULL);
        _OxaMikaIpSecStoreRxSaTableEntry(adapter, ipIndex, OXA_MIKA_IPS_TABLE_IP);
        if (*ipCount > 0) {
            (*ipCount)--;
        }
    }
    return OXA_SUCCESS;
}

// ---- IPsec on and off ----

OXA_STATUS _OxaMikaSetupIpSecOffload(OXA_ADAPTER_HANDLE adapter, u8 loadDefaults, u8 enable) {
    OXA_STATUS result = enable != 0 ? OXA_STATUS_FEATURE_UNSUPPORTED() : OXA_SUCCESS;
    if (!_OxaMikaHasSecurityTables(adapter)) {
        return result;
    }
    if (enable == 0) {
        _OxaMikaIpSecSetEnableBit(adapter, 0, 0);
        return OXA_SUCCESS;
    }
    if (enable != 1) {
        return OXA_SUCCESS;
    }
    if (loadDefaults == 1) {
        _OxaSetupIpSecDefaults(adapter);
    }
    _OxaMikaWrite(adapter, OXA_MIKA_SECTXCTRL, 4);
    _OxaMikaWrite(adapter, OXA_MIKA_SECTXMINIFG, 0x15);
    _OxaMikaWrite(adapter, OXA_MIKA_SECRXCTRL, 0);
    const _OXA_IPSEC_PARAMS& params = adapter->IpSecParams;
    if (params.NoProgramming != 0) {
        return OXA_SUCCESS;
    }
    _OxaMikaIpSecSetEnableBit(adapter, params.Enable[0], params.Enable[1]);
    if (params.Enable[2] == 1) {
        _OxaMikaIpSecDeleteAllSaInHw(adapter);
    }
    result = OXA_SUCCESS;
    u8* table = static_cast<u8*>(params.SaTable);
    u32 ipCount = 0;
    for (u32 i = 0; table != NULL && i < OXA_MIKA_IPS_MAX_SA; i++) {
        u8* row = table + i * OXA_IPSEC_SA_BYTES;
        if (_OxaMikaIpSecKeyIsZero(row)) {
            break;
        }
        const u8 operation = row[OXA_IPSEC_SA_DELETE];
        _OxaMikaIpSecUpdateTxSaTable(adapter, i);
        if (operation == 1) {
            result = _OxaMikaIpSecDeleteRxSaTableEntry(adapter, &ipCount, row);
        } else if (operation == 0) {
            result = _OxaMikaIpSecAddRxSaTableEntry(adapter, &ipCount, row);
            if (result == 1) {
                OxaMaskedDebugPrint(OXA_DEBUG_FAILURES, "Invalid parameter at index = %d\n", static_cast<int>(i));
            }
        }
    }
    return result;
}

// ---- MACsec ----

OXA_STATUS _OxaMikaSetupMacSecDefaults(OXA_ADAPTER_HANDLE adapter) {
    u8* record = adapter->MacSecParams.Data;
    memset(record, 0, OXA_MACSEC_PARAMS_SIZE);
    _OxaMikaPutWord(record, OXA_MACSEC_RECEIVE_MODE, 2);
    _OxaMikaPutWord(record, OXA_MACSEC_TRANSMIT_MODE, 2);
    record[OXA_MACSEC_ALWAYS_SCI] = 1;
    record[OXA_MACSEC_RECEIVE_FLAG1] = 0;
    record[OXA_MACSEC_RECEIVE_FLAG2] = 1;
    _OxaMikaPutWord(record, OXA_MACSEC_PN_THRESHOLD, 0x00FFFFFFu);
    _OxaMikaPutWord(record, OXA_MACSEC_TRANSMIT_SA_SELECT, 1);
    _OxaMikaPutWord(record, OXA_MACSEC_TRANSMIT_PN0, 1);
    _OxaMikaPutWord(record, OXA_MACSEC_TRANSMIT_PN1, 1);
    _OxaMikaPutWord(record, OXA_MACSEC_RECEIVE_SA_FLAG, 1);
    _OxaMikaPutWord(record, OXA_MACSEC_RECEIVE_SA_NUMBER, 0);
    for (u32 i = 0; i < 16; i += 4) {
        _OxaMikaPutWord(record, OXA_MACSEC_TRANSMIT_KEY + i, OXA_MIKA_MACSEC_TEST_KEY_WORD);
        _OxaMikaPutWord(record, OXA_MACSEC_RECEIVE_KEY + i, OXA_MIKA_MACSEC_TEST_KEY_WORD);
    }
    u8 mac[6] = {0};
    (void)OxaReadAdapterMacAddress(adapter, mac);
    OxaMaskedDebugPrint(OXA_DEBUG_INITIALIZATION, "Permanent mac %x %x %x %x %x %x\n", mac[0], mac[1], mac[2], mac[3],
                        mac[4], mac[5]);
    memcpy(record + OXA_MACSEC_SCI_LOW, mac, 4);
    memcpy(record + OXA_MACSEC_SCI_HIGH, mac + 4, 2);
    return OXA_SUCCESS;
}

// The packet-number threshold goes into transmit control bits 8-31 as it
// is stored; the stored value stays, so every enable programs the same
// threshold.
OXA_STATUS _OxaMikaSetupMacSecOffload(OXA_ADAPTER_HANDLE adapter, u8 loadDefaults, u8 enable) {
    const OXA_STATUS refused = enable != 0 ? OXA_STATUS_FEATURE_UNSUPPORTED() : OXA_SUCCESS;
    if (!_OxaMikaHasSecurityTables(adapter)) {
        return refused;
    }
    if (loadDefaults == 1) {
        (void)_OxaMikaSetupMacSecDefaults(adapter);
    }
    if (enable != 1) {
        return OXA_SUCCESS;
    }
    _OxaMikaWrite(adapter, OXA_MIKA_SECTXCTRL, 0);
    _OxaMikaWrite(adapter, OXA_MIKA_SECRXCTRL, 0);
    const u8* record = adapter->MacSecParams.Data;
    if (record[OXA_MACSEC_NO_PROGRAMMING] != 0) {
        return OXA_SUCCESS;
    }
    u32 control = _OxaMikaWordAt(record, OXA_MACSEC_TRANSMIT_MODE) & 0x3u;
    if (record[OXA_MACSEC_ALWAYS_SCI] == 1) {
        control |= 0x20u;
    }
    control |= _OxaMikaWordAt(record, OXA_MACSEC_PN_THRESHOLD) & 0xFFFFFF00u;
    _OxaMikaWrite(adapter, OXA_MIKA_LSECTXCTRL, control);
    u8 mac[6] = {0};
    (void)OxaReadAdapterMacAddress(adapter, mac);
    _OxaMikaWrite(adapter, OXA_MIKA_LSECTXSCL,
                  static_cast<u32>(mac[0]) | static_cast<u32>(mac[1]) << 8 | static_cast<u32>(mac[2]) << 16 |
                      static_cast<u32>(mac[3]) << 24);
    _OxaMikaWrite(adapter, OXA_MIKA_LSECTXSCH, static_cast<u32>(mac[4]) | static_cast<u32>(mac[5]) << 8);
    const BOOLEAN second = _OxaMikaWordAt(record, OXA_MACSEC_TRANSMIT_SA_SELECT) == 2;
    _OxaMikaChangeBits(adapter, OXA_MIKA_LSECTXSA, second ? 0u : 0x10u, second ? 0x18u : 0x8u);
    _OxaMikaWrite(adapter, OXA_MIKA_LSECTXPN0, _OxaMikaSwap(_OxaMikaWordAt(record, OXA_MACSEC_TRANSMIT_PN0)));
    for (u32 n = 0; n < 4; n++) {
        _OxaMikaWrite(adapter, OXA_MIKA_LSECTXKEY(n), _OxaMikaWordAt(record, OXA_MACSEC_TRANSMIT_KEY + 4 * n));
    }
    u32 receive = _OxaMikaRead(adapter, OXA_MIKA_LSECRXCTRL) & ~0x30u;
    if (record[OXA_MACSEC_RECEIVE_FLAG1] == 1) {
        receive |= 0x40u;
    }
    receive = (receive & ~0xCu) | (_OxaMikaWordAt(record, OXA_MACSEC_RECEIVE_MODE) & 0x3u) << 2;
    receive = record[OXA_MACSEC_RECEIVE_FLAG2] == 1 ? (receive | 0x80u) : (receive & ~0x80u);
    _OxaMikaWrite(adapter, OXA_MIKA_LSECRXCTRL, receive);
    _OxaMikaWrite(adapter, OXA_MIKA_LSECRXSCL, _OxaMikaWordAt(record, OXA_MACSEC_SCI_LOW));
    u16 sciHigh = 0;
    memcpy(&sciHigh, record + OXA_MACSEC_SCI_HIGH, sizeof(sciHigh));
    _OxaMikaWrite(adapter, OXA_MIKA_LSECRXSCH,
                  (_OxaMikaWordAt(record, OXA_MACSEC_RECEIVE_PORT) & 0xFFFFu) << 16 | sciHigh);
    u32 association = _OxaMikaWordAt(record, OXA_MACSEC_RECEIVE_SA_NUMBER) & 0x3u;
    if (_OxaMikaWordAt(record, OXA_MACSEC_RECEIVE_SA_FLAG) == 1) {
        association |= 0x4u;
    }
    _OxaMikaWrite(adapter, OXA_MIKA_LSECRXSA0, association);
    _OxaMikaWrite(adapter, OXA_MIKA_LSECRXSA1, 1);
    _OxaMikaWrite(adapter, OXA_MIKA_LSECRXPN0, 0x1000000u);
    for (u32 n = 0; n < 4; n++) {
        _OxaMikaWrite(adapter, OXA_MIKA_LSECRXKEY(n), _OxaMikaWordAt(record, OXA_MACSEC_RECEIVE_KEY + 4 * n));
    }
    return OXA_SUCCESS;
}

// ---- Operation table ----

void _OxaMikaFillSecurityFunctions(OXA_ADAPTER_HANDLE adapter) {
    if (!_OxaMikaHasSecurityTables(adapter)) {
        return;
    }
    OXA_ADAPTER_FUNCTIONS& f = adapter->Functions;
    f.GetIpSecMaxSecurityAssociations = _OxaMikaGetIpSecMaxSaCount;
    f.GetUsedIpSecSaCount = _OxaMikaGetUsedSaCount;
}
