// The third 10-gigabit MAC generation (zrp): its table filler and its own
// operations. Its NVM is a flash the hardware shows through the word
// registers: written words sit in the hardware's copy until a flash update
// commits them. Its resource semaphore has a hardware bit for the NVM and a
// register semaphore of its own, and its reset chooses between a full and a
// link reset.
#include "shared/mika/mika_zrp.h"

#include "shared/mika/mika_api.h"
#include "shared/mika/mika_common.h"
#include "shared/mika/mika_mbx.h"
#include "shared/mika/mika_osdep.h"
#include "shared/mika/mika_phy.h"

#define MIKA_EEC_FLUP 0x00800000u     // flash update request
#define MIKA_EEC_SEC1VAL 0x02000000u  // a second update is due (revision 0)
#define MIKA_EEC_FLUDONE 0x04000000u  // flash update done
#define MIKA_GSSR_NVM_HW 0x0010u      // the hardware holds the NVM
#define MIKA_GSSR_REGSMP 0x80000000u  // register semaphore, read-to-set
#define MIKA_RXPBSIZE0 0x03C00u

// The third generation's ports are copper.
u32 mika_get_media_type_zrp(mika_hw*) {
    MIKA_DEBUG_FUNC();
    return mika_media_type_copper;
}

u32 mika_get_supported_physical_layer_zrp(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    return mika_get_copper_physical_layer(hw);
}

s32 mika_setup_mac_link_zrp(mika_hw* hw, u32 speed, bool autoneg, bool wait) {
    MIKA_DEBUG_FUNC();
    return mika_setup_phy_link_speed(hw, speed, autoneg, wait);
}

s32 mika_get_link_capabilities_zrp(mika_hw* hw, u32* speed, bool* autoneg) {
    MIKA_DEBUG_FUNC();
    if (hw->mac.restricted_device) {
        *speed = MIKA_LINK_SPEED_1GB_FULL;
        *autoneg = false;
        return 0;
    }
    (void)mika_get_copper_link_capabilities_generic(hw, speed, autoneg);
    return 0;
}

// ---- Semaphores ----

s32 mika_get_swfw_sync_semaphore(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (!hw->mac.swsm_bypass) {
        bool granted = false;
        for (u32 i = 0; i < 2000; i++) {
            if (!(mika_read_reg(hw, MIKA_SWSM) & MIKA_SWSM_SMBI)) {
                granted = true;
                break;
            }
            mika_usec_delay(50);
        }
        if (!granted) {
            MIKA_DEBUG_OUT("%s: Software semaphore SMBI between device drivers not granted.\n");
            return MIKA_ERR_EEPROM;
        }
    }
    for (u32 i = 0; i < 2000; i++) {
        // A read that finds the bit clear has taken it.
        if (!(mika_read_reg(hw, MIKA_GSSR) & MIKA_GSSR_REGSMP)) {
            return 0;
        }
        mika_usec_delay(50);
    }
    MIKA_DEBUG_OUT("%s: REGSMP Software NVM semaphore not granted.\n");
    // Only the inter-driver bit was taken: the register semaphore belongs
    // to whoever holds it.
    if (!hw->mac.swsm_bypass) {
        mika_write_reg(hw, MIKA_SWSM, mika_read_reg(hw, MIKA_SWSM) & ~MIKA_SWSM_SMBI);
        mika_write_flush(hw);
    }
    return MIKA_ERR_EEPROM;
}

void mika_release_swfw_sync_semaphore(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    if (!hw->mac.swsm_bypass) {
        mika_write_reg(hw, MIKA_SWSM, mika_read_reg(hw, MIKA_SWSM) & ~MIKA_SWSM_SMBI);
    }
    mika_write_reg(hw, MIKA_GSSR, mika_read_reg(hw, MIKA_GSSR) & ~MIKA_GSSR_REGSMP);
    mika_write_flush(hw);
}

s32 mika_acquire_swfw_sync_zrp(mika_hw* hw, u16 mask) {
    MIKA_DEBUG_FUNC();
    const u32 swmask = mask;
    const u32 fwmask = static_cast<u32>(mask) << 5;
    const u32 hwmask = mask == MIKA_GSSR_EEP_SM ? MIKA_GSSR_NVM_HW : 0u;
    u32 gssr = 0;
    for (u32 attempt = 0; attempt < 200; attempt++) {
        if (mika_get_swfw_sync_semaphore(hw) != 0) {
            return MIKA_ERR_SWFW_SYNC;
        }
        gssr = mika_read_reg(hw, MIKA_GSSR);
        if (!(gssr & (swmask | fwmask | hwmask))) {
            mika_write_reg(hw, MIKA_GSSR, gssr | swmask);
            mika_release_swfw_sync_semaphore(hw);
            mika_msec_delay(5);
            return 0;
        }
        mika_release_swfw_sync_semaphore(hw);
        mika_msec_delay(5);
    }
    // Firmware or the hardware kept the resource all this time: taken to
    // have failed, so the resource is taken from it. Another driver's
    // software bit is never taken over.
    if (!(gssr & (fwmask | hwmask))) {
        MIKA_DEBUG_OUT("%s: Driver can't access resource, SW_FW_SYNC timeout.\n");
        return MIKA_ERR_SWFW_SYNC;
    }
    if (mika_get_swfw_sync_semaphore(hw) != 0) {
        return MIKA_ERR_SWFW_SYNC;
    }
    gssr = mika_read_reg(hw, MIKA_GSSR);
    mika_write_reg(hw, MIKA_GSSR, gssr | swmask);
    mika_release_swfw_sync_semaphore(hw);
    mika_msec_delay(5);
    MIKA_DEBUG_OUT("%s: Resource 0x%X taken from firmware or hardware that did not let go\n",
                   static_cast<unsigned>(mask));
    return 0;
}

void mika_release_swfw_sync_zrp(mika_hw* hw, u16 mask) {
    MIKA_DEBUG_FUNC();
    // 0x10160 is only rewritten under the register semaphore: without it
    // the write could undo another holder's change. The resource bit then
    // stays set.
    if (mika_get_swfw_sync_semaphore(hw) == 0) {
        mika_write_reg(hw, MIKA_GSSR, mika_read_reg(hw, MIKA_GSSR) & ~static_cast<u32>(mask));
        mika_release_swfw_sync_semaphore(hw);
    } else {
        MIKA_DEBUG_OUT("%s: Resource 0x%X not released: the register semaphore was not granted\n",
                       static_cast<unsigned>(mask));
    }
    mika_msec_delay(5);
}

// ---- NVM ----

s32 mika_init_eeprom_params_zrp(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_eeprom_info* eeprom = &hw->eeprom;
    if (eeprom->type == mika_eeprom_uninitialized) {
        eeprom->semaphore_delay = 10;
        eeprom->type = mika_flash;
        const u32 code = (mika_read_reg(hw, MIKA_EEC) & MIKA_EEC_SIZE) >> MIKA_EEC_SIZE_SHIFT;
        eeprom->word_size = static_cast<u16>(1u << (code + 6));
        MIKA_DEBUG_OUT("%s: Eeprom params: type = %d, size = %d\n", static_cast<int>(eeprom->type),
                       static_cast<int>(eeprom->word_size));
    }
    return 0;
}

s32 mika_read_eerd_zrp(mika_hw* hw, u16 offset, u16* data) {
    MIKA_DEBUG_FUNC();
    if (mika_acquire_swfw_sync_zrp(hw, MIKA_GSSR_EEP_SM) != 0) {
        return MIKA_ERR_SWFW_SYNC;
    }
    const s32 status = mika_read_eerd_generic(hw, offset, data);
    mika_release_swfw_sync_zrp(hw, MIKA_GSSR_EEP_SM);
    return status;
}

s32 mika_write_eewr_zrp(mika_hw* hw, u16 offset, u16 data) {
    MIKA_DEBUG_FUNC();
    mika_init_eeprom_params_zrp(hw);
    if (offset >= hw->eeprom.word_size) {
        return MIKA_ERR_EEPROM;
    }
    if (mika_acquire_swfw_sync_zrp(hw, MIKA_GSSR_EEP_SM) != 0) {
        return MIKA_ERR_SWFW_SYNC;
    }
    s32 status = mika_poll_eerd_eewr_done(hw, 1);
    if (status == 0) {
        mika_write_reg(hw, MIKA_EEWR,
                       (static_cast<u32>(offset) << MIKA_EEPROM_RW_ADDR_SHIFT) | MIKA_EEPROM_RW_REG_START |
                           (static_cast<u32>(data) << MIKA_EEPROM_RW_REG_DATA));
        status = mika_poll_eerd_eewr_done(hw, 1);
    }
    if (status != 0) {
        MIKA_DEBUG_OUT("%s: Eeprom write EEWR timed out\n");
    }
    mika_release_swfw_sync_zrp(hw, MIKA_GSSR_EEP_SM);
    return status;
}

static s32 mika_zrp_word(mika_hw* hw, u32 offset, u16* data) {
    if (offset > 0xFFFF || hw->eeprom.ops.read == nullptr) {
        return MIKA_ERR_EEPROM;
    }
    return hw->eeprom.ops.read(hw, static_cast<u16>(offset), data);
}

// The checksum with the status of the reads: the first failed read is
// returned. A failed read in words 0x00-0x3E ends that part of the sum,
// one in a section ends the section; a pointer or length that cannot be
// read ends the whole sum.
static s32 mika_calc_eeprom_checksum_zrp_checked(mika_hw* hw, u16* checksum) {
    mika_init_eeprom_params_zrp(hw);
    const u32 words = hw->eeprom.word_size;
    u16 sum = 0;
    s32 failed = 0;
    u16 word = 0;
    auto note = [&failed](s32 status) {
        // The line names the calculation, not this helper.
        OxaMaskedDebugPrint(OXA_DEBUG_SHARED_CODE, "%s: EEPROM read failed\n", "mika_calc_eeprom_checksum_zrp");
        if (failed == 0) {
            failed = status;
        }
    };
    for (u32 i = 0; i < MIKA_EEPROM_CHECKSUM; i++) {
        const s32 status = mika_zrp_word(hw, i, &word);
        if (status != 0) {
            note(status);
            break;
        }
        sum = static_cast<u16>(sum + word);
    }
    for (u32 p = 0x03; p <= 0x0E; p++) {
        // The two sections the flash keeps for itself are not summed.
        if (p == 0x04 || p == 0x05) {
            continue;
        }
        u16 pointer = 0;
        s32 status = mika_zrp_word(hw, p, &pointer);
        if (status != 0) {
            note(status);
            break;
        }
        if (!MIKA_EEPROM_WORD_VALID(pointer) || pointer >= words) {
            continue;
        }
        u16 length = 0;
        status = mika_zrp_word(hw, pointer, &length);
        if (status != 0) {
            note(status);
            break;
        }
        if (!MIKA_EEPROM_WORD_VALID(length) || static_cast<u32>(pointer) + length >= words) {
            continue;
        }
        for (u32 j = static_cast<u32>(pointer) + 1; j <= static_cast<u32>(pointer) + length; j++) {
            status = mika_zrp_word(hw, j, &word);
            if (status != 0) {
                note(status);
                break;
            }
            sum = static_cast<u16>(sum + word);
        }
    }
    *checksum = static_cast<u16>(MIKA_EEPROM_SUM - sum);
    return failed;
}

u16 mika_calc_eeprom_checksum_zrp(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    u16 checksum = 0;
    (void)mika_calc_eeprom_checksum_zrp_checked(hw, &checksum);
    return checksum;
}

s32 mika_poll_flash_update_done_zrp(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    for (u32 i = 0; i < 20000; i++) {
        if (mika_read_reg(hw, MIKA_EEC) & MIKA_EEC_FLUDONE) {
            return 0;
        }
        mika_usec_delay(5);
    }
    return MIKA_ERR_EEPROM;
}

s32 mika_update_flash_zrp(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    s32 status = mika_poll_flash_update_done_zrp(hw);
    if (status != 0) {
        MIKA_DEBUG_OUT("%s: Flash update time out\n");
        return status;
    }
    // Revision 0 may ask for the update twice (bit 25).
    for (u32 round = 0; round < 2; round++) {
        if (round == 1 && (hw->revision_id != 0 || !(mika_read_reg(hw, MIKA_EEC) & MIKA_EEC_SEC1VAL))) {
            break;
        }
        mika_write_reg(hw, MIKA_EEC, mika_read_reg(hw, MIKA_EEC) | MIKA_EEC_FLUP);
        status = mika_poll_flash_update_done_zrp(hw);
        if (status == 0) {
            MIKA_DEBUG_OUT("%s: Flash update complete\n");
        } else {
            MIKA_DEBUG_OUT("%s: Flash update time out\n");
        }
    }
    return status;
}

// The checksum is written only when every word of it was read, and only
// then does the flash take the image: a read error must not become an
// image with a wrong checksum in the flash.
s32 mika_update_eeprom_checksum_zrp(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    u16 word = 0;
    s32 status = mika_zrp_word(hw, 0, &word);
    if (status != 0) {
        MIKA_DEBUG_OUT("%s: EEPROM read failed\n");
        return status;
    }
    u16 checksum = 0;
    status = mika_calc_eeprom_checksum_zrp_checked(hw, &checksum);
    if (status != 0) {
        return status;
    }
    if (hw->eeprom.ops.write == nullptr) {
        return MIKA_NOT_IMPLEMENTED;
    }
    status = hw->eeprom.ops.write(hw, MIKA_EEPROM_CHECKSUM, checksum);
    if (status != 0) {
        return status;
    }
    return mika_update_flash_zrp(hw);
}

// ---- Reset ----

s32 mika_reset_hw_zrp(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    (void)mika_stop_adapter(hw);
    (void)mika_disable_pcie_master(hw);
    s32 status = 0;
    for (;;) {
        u32 bit = MIKA_CTRL_LNK_RST;
        if (!hw->force_link_reset) {
            u32 speed = 0;
            bool up = false;
            if (hw->mac.ops.check_link != nullptr) {
                (void)hw->mac.ops.check_link(hw, &speed, &up, false);
            }
            // With the link up the whole device is reset; without it the link alone.
            if (up) {
                bit = MIKA_CTRL_RST;
            }
        }
        mika_write_reg(hw, MIKA_CTRL, mika_read_reg(hw, MIKA_CTRL) | bit);
        mika_write_flush(hw);
        bool cleared = false;
        for (u32 i = 0; i < 10; i++) {
            mika_usec_delay(1);
            if (!(mika_read_reg(hw, MIKA_CTRL) & bit)) {
                cleared = true;
                break;
            }
        }
        if (hw->mac.restricted_device) {
            mika_msec_delay(1000);
        }
        if (!cleared) {
            MIKA_DEBUG_OUT("%s: Reset polling failed to complete.\n");
            status = MIKA_ERR_RESET_FAILED;
        }
        if (!(hw->mac.flags & MIKA_FLAGS_DOUBLE_RESET)) {
            break;
        }
        hw->mac.flags &= static_cast<u8>(~MIKA_FLAGS_DOUBLE_RESET);
        mika_usec_delay(1);
    }
    mika_write_reg(hw, MIKA_CTRL_EXT, mika_read_reg(hw, MIKA_CTRL_EXT) | (1u << 14));
    mika_msec_delay(50);
    mika_write_reg(hw, MIKA_RXPBSIZE0, 0x60000u);
    (void)mika_get_mac_addr(hw, hw->mac.perm_addr);
    hw->mac.num_rar_entries = 128;
    (void)mika_init_rx_addrs(hw);
    if (mika_get_san_mac_addr(hw, hw->mac.san_addr) == 0 && mika_validate_mac_addr(hw->mac.san_addr) == 0) {
        (void)mika_set_rar(hw, hw->mac.num_rar_entries - 1, hw->mac.san_addr, 0, MIKA_RAH_AV);
        hw->mac.num_rar_entries--;
    }
    return status;
}

s32 mika_init_ops_zrp(mika_hw* hw) {
    MIKA_DEBUG_FUNC();
    mika_init_phy_ops_generic(hw);
    const s32 status = mika_init_ops_generic(hw);
    hw->mac.restricted_device = hw->device_id == 0xF0C2;
    mika_eeprom_operations* eeprom = &hw->eeprom.ops;
    eeprom->init_params = mika_init_eeprom_params_zrp;
    eeprom->read = mika_read_eerd_zrp;
    eeprom->write = mika_write_eewr_zrp;
    eeprom->update_checksum = mika_update_eeprom_checksum_zrp;
    eeprom->calc_checksum = mika_calc_eeprom_checksum_zrp;
    hw->phy.ops.init = mika_init_phy_ops_generic;
    mika_mac_operations* mac = &hw->mac.ops;
    mac->read_analog_reg8 = nullptr;
    mac->write_analog_reg8 = nullptr;
    mac->reset_hw = mika_reset_hw_zrp;
    mac->get_media_type = mika_get_media_type_zrp;
    mac->get_supported_physical_layer = mika_get_supported_physical_layer_zrp;
    mac->acquire_swfw_sync = mika_acquire_swfw_sync_zrp;
    mac->release_swfw_sync = mika_release_swfw_sync_zrp;
    mac->get_link_capabilities = mika_get_link_capabilities_zrp;
    // A restricted device keeps its link as it is.
    mac->setup_link = hw->mac.restricted_device ? nullptr : mika_setup_mac_link_zrp;
    // The second generation's shared operations.
    mac->get_san_mac_addr = mika_get_san_mac_addr_generic;
    mac->set_san_mac_addr = mika_set_san_mac_addr_generic;
    mac->get_wwn_prefix = mika_get_wwn_prefix_generic;
    mac->get_fcoe_boot_status = mika_get_fcoe_boot_status_generic;
    mac->check_link = mika_check_mac_link_generic;
    mac->insert_mac_addr = mika_insert_mac_addr_generic;
    mac->set_poolq = mika_set_poolq_generic;
    mac->clear_poolq = mika_clear_poolq_generic;
    mac->clear_vfta = mika_clear_vfta_generic;
    mac->set_vfta = mika_set_vfta_generic;
    mac->init_uta_tables = mika_init_uta_tables_generic;
    hw->mbx.ops.init_params = mika_init_mbx_params_pf;
    hw->mac.mcft_size = 128;
    hw->mac.vft_size = 128;
    hw->mac.num_rar_entries = 128;
    hw->mac.rar_highwater = 1;
    hw->mac.rx_pb_size = 384;
    hw->mac.max_tx_queues = 128;
    hw->mac.max_rx_queues = 128;
    hw->mac.max_msix_vectors = mika_get_pcie_msix_count_generic(hw);
    return status;
}
