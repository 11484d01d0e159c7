// The gigabit controller: the register file of one PCI function as the
// driver code sees it through the register window, with the behaviour the
// hardware gives some registers:
//   - EECD (0x0010): the pins of the adapter's serial EEPROM (SK, CS, DI,
//     DO from the part), the request/grant handshake, read-only straps;
//     Microwire parts take chip select active high, SPI parts active low;
//   - EERD (0x0014): write (word << 2) | 1; bit 1 reads 1 once the word is
//     in bits 31:16, a moment of virtual time later;
//   - EEWR (0x102C): write data << 16 | word << 2 | 1; bit 1 reads 1 while
//     the part is not busy writing;
//   - CTRL (0x0000, alias 0x0004): bit 26 resets the MAC and clears itself;
//     bit 2 stops bus mastering, which STATUS bit 19 follows;
//   - CTRL_EXT (0x0018): bit 13 reloads what the controller loads from the
//     NVM and clears itself;
//   - the station address (receive address 0) loaded from the EEPROM at
//     power-up, at every reset and NVM reload, by LAN port: the function
//     number, ports 0 and 1 exchanged where word 0x21 bit 12 says so; words
//     0-2 with bit 0 of the last byte inverted on port 1, or the port's own
//     section of words on the newest families;
//   - EEMNGCTL (0x1010): the configuration-done bit of the port;
//   - STATUS (0x0008): function number, bus mode, master requests pending;
//   - SWSM (0x5B50): bit 0 (SMBI) is a test-and-set semaphore: a read that
//     finds it clear sets it, so that of two agents reading it only one
//     finds it free; bit 1 (SWESMBI) the software's claim against the
//     firmware; writing 0 frees them; SW_FW_SYNC (0x5B5C): software bits
//     0-15, firmware bits 16-31. Both are one register for every function
//     of the adapter, and the firmware can hold them;
//   - EXTCNF_CTRL (0x0F00) bit 5: the MDIO flag, which the firmware can hold;
//   - a flash behind the MAC (EECD bits 15-16 both set): EERD and EEWR work
//     on the controller's shadow of the NVM; EECD bit 19 commits the shadow
//     to the backing part and clears itself when the commit is done;
//   - HICR (0x8F00) and the host-interface RAM (0x8800-0x8EFF): a small
//     management firmware takes a command when the host sets bit 1, answers
//     in the RAM, clears bit 1 and sets bit 2 (status valid);
//   - RXCW (0x0180): what the serdes receives from its partner, and STATUS
//     bit 1 (link up), both set by the test as the partner's state;
//   - MDIC (0x0020): commands to the copper PHY (gigabit_phy.h); CTRL bit
//     31 pulses the PHY's reset pin; STATUS shows the PHY's link, speed and
//     duplex while CTRL bit 6 (set link up) is set;
//   - statistics (0x4000-0x413B) and ICR: cleared when read; ICS sets
//     causes in ICR; IMS reads the mask, a write to it enables causes and
//     one to IMC masks them;
//   - PBA (0x1000): the receive share of the packet buffer in KB, the
//     transmit share (the rest) above it, read-only;
//   - LEDCTL (0x0E00): the board's LED modes after every reset;
//   - everything else (the multicast, VLAN and address tables ...)
//     plain 32-bit storage.
// The I/O window reaches the same registers through an address register
// (port offset 0) and a data register (offset 4).
// One EEPROM serves every function of an adapter; the grant hands its pins
// to one function at a time. Fault knobs make the controller withhold the
// grant, hold the semaphores for the firmware, or never finish a read.
#pragma once

#include "access/src/oxatypes.h"
#include "simhost/chips/chipbase.h"
#include "simhost/chips/eeprom.h"
#include "simhost/chips/spiflash.h"
#include "simhost/knobs.h"
#include "simhost/models/gigabit_phy.h"
#include "simhost/models/mailbox.h"
#include "simhost/models/ringengine.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace simhost {
struct RegisterValue;
namespace models {

// ---- Register offsets ----
constexpr u32 kGbCtrl = 0x0000;
constexpr u32 kGbCtrlAlias = 0x0004;
constexpr u32 kGbStatus = 0x0008;
constexpr u32 kGbEecd = 0x0010;
constexpr u32 kGbEerd = 0x0014;
constexpr u32 kGbCtrlExt = 0x0018;
constexpr u32 kGbIcr = 0x00C0;
constexpr u32 kGbLedctl = 0x0E00;
constexpr u32 kGbEemngctl = 0x1010;
constexpr u32 kGbEewr = 0x102C;
constexpr u32 kGbStatsFirst = 0x4000;
constexpr u32 kGbMta = 0x5200;
constexpr u32 kGbRa = 0x5400;
constexpr u32 kGbVfta = 0x5600;
constexpr u32 kGbSwsm = 0x5B50;
constexpr u32 kGbSwFwSync = 0x5B5C;
constexpr u32 kGbTxcw = 0x0178;
constexpr u32 kGbRxcw = 0x0180;
constexpr u32 kGbExtcnfCtrl = 0x0F00;
constexpr u32 kGbFlop = 0x103C;
constexpr u32 kGbSwsm2 = 0x5B58;
constexpr u32 kGbManc = 0x5820;
constexpr u32 kGbMancBlockPhyReset = 0x00040000;  // bit 18: the firmware blocks PHY resets
constexpr u32 kGbMancSmbus = 0x00000001;          // bit 0: the firmware uses the SMBus
constexpr u32 kGbFwsm = 0x5B54;                   // firmware-owned: bit 0 busy while it works on a request
constexpr u32 kGbHostIf = 0x8800;                 // host-interface RAM, up to 0x8EFF
constexpr u32 kGbHostIfCookie = 0x8EF0;
constexpr u32 kGbHicr = 0x8F00;
// The receive SA control of the IPsec engine: on most controllers plain
// storage but for its busy bit 31, which the ipsec_busy_stuck knob holds
// set. The zqp's receive SA table: see gigabit_ipsec.cpp.
constexpr u32 kGbIpsecRxSaIndex = 0xB400;
constexpr u32 kGbIpsecRxSaSalt = 0xB404;
constexpr u32 kGbIpsecRxSaControl = 0xB408;
constexpr u32 kGbIpsecRxSaSpi = 0xB40C;
constexpr u32 kGbIpsecRxSaKey = 0xB410;      // 4 words
constexpr u32 kGbIpsecRxSaAddress = 0xB420;  // 4 words
constexpr u32 kGbIpsecBusy = 0x80000000;
constexpr u32 kGbIpsecRxSaValid = 0x40000000;        // bit 30
constexpr u32 kGbIpsecRxSaReadRequest = 0x80000000;  // bit 31 of the index
constexpr u32 kGbIpsecRxSaCountShift = 8;
constexpr u32 kGbIpsecRxSaCountMask = 0x0001FF00;  // bits 8-16: entries in use
constexpr u32 kGbIpsecRxSaEntries = 256;
constexpr u64 kGbIpsecBusyNs = 20000;       // busy after each add, load or free
constexpr u32 kGbRegisterWindow = 0x20000;  // 128 KB
// The packet buffer (gigabit_buffer.cpp): the zqn's page register and
// window, the zqp's indirect window and size registers.
constexpr u32 kGbPacketWindow = 0x10000;
constexpr u32 kGbPacketPage = 0x3400;
constexpr u32 kGbPacketIndirect = 0x3100;
constexpr u32 kGbPacketIndirectData = 0x3110;  // 4 words
constexpr u32 kGbRxBufferSize = 0x2404;
constexpr u32 kGbTxBufferSize = 0x3404;
constexpr u32 kGbThirdBufferSize = 0x3004;
constexpr u32 kGbPacketRegionBytes = 0x10000;  // the zqp: 64 KB per region (16 address bits)
constexpr u32 kGbPacketBufferBytes = 0x40000;
constexpr u32 kGbZquRxRegionBytes = 0x28000;  // the zqu: the adapter's receive region, 160 KB
constexpr u32 kGbZquTxRegionBytes = kGbPacketBufferBytes - kGbZquRxRegionBytes;  // transmit, 96 KB
constexpr u32 kGbPortEnables = 0x5B30;
// The descriptor caches (types 60 and up): four pages of 1024 dwords per
// direction behind 0x6000 / 0x7000, the page in bits 0-1 of 0x25FC / 0x35FC.
constexpr u32 kGbRxCacheWindow = 0x6000;
constexpr u32 kGbTxCacheWindow = 0x7000;
constexpr u32 kGbRxCachePage = 0x25FC;
constexpr u32 kGbTxCachePage = 0x35FC;
constexpr u32 kGbCachePages = 4;
constexpr u32 kGbCachePageDwords = 1024;
// The extended interrupt causes of MAC types above 61 (gigabit_msix.cpp):
// EICS sets causes in EICR, EIMS enables them (and reads the mask), EIMC
// masks them, EIAC names the causes a delivered message clears, EICR reads
// the pending causes and clears them; GPIE is storage. Cause v is
// delivered through MSI-X table entry v. PBACL shows the pending bits of
// entries 0-31.
constexpr u32 kGbGpie = 0x1514;
constexpr u32 kGbEics = 0x1520;
constexpr u32 kGbEims = 0x1524;
constexpr u32 kGbEimc = 0x1528;
constexpr u32 kGbEiac = 0x152C;
constexpr u32 kGbEicr = 0x1580;
constexpr u32 kGbPbacl = 0x5B68;
// An MSI-X table entry: address low, high, data, vector control (bit 0
// masks the vector).
constexpr u32 kGbMsixEntryBytes = 16;
constexpr u32 kGbMsixVectorControl = 12;
constexpr u32 kGbMsixVectorMasked = 0x1;
// The oldest controller keeps the address, multicast and VLAN tables here.
constexpr u32 kGbLegacyRa = 0x0040;
constexpr u32 kGbLegacyMta = 0x0200;
constexpr u32 kGbLegacyVfta = 0x0600;
// Flow control and the VLAN EtherType, with the values a device reset of
// the zqn family leaves in them (the other families: only the EtherType's
// low half, the VLAN tag 0x8100).
constexpr u32 kGbFcal = 0x0028;
constexpr u32 kGbFcah = 0x002C;
constexpr u32 kGbFct = 0x0030;
constexpr u32 kGbVet = 0x0038;
constexpr u32 kGbFcalReset = 0x00C28001;
constexpr u32 kGbFcahReset = 0x00000100;
constexpr u32 kGbFctReset = 0x00008808;
constexpr u32 kGbVetReset = 0x81008100;
constexpr u32 kGbVetResetLow = 0x00008100;
constexpr u32 kGbCtrlZqnReset = 0x00000200;      // CTRL after a zqn-family reset
constexpr u32 kGbEecdFlashWriteDisabled = 0x10;  // EECD bits 5-4 = 01

// ---- Bits ----
constexpr u32 kGbCtrlMasterDisable = 0x00000004;
constexpr u32 kGbCtrlReset = 0x04000000;  // self-clearing
constexpr u32 kGbStatusFunctionShift = 2;
constexpr u32 kGbStatusMasterEnable = 0x00080000;  // master requests may be pending
constexpr u32 kGbEecdSk = 0x01;
constexpr u32 kGbEecdCs = 0x02;
constexpr u32 kGbEecdDi = 0x04;
constexpr u32 kGbEecdDo = 0x08;
constexpr u32 kGbEecdReq = 0x40;
constexpr u32 kGbEecdGnt = 0x80;
constexpr u32 kGbEecdAutoReadDone = 0x200;
constexpr u32 kGbNvmStart = 0x1;  // EERD, EEWR
constexpr u32 kGbNvmDone = 0x2;
constexpr u32 kGbCtrlExtEeReset = 0x2000;  // self-clearing
constexpr u32 kGbRahValid = 0x80000000;
// The queue pools of the zqn family: MRQC bits 0-2 = 011 classify frames
// by their receive-address entry, whose high register names the pool in
// bits 18-25.
constexpr u32 kGbMrqc = 0x5818;
constexpr u32 kGbMrqcModeMask = 0x7;
constexpr u32 kGbMrqcPools = 0x3;
constexpr u32 kGbRahPoolShift = 18;
constexpr u32 kGbRahPoolMask = 0xFF;
constexpr u32 kGbSwsmSmbi = 0x1;
constexpr u32 kGbSwsmSwesmbi = 0x2;
constexpr u32 kGbEemngctlCfgDone0 = 0x00040000;  // bit 18: the configuration cycle is done
constexpr u32 kGbLedctlReset = 0x07060302;
constexpr u32 kGbPortSwapWord = 0x21;
constexpr u16 kGbPortSwap = 0x1000;  // word 0x21 bit 12
constexpr u32 kGbStatusLinkUp = 0x2;
constexpr u32 kGbEecdFlashKind = 0x00018000;    // bits 15-16: a flash behind the MAC
constexpr u32 kGbEecdFlashUpdate = 0x00080000;  // commit: start, in progress
constexpr u32 kGbExtcnfSwFlag = 0x20;
constexpr u32 kGbHicrEnable = 0x1;  // firmware-owned
constexpr u32 kGbHicrCommand = 0x2;
constexpr u32 kGbHicrStatusValid = 0x4;
constexpr u32 kGbFlashShadowWords = 2048;
// The firmware's answer in byte 2 of the command header.
constexpr u8 kGbHostIfReplyOk = 0x01;
constexpr u8 kGbHostIfReplyBadChecksum = 0x02;
// ---- The EEPROM's size-word lock and the firmware's patch (zqj, zqk) ----
// EECD bit 8 says the part was found present and valid at load; on these
// parts it also locks word 0x12, which then only the firmware may write.
// The host asks the firmware to run a patch: it lays the patch into the
// EEPROM, points word 0xF8 at it, sets SWSM bit 2 and writes 0xC0 to HICR.
// The firmware keeps FWSM bit 0 set while it works; a patch it accepts
// (header: word count, target word, source word; its words add up to 0)
// copies the source word into the target word.
constexpr u32 kGbEecdPresent = 0x100;
constexpr u32 kGbEecdValidBank = 0x00400000;  // integrated LAN types 19-20: bank 1 valid
constexpr u32 kGbStatusLanInitDone = 0x200;
constexpr u32 kGbStatusPhyResetAsserted = 0x400;
constexpr u32 kGbStatusIntegratedBits = 0x80000600u;
constexpr u32 kGbFwsmIntegratedDefault = 0x8040;  // firmware valid, PHY resets allowed
// zqu, zqx: the flash behind the register file is present (bits 0x2700).
constexpr u32 kGbFlashPresence = 0x5BBC;
// The shared receive addresses of the integrated LAN (SHRAL/SHRAH pairs),
// which the firmware can lock against the host's writes.
constexpr u32 kGbShraFirst = 0x5438;
constexpr u32 kGbShraEnd = 0x5458;
constexpr u32 kGbSwsmFwRequest = 0x4;
constexpr u32 kGbFwsmBusy = 0x1;
constexpr u32 kGbHicrRunPatch = 0xC0;
constexpr u32 kGbSizeWord = 0x12;
constexpr u32 kGbPatchPointerWord = 0xF8;
constexpr u32 kGbPatchMs = 60;  // the firmware's time for a patch

enum class EepromKind : u32 { None = 0, Microwire = 1, Spi = 2 };

struct EepromGeometry {
    EepromKind kind = EepromKind::Microwire;
    u32 words = 64;       // a power of two
    u32 addressBits = 6;  // Microwire: word address bits; SPI: 8 or 16 byte address bits
    u32 pageBytes = 8;    // SPI write page
    u32 writeUs = 2000;   // programming time of a write (or an SPI page)
};

// The usual part for a size: Microwire 64 words on 6 address bits, 256 on
// 8; SPI up to 256 words on 8 address bits (8-byte pages), larger on 16
// (32-byte pages).
EepromGeometry DefaultGeometry(EepromKind kind, u32 words);

// DI bits of a command on the EEPROM's pins kept for its trace line (the
// opcode, address and first data word of any command fit).
constexpr u32 kGbEepromTraceBits = 64;

// What the EEPROM of an adapter is in the middle of, kept in memory every
// process of the host shares: who holds the grant, the pins, the command
// being clocked in and the part's own state.
struct GigabitEepromShared {
    i32 owner;  // the function holding the grant, -1 for none
    u8 cs;
    u8 sk;
    u8 Pad0[2];
    u32 bitCount;
    u32 Pad1;
    u8 bits[kGbEepromTraceBits];
    chips::EepromPartState part;
};
static_assert(sizeof(GigabitEepromShared) == 80 + sizeof(chips::EepromPartState),
              "gigabit EEPROM state: one layout in both builds");

// The EEPROM of one adapter, shared by its functions: the part, who holds
// its pins, and a trace of the commands that reach it.
class GigabitEeprom {
public:
    GigabitEeprom(const EepromGeometry& geometry, chips::TimeSource time);
    ~GigabitEeprom();
    GigabitEeprom(const GigabitEeprom&) = delete;
    GigabitEeprom& operator=(const GigabitEeprom&) = delete;

    // The words live in an image file of the host (16-bit little-endian),
    // or in the process only.
    bool OpenImage(const std::string& path, std::string* error = nullptr);
    void UseAnonymousImage();

    const EepromGeometry& Geometry() const { return geometry_; }
    chips::EepromArray& Array();
    u16 Word(u32 index) { return Array().ReadWord(index); }
    void SetWord(u32 index, u16 value);  // behind the controller's back (a programmer's fixture)

    // Pin levels of EECD (CS as the EECD bit: the part's polarity applies).
    void Drive(bool cs, bool sk, bool di);
    bool DataOut() const;
    bool Selected() const;

    // The grant: the first function to ask gets the pins until it lets go.
    bool Request(u32 function, bool request);
    bool Holds(u32 function) const { return owner_ == static_cast<int>(function); }

    // One line per command on the pins: "eeprom spi WREN", "eeprom spi
    // WRITE opcode=0x0A word=0x0080 words=4", "eeprom microwire EWEN", ...
    void SetTraceSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }
    void Trace(const std::string& line);
    // Told after every change of the pins whether the part is selected: a
    // command's clock and data toggles leave no lines of their own, the
    // command's line stands for them.
    void SetSelectSink(std::function<void(bool)> sink) { selectSink_ = std::move(sink); }

    // The transient state to and from the host's shared memory.
    void SaveState(GigabitEepromShared* state) const;
    void LoadState(const GigabitEepromShared& state);

private:
    void CommandEnded();
    u32 Bits(u32 first, u32 count) const;

    EepromGeometry geometry_;
    std::unique_ptr<chips::MicrowireEeprom> microwire_;
    std::unique_ptr<chips::SpiEeprom> spi_;
    int owner_ = -1;
    bool cs_ = false;
    bool sk_ = false;
    // DI on rising edges of the current command: the first bits, and how many.
    u8 bits_[kGbEepromTraceBits] = {};
    u32 bitCount_ = 0;
    std::function<void(const std::string&)> sink_;
    std::function<void(bool)> selectSink_;
};

// ---- Serial flash (gigabit_flash.cpp) ----
//
// The zqa family has no FLA: while CTRL_EXT bit 4 is set its bits 6 (clock)
// and 7 (chip select) and CTRL bits 19 (data to the part) and 18 (data from
// the part, read-only) are the pins.
//
// FLA (0x001C) hands the pins of the adapter's SPI flash to the host: bit 0
// clock, bit 1 chip select (1 = deselected), bit 2 data to the part, bit 3
// data from the part (read-only), bit 4 request, bit 5 grant (given while
// no other function holds the pins), bit 30 busy, bit 31 erase the whole
// part. Without the grant the pins do not reach the part and bit 3 reads the
// board's pull-up, so the part looks absent. Bit 31 is taken while EECD's
// flash write-enable field (bits 5-4) is 00: the controller erases the part
// and reports busy for the erase time.
//
// The flash window (BAR 1) reads the part's bytes at any time; a byte
// written there is programmed by the controller (write enable and a one-byte
// page program on the part's pins) only while EECD bits 5-4 are 10, and is
// dropped otherwise, as the hardware drops it. The I/O window reaches the
// same bytes: an address of 0x80000 + offset in its address register makes
// the data register the flash dword holding that offset, byte lanes as in
// memory.
constexpr u32 kGbFla = 0x001C;
constexpr u32 kGbFlaClock = 0x1;
constexpr u32 kGbFlaChipSelect = 0x2;
constexpr u32 kGbFlaDataOut = 0x4;  // host to part
constexpr u32 kGbFlaDataIn = 0x8;   // part to host
constexpr u32 kGbFlaRequest = 0x10;
constexpr u32 kGbFlaGrant = 0x20;
constexpr u32 kGbFlaBusy = 0x40000000;
constexpr u32 kGbFlaErase = 0x80000000;
constexpr u32 kGbEecdFlashWriteMask = 0x30;     // EECD bits 5-4
constexpr u32 kGbEecdFlashWriteEnabled = 0x20;  // 10: window writes program
constexpr u32 kGbFlashEraseMsDefault = 2000;
constexpr u32 kGbIoFlashBase = 0x80000;
constexpr u32 kGbEecdFlashHostAccess = 0x02000000;  // EECD bit 25 (a strap)

// What the flash of an adapter is in the middle of, kept in memory every
// process of the host shares: who holds FLA's grant and the part's state.
struct GigabitFlashShared {
    i32 owner;  // the function holding the grant, -1 for none
    u32 Pad0;
    chips::SpiFlashPartState part;
};
static_assert(sizeof(GigabitFlashShared) == 8 + sizeof(chips::SpiFlashPartState),
              "gigabit flash state: one layout in both builds");

// The flash of one adapter, shared by its functions: the part and who holds
// its pins. Every command the part takes is traced, as the EEPROM's are:
// "flash spi JEDEC-ID opcode=0x9F length=3", "flash spi ERASE opcode=0xC7
// address=0x000000 length=65536", "flash spi PROGRAM opcode=0x02
// address=0x000100 length=1", with " refused" when the part did not carry
// out a programming or erase command.
class GigabitFlash {
public:
    GigabitFlash(const chips::SpiFlashConfig& config, chips::TimeSource time);
    void SetTraceSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }
    void Trace(const std::string& line);
    // As GigabitEeprom's: whether the part is selected, after every change of the pins.
    void SetSelectSink(std::function<void(bool)> sink) { selectSink_ = std::move(sink); }
    void SaveState(GigabitFlashShared* state) const;
    void LoadState(const GigabitFlashShared& state);
    bool OpenImage(const std::string& path, std::string* error = nullptr);
    void UseAnonymousImage();
    chips::SpiFlash& Chip() { return chip_; }

    // The grant: the first function to ask gets the pins until it lets go.
    bool Request(u32 function, bool request);
    bool Holds(u32 function) const { return owner_ == static_cast<int>(function); }
    // The pins while the host holds them.
    void Drive(bool chipSelect, bool clock, bool dataIn) {
        chip_.Drive(chipSelect, clock, dataIn);
        if (selectSink_) {
            selectSink_(!chipSelect);
        }
    }
    bool DataOut() const { return chip_.DataOut(); }

    // The controller's own accesses: a byte read, a byte programmed through
    // the part's pins (write enable, page program of one byte), the whole
    // part erased, the sector at an offset erased with an opcode through the
    // pins (write enable, the opcode and the address: the part's own
    // command set decides whether it erases). Program and erase are refused
    // while the part is busy.
    u8 ReadByte(u32 offset) const;
    bool ProgramByte(u32 offset, u8 value);
    void EraseAll();
    void EraseSector(u8 opcode, u32 offset);

private:
    void Command(const u8* bytes, u32 count);
    void Traced(const chips::SpiFlashCommand& command);

    chips::SpiFlash chip_;
    int owner_ = -1;
    std::function<void(const std::string&)> sink_;
    std::function<void(bool)> selectSink_;
};

// The configuration of the part a host names: flash_chip (e.g. "0x1F45")
// and its size; without a chip name, the part of family 0x2020 of that
// size (0x20FC for 64 KB, 0x20FD for 128 KB).
bool GigabitFlashConfig(const std::string& chip, u32 bytes, chips::SpiFlashConfig* config);
// The controllers whose flash lines are CTRL_EXT's and CTRL's.
bool FlashLinesOnCtrlExt(u16 deviceId);

// The flash's part of a function's record (its knobs are the record's
// faults).
struct GigabitFlashState {
    u32 ioFlash;  // the I/O window's address register names a flash byte
    u32 erasing;
    u64 eraseDoneNs;    // a running erase ends at this virtual time
    u32 ioFlashOffset;  // ... this one (the data register holds its dword)
    u32 Pad0;
};
static_assert(sizeof(GigabitFlashState) == 24, "gigabit flash state: one layout in both builds");

enum class GigabitFiberPartner : u8 { Off, Negotiating, Forced, None };

// ---- Timesync (gigabit_timesync.cpp) ----
//
// The system time SYSTIML/H (0xB600/0xB604) runs on the virtual clock.
// The increment clock: every increment period (TIMINCA 0xB608 bits 24-31)
// of a 16 ns base clock it grows by the increment value (bits 0-23); the
// module's reference of count 16 at unit exponent 2 is those 16 ns, so a
// unit exponent step is a factor of 1000 of nanoseconds (exponent 0:
// femtoseconds). The nanosecond clock grows by the nanoseconds passed,
// corrected by TIMINCA as a sign-magnitude fraction (bit 31 the sign, units
// of 2^-32 ns per ns); a read of the latch 0xB6F8 takes a snapshot there.
// A read of SYSTIML takes the snapshot the SYSTIMH read returns, so a
// low-then-high pair is one value; writing either sets that half. A write
// of TIMADJH (0xB610) steps the time once by TIMADJL/H (bit 31 of the high
// word: subtract). A frame sent with the timestamp request (D3 bit 4 on
// the increment clock's controllers that use the legacy layout's request,
// advanced D2 bit 19 on the others) while TSYNCTXCTL (0xB614) bit 4 is set
// and no stamp is held captures the time into TXSTMPL/H (0xB618/0xB61C) and
// sets bit 0; a received frame of the PTP EtherType (RXCFGL 0xB634 bits
// 0-15, or EtherType filter 0 with its enable bit 31 on the controllers
// with EtherType filters) while TSYNCRXCTL (0xB620) bit 4 is set and none
// is held captures into RXSTMPL/H (0xB624/0xB628), sets bit 0 and puts the
// frame's PTP sequence identifier (bytes 44-45) into 0xB630 bits 16-31. A
// read of a stamp's high register frees it. Target time: with TSAUXC
// (0xB640) bit 0 and the pin configuration 0x003C = 0x100, SDP0 (CTRL bit
// 18) toggles when the system time reaches TRGTTIML/H (0xB644/0xB648), and
// bit 0 clears: the toggle happens once.
enum class GigabitTimesync : u8 { None, Increment, Nanosecond };
constexpr u32 kGbSystimLow = 0xB600;
constexpr u32 kGbSystimHigh = 0xB604;
constexpr u32 kGbTimInca = 0xB608;
constexpr u32 kGbTimAdjLow = 0xB60C;
constexpr u32 kGbTimAdjHigh = 0xB610;
constexpr u32 kGbTsyncTxCtl = 0xB614;
constexpr u32 kGbTxStmpLow = 0xB618;
constexpr u32 kGbTxStmpHigh = 0xB61C;
constexpr u32 kGbTsyncRxCtl = 0xB620;
constexpr u32 kGbRxStmpLow = 0xB624;
constexpr u32 kGbRxStmpHigh = 0xB628;
constexpr u32 kGbRxSatrh = 0xB630;
constexpr u32 kGbRxCfgl = 0xB634;
constexpr u32 kGbTsAuxc = 0xB640;
constexpr u32 kGbTrgtTimLow = 0xB644;
constexpr u32 kGbTrgtTimHigh = 0xB648;
constexpr u32 kGbSystimLatch = 0xB6F8;
constexpr u32 kGbEtqf0 = 0x5CB0;
constexpr u32 kGbEtqfCount = 8;
constexpr u32 kGbEtqfEnable = 0x80000000;
constexpr u32 kGbTsBaseClockNs = 16;
constexpr u32 kGbNoI2cPhy = 0xFFFFFFFFu;
constexpr u32 kGbI2ccmd = 0x1028;
constexpr u32 kGbI2cRead = 0x08000000;
constexpr u32 kGbI2cReady = 0x20000000;
constexpr u32 kGbI2cError = 0x80000000;
constexpr u32 kGbI2cUs = 100;  // time an I2C transaction takes
constexpr u32 kGbDastrel = 0x0034;
constexpr u32 kGbSctl = 0x0024;  // the SerDes control register (8-bit on the zqn family)
constexpr u32 kGbGioctl = 0x5B44;
constexpr u32 kGbCcmctl = 0x5B48;
constexpr u32 kGbScctl = 0x5B4C;
constexpr u32 kGbControl8Ready = 0x80000000;
constexpr u32 kGbMdicnfg = 0x0E04;
constexpr u32 kGbMdicnfgAddressMask = 0x03E00000;  // bits 21-25
constexpr u32 kGbMdicDestination = 0x80000000;     // types 24-25: the SGMII PHY is on MDIO
constexpr u32 kGbPcsLstat = 0x420C;
constexpr u32 kGbPcsLinkUp1000Full = 0x1D;  // link, 1000, full duplex, sync
constexpr u32 kGbCtrlExtLinkModeShift = 22;
constexpr u32 kGbCtrlExtLinkModeMask = 0x00C00000;
constexpr u32 kGbStatusZqnResetDone = 0x00100000;  // bit 20, write 1 to clear
constexpr u32 kGbDastrelRead = 0x00200000;
constexpr u32 kGbCtrlFullDuplex = 0x00000001;
constexpr u32 kGbCtrlLinkReset = 0x00000008;
constexpr u32 kGbCtrlSwdpin1 = 0x00080000;
constexpr u32 kGbCtrlSwdpio1 = 0x00800000;
constexpr u32 kGbTxcwAutoneg = 0x80000000;
constexpr u32 kGbRxcwSync = 0x40000000;
constexpr u32 kGbRxcwConfig = 0x20000000;
constexpr u32 kGbFiberPartnerWord = 0x01A0;  // full duplex, symmetric and asymmetric pause
constexpr u32 kGbFiberAutonegUs = 2000;      // time the partner takes to negotiate

// ---- The PF/VF mailbox (gigabit_mailbox.cpp) ----
//
// A PF with virtual functions has a 16-word buffer per VF n at 0x0800 +
// 64n and its control at 0x0C00 + 4n (0x1 message sent, 0x2 acknowledge,
// 0x8 PF owns the buffer), with VFICR (0x0C80: bit n a message from VF n,
// bit 16 + n its acknowledge) and VFLRE (0x0C88: bit n VF n was reset),
// both write 1 to clear. A VF has its buffer at 0x0800 and its control at
// 0x0C40: 0x1 sent, 0x2 acknowledge, 0x4 VF owns, 0x10 PF message waiting,
// 0x20 PF acknowledged, 0x40 reset in progress, 0x80 reset done; 0x10,
// 0x20 and 0x80 clear when read.
//
// Ownership (PF 0x8, VF 0x4) is granted only while the other side does
// not hold the buffer; every control write sets or clears the writer's
// bit as written. The other end is a stand-in: for a VF, a PF that
// acknowledges every message and answers VF_RESET with acknowledge | 1 and
// the VF's station address, SET_MAC_ADDR and SET_PROMISC with acknowledge
// (negative with mailbox_refuse), carrying clear-to-send from the reset on;
// for a PF, VFs that acknowledge what it sends. mailbox_peer_silent makes
// the stand-in answer nothing. A VF's CTRL bit 26 resets the function:
// 0x40 for a moment, then 0x80. The mailboxes survive the global reset.
enum class GigabitMailbox : u8 { None, Pf, Vf };
constexpr u32 kGbMbxPfMemory = 0x0800;
constexpr u32 kGbMbxPfControl = 0x0C00;
constexpr u32 kGbMbxVfControl = 0x0C40;
constexpr u32 kGbMbxVficr = 0x0C80;
constexpr u32 kGbMbxVflre = 0x0C88;
constexpr u32 kGbMbxVfs = 8;
constexpr u32 kGbMbxWords = 16;
constexpr u32 kGbVfResetUs = 20;
// The station address the PF stand-in gives its VF.
constexpr u8 kGbVfStationAddress[6] = {0x02, 0x1B, 0x21, 0x00, 0x00, 0x01};

// ---- Virtual functions of a PF (gigabit_vf.cpp) ----
//
// While the PF's SR-IOV capability enables them, VF n has a 16 KB register
// file of its own (offsets below 0x4000) and a 16 KB MSI-X table, kept
// behind the PF's record:
//   - CTRL (0x0000) bit 26 resets the function and clears itself: the PF's
//     VFLRE bit n is set, the VF's mailbox control shows 0x40 for a moment,
//     then 0x80; its queue and interrupt registers return to 0;
//   - STATUS (0x0008) shows the PF's link: full duplex, link up, speed;
//   - the queues (receive 0x2800 + 0x100q, transmit 0x3800 + 0x100q, q 0
//     and 1: +0x0C SRRCTL, +0x10 head, +0x18 tail, +0x28 queue control with
//     bit 25 the enable), the interrupt registers and the rest: storage;
//   - the statistics 0x0F10 (packets received), 0x0F14 (transmitted),
//     0x0F18 (octets received), 0x0F34 (octets transmitted) and 0x0F3C
//     (multicast received) run free: they count traffic (Count), wrap at
//     2^32 and neither clear when read nor take writes;
//   - the mailbox (VFs 0-7): the VF's buffer at 0x0800 is the PF's at 0x0800
//     + 64n and its control 0x0C40 (bits as GigabitMailbox) pairs with the
//     PF's 0x0C00 + 4n: a message or acknowledge sent by one side raises
//     the other side's indication (VF: 0x10, 0x20; PF: VFICR bits n, 16 + n),
//     and each side's owner bit is granted only while the other does not
//     hold the buffer. The PF's VF stand-in steps aside for an enabled VF.
//     With the device key pf_driver_stand_in the PF's driver is played by
//     the model: kGbPfStandInUs after a VF's message it takes it (VFICR bit
//     n cleared), acknowledges it and answers VF_RESET with ACK | 1 and the
//     station address of the PF's receive-address entry n, every other
//     request with ACK (and clear-to-send once a reset was answered); the
//     PF's mailbox_refuse makes it answer SET_MAC_ADDR and SET_PROMISC with
//     NACK, its mailbox_peer_silent makes it answer nothing.
constexpr u32 kGbVfWindow = 0x4000;
constexpr u32 kGbPfStandInUs = 50;
constexpr u32 kGbVfStatistics[] = {0x0F10, 0x0F14, 0x0F18, 0x0F34, 0x0F3C};
struct GigabitVfState {
    u32 regs[kGbVfWindow / 4];  // by offset / 4
    u8 msix[kGbVfWindow];
    MailboxState mailbox;  // both ends of the VF's mailbox (mailbox.h)
};
static_assert(sizeof(GigabitVfState) == 2 * kGbVfWindow + 40, "gigabit VF state: one layout in both builds");

// Frames the ring engine took from each transmit queue and put on each
// receive queue since the host was made (queues 0-31): counts for tests,
// no register shows them, and resets leave them.
constexpr u32 kGbQueueFrameSlots = 32;
struct GigabitQueueFrames {
    u32 transmitted[kGbQueueFrameSlots];
    u32 received[kGbQueueFrameSlots];
};

// What a function of the adapter is.
struct GigabitConfig {
    u16 deviceId = 0x105E;
    u32 function = 0;
    bool legacyLayout = false;   // the oldest controller's table offsets
    bool grantRequired = false;  // EECD pins reach the part only while granted
    bool autoReadDone = true;    // EECD bit 9 reports the load after reset
    u32 eecdStraps = 0;          // read-only EECD bits (size, kind, presence)
    u32 statusStraps = 0;        // STATUS bus bits (11-15) and link bits
    bool hasEerd = true;         // the EEPROM read and write registers exist
    u32 eerdUs = 2;              // time the read engine takes for a word
    // LEDCTL after power-on and every reset: the modes the board strapped
    // for its four LEDs (one byte each, mode in bits 3:0).
    u32 ledctlDefault = kGbLedctlReset;
    // EEMNGCTL's configuration-done bits of this function: bit 18 on every
    // port of the older families, one bit per port from bit 18 up on the
    // families that share one register block between their ports.
    u32 cfgDone = kGbEemngctlCfgDone0;
    // How the station address is laid out per LAN port: words 0-2 with
    // bit 0 of the last byte inverted on port 1, or a section of words per
    // port; and whether EEPROM word 0x21 bit 12 makes ports 0 and 1 trade
    // places.
    bool portSections = false;
    bool portSwap = false;
    // The newest families (zqu, zqx): the flash reads through BAR 0 from
    // 0x20000, behind the register file, and 0x5BBC bits 8-10 and 13
    // (mask 0x2700) say a flash is attached: bit 13 with the size code
    // log2(bytes / 64 KB) in bits 8-10.
    bool flashInRegisterBar = false;
    bool flashBehindMac = false;  // the NVM is a flash the controller shadows (EECD straps 15-16)
    u32 commitMs = 5;             // time a commit of the shadow takes
    bool hostInterface = false;   // management firmware with its host interface (HICR bit 0)
    u32 firmwareReplyMs = 2;      // time the firmware takes for a command
    bool sizeWordLock = false;    // EECD bit 8 locks EEPROM word 0x12 (only the firmware's patch writes it)
    // ---- The copper PHY behind MDIC ----
    u32 phyId = 0;       // its identifier (0: no PHY; every command ends with the error bit)
    u32 phyAddress = 1;  // the address it answers at
    // The PCI Express generations enable each queue with bit 25 of its
    // control register (queue 0 too); the older ones run queue 0 always and
    // enable the second transmit queue with bit 10 of its arbitration counter.
    bool queueEnables = false;
    // ---- The fiber partner at the other end of the optical link ----
    // Off: RXCW and the link in STATUS are what the test sets (rxcw,
    // linkUp). Negotiating: light, sync and /C/ words offering full duplex
    // and both pause bits; the link comes up a moment after negotiation
    // starts (TXCW bit 31 with CTRL bit 3 clear), or while the MAC forces
    // it (TXCW bit 31 clear, CTRL bit 6). Forced: light and sync, no /C/.
    // None: no light. Software pin 1 (CTRL bit 19, an input while bit 23
    // is clear) is the optical signal detect: high with light, or low with
    // light where the board wires it inverted.
    GigabitFiberPartner fiberPartner = GigabitFiberPartner::Off;
    // The PHY behind I2CCMD (0x1028) answers at this I2C address (bits
    // 26-24 of the command); kGbNoI2cPhy: nobody answers there. Data go
    // byte-swapped on the wire; ready (bit 29) comes a moment later, with
    // the error bit (31) when nobody answered. The zqn family's I2C engine
    // answers so even with no PHY at any address.
    u32 phyI2cAddress = kGbNoI2cPhy;
    // The Dastrel interconnect behind 0x0034: bits 20-16 name one of its 32
    // registers, bit 21 reads it into bits 15-0, else bits 15-0 are
    // written. Without it 0x0034 is plain storage.
    bool dastrel = false;
    // The PHY is reached only through the CTRL pins (MDIC is plain storage
    // and no command completes): bit 21 the clock (an output while bit 25
    // is set), bit 20 the data, bit 24 its direction (1: the host drives).
    // The PHY samples on rising edges while the host drives; a frame is 32
    // or more ones, start 01, opcode 01 write or 10 read, 5 address and 5
    // register bits; a write carries turnaround 10 and 16 data bits, a read
    // has the PHY drive the turnaround 0 and then one data bit per rising
    // edge, most significant first. Another address gets no answer (the
    // pin reads 1). CTRL_EXT bit 4 is the PHY's reset pin (bit 8 its
    // direction): driven low it holds the PHY in reset, the rising edge
    // brings it up at its defaults.
    bool phyOnPins = false;
    bool signalDetectLow = false;
    // The PF/VF mailbox (gigabit_mailbox.cpp): none, the PF's eight
    // mailboxes, or a VF's own.
    GigabitMailbox mailbox = GigabitMailbox::None;
    // The IEEE 1588 system time (gigabit_timesync.cpp): none, the
    // increment clock (zqm, zqp) or the nanosecond clock (zqu, zqx).
    GigabitTimesync timesync = GigabitTimesync::None;
    // The IPsec receive SA table of the zqp (gigabit_ipsec.cpp).
    bool ipsecRxTable = false;
    // ---- The integrated LAN (shared-code MAC types 19-23; 0: not one) ----
    // BAR 1 is the controller hub's flash window over the platform flash
    // (hubflash.h); the NVM is the valid bank of the region GFPREG names
    // (byte 0x27 & 0xC0 = 0x80), whose words 0-2 the function latches into
    // receive address 0 at power-up, global reset and NVM reload. Types 19
    // and 20 show EECD bits 8 and 9 with bit 22 naming the valid bank.
    // STATUS bit 9 (LAN init done, types 21-23) and bit 10 (PHY reset
    // asserted) are set by a global reset and by every CTRL bit-31 PHY
    // reset and cleared by writing them 0; bit 31 is writable. FWSM powers
    // up with the host's value (bit 6: PHY resets allowed, bit 15:
    // firmware valid).
    u32 integratedLan = 0;
    // ---- The zqn family (shared-code MAC types 24-27; 0: not one) ----
    // CTRL_EXT bits 22-23 (the link mode: 0 internal PHY, 1 1000BASE-KX,
    // 2 SGMII, 3 serdes) power up, and come back after every global reset,
    // as the board straps them. With sgmiiMdio the SGMII PHY answers on
    // MDIO at phyAddress: on types 24-25 MDIC reads bit 31 and the address
    // in bits 21-25 until the first command; on types 26-27 MDICNFG
    // (0x0E04) carries the address in bits 21-25 (read-only) and stores
    // bits 30-31. The 8-bit control registers SCTL (0x0024), GIOCTL,
    // CCMCTL and SCCTL (0x5B44-0x5B4C) take data | index << 8: the byte is
    // stored at the index and the register reads it back with ready (bit
    // 31). STATUS bit 20 is set by a global reset and cleared by writing
    // 1. With pcsPartner the PCS link status PCS_LSTAT (0x420C) follows
    // the SerDes partner (link, 1000, full duplex and sync, 0x1D, while it
    // is there and the link mode is not the internal PHY), and STATUS
    // shows that link while CTRL bit 6 is set; without it PCS_LSTAT is
    // plain storage that tests set.
    u32 zqnType = 0;
    // The zqu and zqx: the functions of the adapter (bit = function
    // number), shown in 0x5B30 bits 2, 8, 12, 16 after every reset.
    u32 adapterPorts = 0;  // 0: the function alone
    u32 linkMode = 0;
    bool sgmiiMdio = false;
    bool pcsPartner = false;

    // The registers the board powers up with (straps, the NVM's load):
    // each global reset puts these values back after the defaults.
    const std::vector<RegisterValue>* powerUp = nullptr;
};

// ---- The DMA engines (gigabit_dma.cpp) ----
//
// Transmit queue q: block 0x3800 + 0x100q (q < 4), 0xE000 + 0x40q above;
// receive queue q: 0x2800 + 0x100q, 0xC000 + 0x40q. In a block: ring base
// low/high +0x00/+0x04, length in bytes +0x08, SRRCTL +0x0C (receive),
// head +0x10, tail +0x18, control +0x28 (bit 25 enable), head write-back
// address low/high +0x38/+0x3C (transmit; bit 0 of the low word enables it).
//
// A write to a transmit tail, while TCTL bit 1 is set and the queue is
// enabled, makes the engine take the descriptors from the head up to the
// tail, one frame per run ending in end of packet (D2 bit 24): legacy ones
// (D2 bit 29 clear: buffer D0-D1, length D2[15:0], report status bit 27,
// VLAN bit 30 with the tag in D3[31:16]) and extended or advanced ones (D2
// bit 29 set, kind D2[23:20]: 0 and 2 context, taken without data; 1 and 3
// data, as legacy). Report status writes the done bit (D3 bit 0) back; the
// head moves past every descriptor taken and, with write-back enabled, is
// written to the write-back address. A frame whose end of packet has not
// been queued yet waits. The offload fields are applied as kGbVet's
// comment below says.
//
// A frame goes back to the port's own receive side when RCTL bits 6-7 are
// not 00 (MAC or transceiver loopback), when the PHY's control bit 14 is
// set (PHY loopback), on a port without copper PHY when the SerDes control
// register 0x0024 has bit 4 (the 0x410 of a SerDes loopback; on the zqn
// family: in a SerDes link mode, when SCTL's byte at index 4 has bit 4), or when a
// loopback plug is fitted and the link is up;
// otherwise out on the wire, where nobody answers.
//
// The receive side takes a frame while RCTL bit 1 is set (and receive
// queue 0 is enabled on the PCI Express generations) when its destination
// passes the filter: unicast promiscuous (RCTL bit 3), multicast
// promiscuous (bit 4), broadcast accept (bit 15), or a receive-address
// entry with its valid bit (0x5400 + 8i, from entry 16 0x54E0 + 8(i - 16)).
// The frame fills the buffers of the descriptors from the head while head
// != tail (buffer size from RCTL bits 16-17 and 25, or SRRCTL bits 0-6 in
// KB on the PCI Express generations), and each is written back: legacy
// (length D2[15:0], D3 bit 0 done, bit 1 end of packet, errors D3[15:8]),
// or type 1 (RFCTL 0x5008 bit 15, or SRRCTL bits 25-27 on the PCI Express
// generations: status D2 bits 0-1, errors D2[31:24], length D3[15:0], D0-D1
// the RSS fields, 0). A frame without room is dropped and counted as missed
// (0x4010). The bytes delivered are the bytes sent: no frame check
// sequence, no padding; the octet counters count them so.
//
constexpr u32 kGbIcrLinkChange = 0x4;  // STATUS bit 1 changed since last looked at

// Interrupt causes in ICR: bit 0 a report-status descriptor written back,
// bit 7 a frame received, bit 6 a frame missed; the function's interrupt is
// raised for a cause IMS enables.
// The engines are the shared ring engine's (ringengine.h) over the
// gigabit layout.
using GigabitBus = RingBus;
constexpr u32 kGbTctl = 0x0400;
constexpr u32 kGbRctl = 0x0100;
constexpr u32 kGbRfctl = 0x5008;
// The offloads of the DMA path (gigabit_dma.cpp):
//   - transmit, after a context descriptor: an extended data descriptor
//     (kind 1) with D3 bit 8 gets the IPv4 header checksum at the extended
//     context's (kind 0) D0 (start bits 0-7, field 8-15, end 16-31), with
//     bit 9 the layer-4 checksum at its D1 (start 0-7, field 8-15, end
//     16-31, 0 the end of the frame; UDP unless D2 bit 24 says TCP); an
//     advanced data descriptor (kind 3) at the advanced context's (kind 2)
//     header lengths (D0 bits 9-15 MAC, 0-8 IP) and kinds (D2 bit 10 IPv4,
//     11 TCP, 12 SCTP: the CRC32c; neither: UDP). Segmentation: extended
//     data D2 bit 26, advanced D2 bit 31, with the context's header length
//     (extended D3 bits 8-15; advanced the MAC, IP and D3 bits 8-15 layer-4
//     lengths) and maximum segment size (D3 bits 16-31). A legacy
//     descriptor with D2 bit 30 gets the VLAN tag of D3 bits 16-31 with the
//     VLAN EtherType of VET bits 0-15 (ringengine.h has the frame rules).
//   - receive: RXCSUM bit 8, the IPv4 header checksum (IPCS, IPE); bit 11
//     on the zqu and zqx in the advanced write-back, the SCTP CRC32c; CTRL
//     bit 30 strips a tag of VET's type; VLAN filtering by RCTL bit 18 and
//     the table.
constexpr u32 kGbVetPowerOn = 0x8100;  // the IEEE 802.1Q tag type
constexpr u32 kGbRxcsum = 0x5000;
constexpr u32 kGbRxcsumIpv4 = 0x100;
constexpr u32 kGbRxcsumSctp = 0x800;
constexpr u32 kGbCtrlVlanStrip = 0x40000000;

// Knobs a test turns to reach the error paths: the rows of knobs.h, a
// 32-bit word each.
struct alignas(8) GigabitFaults {
#define SIMHOST_KNOB_WORD(member, key, kind, value, meaning) u32 member;
    SIMHOST_GIGABIT_KNOBS(SIMHOST_KNOB_WORD)
#undef SIMHOST_KNOB_WORD
};

// A request of the read engine (EERD). Each program on the host is an
// agent of its own: as two drivers on two ports each have their port's
// EERD, two programs on one port each get the word they asked for (a start
// written by one does not answer the other's poll). A new agent takes the
// slot of the oldest request when all are in use.
constexpr u32 kGbEerdAgents = 8;
struct GigabitEerdRequest {
    u32 agent;   // 0: free
    u32 busy;    // the word is being read
    u64 doneNs;  // ... until this virtual time
    u32 word;
    u32 value;  // EERD as this agent reads it
};
static_assert(sizeof(GigabitEerdRequest) == 24, "gigabit read engine request: one layout in both builds");

// One entry of the zqp's receive SA table: what 0xB404-0xB42C stage.
struct GigabitRxSa {
    u32 salt;
    u32 control;  // bits 0-7 and 30 of the receive SA control
    u32 spi;
    u32 key[4];
    u32 address[4];
    u32 Pad;
};
static_assert(sizeof(GigabitRxSa) == 48, "gigabit receive SA: one layout in both builds");

// The live state of one function: fixed-width fields only, so that it can
// sit in memory every process of a host shares.
struct GigabitState {
    u32 regs[kGbRegisterWindow / 4];  // the register file, by offset / 4
    u32 eecd;                         // what the host last wrote to EECD
    u32 Pad1;
    u64 fiberAnStartNs;  // the fiber partner's negotiation (re)started at this virtual time
    u32 Pad3;
    u32 resets;                    // counts for tests: global resets since power-on
    u32 reloads;                   // NVM reloads
    u32 eecdReadsWhileRequesting;  // EECD reads with REQ set
    u32 ioAddress;                 // the I/O window's address register
    u32 Pad0;
    GigabitFaults faults;
    // The flash behind the MAC: the shadow, a running commit.
    u16 shadow[kGbFlashShadowWords];
    u32 commitBusy;
    u32 commits;  // completed commits
    u64 commitDoneNs;
    // The firmware: a command it is working on.
    u32 hostIfBusy;
    u32 hostIfCommands;  // commands answered
    u64 hostIfDoneNs;
    u32 flashHandshake;  // HICR writes of 0x40 then 0x80 before a commit: 1 after 0x40, 2 after 0x80
    // The serdes partner: RXCW as received, link up in STATUS.
    u32 rxcw;
    u32 linkUp;
    u32 shownLink;  // the link STATUS bit 1 showed when last looked at (ICR bit 2 on a change)
    u32 Pad7;
    u32 patchRequest;  // the host raised SWSM bit 2 since the firmware's last patch (see kGbFwsm)
    // The serial flash: FLA's erase and the flash knobs.

    GigabitFlashState flash;
    // The firmware's patch run (see kGbFwsm).
    u32 patchBusy;
    u32 patches;  // patch requests the firmware finished (applied or rejected)
    u64 patchDoneNs;
    // ---- The copper PHY and a running MDIC command ----
    GigabitPhyState phy;
    // ---- The read engine's requests, one per agent (see kGbEerdAgents) ----
    GigabitEerdRequest eerd[kGbEerdAgents];
    // ---- The I2C command register's running command, the Dastrel registers ----
    u64 i2cDoneNs;
    u32 i2cBusy;
    u32 i2cCommands;  // counts for tests: I2C commands completed
    u16 dastrel[32];
    // ---- MDIO on the CTRL pins (see phyOnPins) ----
    u32 mdioPhase;  // 0 preamble, 1 header, 2 write data, 3 read data
    u32 mdioOnes;   // preamble ones seen
    u32 mdioBits;   // bits of the phase so far
    u32 mdioCount;
    u32 mdioOut;     // the PHY's level on the data pin
    u32 mdioHeader;  // start, opcode, address, register
    u32 mdioValue;   // a read's register value
    u32 nvmBank;     // integrated LAN: the valid NVM bank as last latched (2: none)
    // ---- The PF/VF mailbox (see GigabitMailbox) ----
    u32 mbxOwn;          // PF: bit n, the PF holds buffer n; VF: bit 0, the VF holds its buffer
    u32 mbxPeerOwns;     // ... the stand-in at the other end holds it
    u32 mbxPending;      // VF: bits 0x10, 0x20, 0x80 of 0x0C40 not read yet
    u32 mbxClearToSend;  // VF: the PF stand-in's replies carry clear-to-send
    u64 vfResetDoneNs;   // VF: the function reset is in progress until then
    u32 vfResetting;
    u32 Pad6;
    // ---- The system time (see GigabitTimesync) ----
    u64 tsLastNs;     // the virtual time the system time was brought up to
    u64 tsTime;       // the system time then
    u64 tsResidueNs;  // the increment clock: time since its last increment
    u64 tsSnapshot;   // what the SYSTIMH read returns
    // ---- The zqn family's 8-bit control registers: SCTL, GIOCTL, CCMCTL, SCCTL ----
    u8 control8[4][256];
    // ---- The receive SA table (see ipsecRxTable) ----
    u64 saBusyUntilNs;  // the control's busy bit reads set until then
    u32 saCount;        // entries in use: 0 to saCount - 1
    u32 saLoaded;       // 1 + the entry a read request loaded (0: none)
    GigabitRxSa sa[kGbIpsecRxSaEntries];
    // ---- The packet buffer (see gigabit_buffer.cpp) ----
    u8 packetBuffer[kGbPacketBufferBytes];
    u32 descriptorCache[2][kGbCachePages][kGbCachePageDwords];  // receive, transmit
    u32 fifoFaultArmed;  // the FIFO fault knob's dword was written since its last read
    u32 Pad9;
    // ---- The per-frame faults of the ring engine, kept like the knobs ----
    RingFrameFaults frameFaults;
    // ---- Frames each queue carried (see GigabitQueueFrames) ----
    GigabitQueueFrames queueFrames;
    // ---- The scripted peer at the far end of the port's cable ----
    RingPeerState peer;
};
// The record sits in the host's shared memory: one layout for 32-bit and
// 64-bit processes (every u64 falls on an 8-byte boundary in both).
// Every u64 on an 8-byte boundary and the knobs a whole number of u64s.
static_assert(sizeof(GigabitFaults) % 8 == 0, "gigabit fault knobs: one layout in both builds");
static_assert(offsetof(GigabitState, fiberAnStartNs) == kGbRegisterWindow + 8, "gigabit state: read engine");
static_assert(offsetof(GigabitState, faults) == kGbRegisterWindow + 40, "gigabit state: fault knobs");
static_assert(offsetof(GigabitState, commitDoneNs) % 8 == 0, "gigabit state: commit");
static_assert(offsetof(GigabitState, hostIfDoneNs) % 8 == 0, "gigabit state: firmware");
static_assert(offsetof(GigabitState, flash) % 8 == 0, "gigabit state: flash");
static_assert(offsetof(GigabitState, patchDoneNs) % 8 == 0, "gigabit state: patch");
static_assert(offsetof(GigabitState, phy) % 8 == 0, "gigabit state: PHY");
static_assert(offsetof(GigabitState, eerd) % 8 == 0, "gigabit state: read engine requests");
static_assert(offsetof(GigabitState, i2cDoneNs) % 8 == 0, "gigabit state: I2C command");
static_assert(offsetof(GigabitState, vfResetDoneNs) % 8 == 0, "gigabit state: VF reset");
static_assert(offsetof(GigabitState, tsLastNs) % 8 == 0, "gigabit state: system time");
static_assert(offsetof(GigabitState, saBusyUntilNs) % 8 == 0, "gigabit state: receive SA table");
static_assert(offsetof(GigabitState, frameFaults) % 8 == 0, "gigabit state: frame faults");
static_assert(sizeof(GigabitState) % 8 == 0, "gigabit state: one layout in both builds");

// What the functions of one adapter share, kept in the lead function's
// record (the first function naming the adapter's EEPROM image, or the
// flash image for the flash's part): the semaphores that exclude agents
// from the NVM and the PHYs (SWSM bits 0 and 1, SW_FW_SYNC's software
// half), and what the EEPROM and the flash are in the middle of, so that
// every process of the host drives one part.
struct GigabitAdapterState {
    u32 eepromValid;  // eeprom below was set up from a part at power-up
    u32 flashValid;   // ... flash below
    u32 swsm;
    u32 swFwSync;
    GigabitEepromShared eeprom;
    GigabitFlashShared flash;
};
static_assert(sizeof(GigabitAdapterState) == 16 + sizeof(GigabitEepromShared) + sizeof(GigabitFlashShared),
              "gigabit adapter state: one layout in both builds");

// One function of the controller.
class GigabitController {
public:
    // state: the function's record, or nullptr for one of the controller's
    // own. powerOn: start from power-on (else take the record as it is).
    GigabitController(const GigabitConfig& config, GigabitEeprom* eeprom, chips::TimeSource time,
                      GigabitState* state = nullptr, bool powerOn = true);

    // The register window.
    u32 Read32(u32 offset);
    void Write32(u32 offset, u32 value);
    // The I/O window: the address register at port offset 0, the data
    // register (the register it names) at 4; other ports read all ones.
    u32 IoRead32(u32 port);
    void IoWrite32(u32 port, u32 value);
    // The register as stored, without side effects.
    u32 Peek(u32 offset) const;

    // Power-on: every register to its default, the NVM-loaded ones from the EEPROM.
    void PowerOn();
    GigabitFaults& Faults() { return state_->faults; }
    const GigabitConfig& Config() const { return config_; }
    GigabitState& State() { return *state_; }
    // Traffic the statistics registers count until they are read.
    void Count(u32 offset, u32 events);
    // The adapter's serial flash (FLA and the flash window); none: FLA is
    // plain storage and the window reads all ones.
    void AttachFlash(GigabitFlash* flash) { flash_ = flash; }
    // The zqu and zqx: the adapter's packet buffer and descriptor caches
    // (its lead function's).
    void AttachAdapterLead(GigabitState* lead) { lead_ = lead; }
    // The agent (program) whose accesses follow; 0 for one in-process agent.
    void SetAgent(u32 agent) { agent_ = agent == 0 ? 1 : agent; }
    // The adapter's shared semaphore registers (SWSM, SW_FW_SYNC); without
    // them the function keeps its own.
    void AttachSemaphores(u32* swsm, u32* swFwSync) {
        swsm_ = swsm;
        swFwSync_ = swFwSync;
    }
    u32 FlashWindowRead(u32 offset, u32 width);
    void FlashWindowWrite(u32 offset, u32 width, u32 value);
    // Where the integrated LAN's PHY commands are traced: "mdic phy=A
    // reg=R read|write 0xVVVV" (the page is the PHY's last page select).
    void SetTraceSink(std::function<void(const std::string&)> sink) { trace_ = std::move(sink); }
    // The integrated LAN's platform flash image and the hub's GFPREG.
    void AttachPlatformFlash(const u8* bytes, u32 size, u32 gfpreg) {
        platformFlash_ = bytes;
        platformFlashBytes_ = size;
        gfpreg_ = gfpreg;
    }
    // MAC types above 61: the extended causes that fire (newly enabled and
    // pending, or raised while enabled) go to the function's MSI-X logic.
    // Unset: they stay pending in EICR.
    void AttachVectorSink(std::function<void(u32)> sink) { vectorSink_ = std::move(sink); }
    bool HasExtendedCauses() const { return config_.zqnType >= 25; }
    // Host memory as the function masters it; none: the DMA engines stay idle.
    void AttachBus(const GigabitBus* bus) { bus_ = bus; }
    // The PHY of the port at the other end of a cable (its function's
    // record), or nullptr: the PHY's built-in partner.
    void AttachCable(GigabitPhyState* far) { cablePhy_ = far; }
    // The port's link: its PHY's, or the link of a port without one.
    bool PortLinkUp();
    // A frame from outside the port (a cable, a test) enters its receive
    // path. True: it was delivered to a receive queue.
    bool ReceiveFrame(const std::vector<u8>& frame);
    // The port's connector changed (the cable, a loopback plug, the knobs
    // of the PHY's partner, as the record's faults now say): the PHY takes
    // its new partner from the knobs and, when it changed, negotiates
    // again; the MAC notes the link it shows now (ICR bit 2 on a change).
    void ConnectorChanged();
    // Test hooks of the mailbox's other end: a message from the peer in
    // buffer `vf` (a VF: its own) with its indication raised; a VF reset
    // event (PF: VFLRE bit `vf`; VF: reset done).
    void PlacePeerMessage(u32 vf, const std::vector<u32>& words);
    void RaiseVfReset(u32 vf);
    // The PF's virtual functions: their records and how many are enabled
    // (mailboxes 0 to enabled - 1 then pair with them).
    void AttachVirtualFunctions(GigabitVfState* vfs, u32 enabled) {
        vfs_ = vfs;
        vfsEnabled_ = vfs != nullptr ? enabled : 0;
    }

private:
    u32& Reg(u32 offset) { return state_->regs[(offset % kGbRegisterWindow) / 4]; }
    u32 Reg(u32 offset) const { return state_->regs[(offset % kGbRegisterWindow) / 4]; }
    u32& Swsm() { return swsm_ != nullptr ? *swsm_ : Reg(kGbSwsm); }
    u32& SwFwSync() { return swFwSync_ != nullptr ? *swFwSync_ : Reg(kGbSwFwSync); }
    void Reset();
    void LoadFromNvm();
    u32 ReadEecd();
    void WriteEecd(u32 value);
    void RunFirmware();
    void FinishCommit();
    // The firmware's size-word patch (gigabit_patch.cpp).
    bool SizeWordLocked();
    void StartPatch();
    void RunPatch();

    u32 ReadFla();
    void WriteFla(u32 value);
    // The zqa's flash lines on CTRL_EXT (clock, chip select, interface on)
    // and CTRL (data to and from the part): CTRL as read, with the part's bit.
    void DriveFlashFromCtrlExt();
    u32 FlashDataInOnCtrl(u32 ctrl);
    // MDIC and the PHY (gigabit_phy.cpp).
    GigabitPhy Phy();
    u32 ReadMdic();
    void WriteMdic(u32 value);
    u32 PhyLinkStatus();
    // STATUS as it reads now, without side effects.
    u32 StatusValue();
    // Sets ICR bit 2 when the link STATUS shows is not the one it showed
    // last, whatever changed it; the writes and reads that can see a
    // change call it.
    void NoteLinkChange();
    void WriteRegister(u32 offset, u32 value);
    u32 ReadRegister(u32 offset);
    void SignalOnNewCause(u32 before);
    u16 PhyRegisterFault(u16 data);
    // The bits a write keeps in a register of the register-test tables.
    u32 WritableBits(u32 offset) const;
    void DriveMdioPins(u32 before, u32 ctrl);
    void DrivePhyResetPin(u32 before, u32 ctrlExt);
    u32 ReadI2c();
    void WriteI2c(u32 value);
    // The fiber partner (gigabit.cpp): light, the link it makes, RXCW.
    bool FiberLight() const;
    bool FiberLink();
    u32 FiberRxcw() const;
    u64 Now() const { return time_ ? time_() : 0; }
    // The mailbox (gigabit_mailbox.cpp): true when the offset is one of its registers.
    bool MailboxRead(u32 offset, u32* value);
    bool MailboxWrite(u32 offset, u32 value);
    void MailboxFunctionReset();
    void PfStandInAnswers();
    // The DMA engines (gigabit_dma.cpp).
    bool IsTransmitTail(u32 offset, u32* queue) const;
    void RunTransmit(u32 queue);
    bool LoopsBack();
    bool VlanFiltered(const std::vector<u8>& frame);
    bool TransmitOffloads(const RingSent& sent, RingTxOffload* offload);
    RingRxChecks ReceiveChecks();
    int EtherTypeFilter(const std::vector<u8>& frame) const;
    // The system time (gigabit_timesync.cpp): brought up to now; the
    // registers with a behaviour; the stamps of a frame sent or taken.
    void TimesyncAdvance();
    bool TimesyncRead(u32 offset, u32* value);
    bool TimesyncWrite(u32 offset, u32 value);
    // The receive SA table (gigabit_ipsec.cpp): true when the offset is one of its registers.
    bool IpsecRead(u32 offset, u32* value) const;
    bool IpsecWrite(u32 offset, u32 value);
    void IpsecReset();
    // The packet buffer (gigabit_buffer.cpp): true when the offset is one of its registers.
    // The extended causes (gigabit_msix.cpp): true when the offset is one of their registers.
    bool ExtendedCauseRead(u32 offset, u32* value);
    bool ExtendedCauseWrite(u32 offset, u32 value);
    bool PacketBufferRead(u32 offset, u32* value) const;
    bool PacketBufferWrite(u32 offset, u32 value);
    // The packet-buffer byte a register-space offset shows (the mapped
    // buffer, the zqn's page window); false for any other offset.
    bool PacketBufferByte(u32 offset, u32* at) const;
    // The FIFO fault knob on a read of the buffer's byte `at`, and its
    // arming by a write.
    u32 FifoFault(u32 at, u32 value);
    void FifoWritten(u32 at);
    void PacketBufferReset();
    u32* CacheDword(u32 offset) const;  // the descriptor-cache dword a window offset shows, or null
    void StampTransmit(u32 d2, u32 d3);
    void StampReceive(const std::vector<u8>& frame);
    void Cause(u32 bits);
    void BusTrace(const std::string& line);

    GigabitConfig config_;
    GigabitEeprom* eeprom_;
    chips::TimeSource time_;
    std::unique_ptr<GigabitState> own_;
    GigabitState* state_;
    GigabitFlash* flash_ = nullptr;
    u32* swsm_ = nullptr;
    GigabitState* lead_ = nullptr;
    u32* swFwSync_ = nullptr;
    u32 agent_ = 1;
    const GigabitBus* bus_ = nullptr;
    GigabitPhyState* cablePhy_ = nullptr;
    std::function<void(const std::string&)> trace_;
    std::function<void(u32)> vectorSink_;
    const u8* platformFlash_ = nullptr;
    u32 platformFlashBytes_ = 0;
    u32 gfpreg_ = 0;
    GigabitEerdRequest& EerdRequest(bool start);
    void LoadFromPlatformFlash();
    // The zqn family: the 8-bit control registers, the SerDes loopback and
    // the PCS link status.
    int Control8Index(u32 offset) const;
    void WriteControl8(u32 offset, u32 value);
    bool SerdesLoopback() const;
    u32 PcsLinkStatus() const;
    GigabitVfState* vfs_ = nullptr;
    u32 vfsEnabled_ = 0;
    GigabitVfState* PairedVf(u32 vf) { return vf < vfsEnabled_ && vf < kGbMbxVfs ? &vfs_[vf] : nullptr; }
    friend class GigabitVirtualFunction;
    friend class GigabitRingPort;
};

// VF n of a PF, for one access: its record and the PF it belongs to.
class GigabitVirtualFunction : public MailboxHost {
public:
    GigabitVirtualFunction(GigabitController& pf, GigabitVfState& state, u32 vf, bool pfStandIn);
    // The PF's side of the VF's mailbox (0x0C00 + 4n).
    u32 PfControlRead() { return Engine().PfControlRead(); }
    void PfControlWrite(u32 value) { Engine().PfControlWrite(value); }
    // VF enable (or a larger NumVFs) brings the VF up at its defaults.
    void PowerOn();
    u32 Read32(u32 offset);
    void Write32(u32 offset, u32 value);
    u32 Peek(u32 offset) const;
    u32 MsixRead(u32 offset, u32 width) const;
    void MsixWrite(u32 offset, u32 width, u32 value);
    // Traffic a free-running statistics register counts (modulo 2^32).
    bool Count(u32 offset, u32 events);

private:
    bool HasMailbox() const { return vf_ < kGbMbxVfs; }
    void FunctionReset();
    Mailbox Engine() { return Mailbox(state_.mailbox, *this, rules_); }
    // The mailbox engine's view of the PF (MailboxHost).
    u64 Now() const override { return pf_.Now(); }
    u32& Word(u32 index) override;
    void RaiseRequest() override;
    void RaiseAck() override;
    void DropRequest() override;
    void RaiseResetEvent() override;
    void StationAddress(u32* low, u32* high) override;

    GigabitController& pf_;
    GigabitVfState& state_;
    u32 vf_;
    MailboxRules rules_;
};

// The controllers whose EEPROM word 0x12 the firmware locks (zqj, zqk).
bool IsSizeWordLockFamily(u16 deviceId);

// Family defaults for a device identifier: grant, EECD straps, layout.

GigabitConfig DefaultConfig(u16 deviceId, u32 function, const EepromGeometry& geometry);
// The shared-code MAC type (19-23) of an integrated-LAN function, else 0.
u32 IntegratedLanType(u16 deviceId);
// 0x5BBC on the families with the flash behind the register file: bit 13
// and the size code of a flash of that many bytes.
u32 FlashPresence(u32 bytes);
// The physical functions with a 16 KB MSI-X window of their own: the zqm,
// the zqv and the zqn family.
bool HasMsixWindow(u16 deviceId);

}  // namespace models
}  // namespace simhost
