// The boot firmware `simhost flb` writes for a host's adapters, from the
// builder the tests use: for every port model's device identifier a PXE
// image 1.3.05 and an iSCSI image 2.1.01, and with a combo the combo head
// 1.4.05 and rules that give every identifier the head and PXE, so that an
// update of the combo (as qel asks for) finds what it needs.
#include "devmodel.h"
#include "hostimpl.h"
#include "simhost/flbbuilder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace simhost {

namespace {

// The models of the ports boot firmware is for.
bool IsPortModel(const DeviceModel* model) {
    return model == &Global_GigabitModel || model == &Global_TengigModel || model == &Global_SenaModel ||
           model == &Global_DoroModel || model == &Global_PeskModel;
}

}  // namespace

bool WriteFlbFile(const std::string& dir, const std::string& file, bool combo, std::string* error) {
    std::string why;
    HostSpec setup;
    if (!LoadSpec(dir, &setup, &why)) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    }
    std::vector<u16> ids;
    for (const DeviceSpec& device : setup.devices) {
        if (IsPortModel(FindDeviceModel(device)) && std::find(ids.begin(), ids.end(), device.device) == ids.end()) {
            ids.push_back(device.device);
        }
    }
    if (ids.empty()) {
        if (error != nullptr) {
            *error = dir + " has no adapter to make boot firmware for";
        }
        return false;
    }
    std::vector<flbtest::Rule> rules;
    if (combo) {
        for (u16 id : ids) {
            flbtest::Rule rule;
            rule.device = id;
            rule.types = flbtest::kComboHead | flbtest::kPxe;
            rules.push_back(rule);
        }
    }
    flbtest::Bytes flb = flbtest::ComboRulesRecord(rules);
    if (combo) {
        flbtest::Append(
            flb, flbtest::FlbPlusRecord(flbtest::kComboHead, {1, 4, 5}, {},
                                        flbtest::KindRom(flbtest::Kind::ComboHead, 0x1405, ids[0], 1), "combo.lom"));
    }
    // One record of each type per identifier, the image carrying its own.
    for (u16 id : ids) {
        flbtest::Append(
            flb, flbtest::FlbPlusRecord(flbtest::kPxe, {1, 3, 5}, {id}, flbtest::PxeRom(1, 3, 5, id), "pxe.lom"));
        flbtest::Append(flb, flbtest::FlbPlusRecord(flbtest::kIscsi, {2, 1, 1}, {id},
                                                    flbtest::KindRom(flbtest::Kind::Iscsi, 0x2101, id), "iscsi.lom"));
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(flb.data()), static_cast<std::streamsize>(flb.size()));
    out.close();
    if (!out) {
        if (error != nullptr) {
            *error = "cannot write " + file + ": " + strerror(errno);
        }
        return false;
    }
    return true;
}

}  // namespace simhost
