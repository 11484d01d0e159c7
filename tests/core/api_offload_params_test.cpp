// The offload test parameters the adapter keeps for the modules: IPsec
// security associations and their defaults, five-tuple and flow-steering
// filters with the default filters generated around the caller's own,
// segmentation defaults.
#include "access/src/hwbus_i.h"
#include "access/src/oxaoffload.h"
#include "tests/core/api_fixture.h"

#include <utility>
#include <vector>

using apitest::ApiTest;

namespace {

// Stores IPsec, five-tuple, flow-steering and segmentation parameters through the core and checks
// what the adapter keeps and hands back. The count slots tell the core how long the caller's
// arrays are: 4 five-tuple filters, 3 filters of the other kind and 8 associations, and the test
// arrays are sized to match. Setting copies the caller's array into one the adapter owns; reading
// back fills an array the caller supplies. The generated filters lie inside the record itself, so
// the tests read them by byte offset with At.
u32 FilterCount(OXA_ADAPTER_HANDLE, u32 kind) {
    return kind == OXA_FILTER_KIND_TUPLE ? 4 : 3;
}
// The arrays named rows and copy in the association test have eight rows because of this answer. A
// larger number here would let the core run past them.
u32 SaRows(OXA_ADAPTER_HANDLE) {
    return 8;
}

// Offsets are in bytes. Copying with memcpy avoids reading a T through a pointer that may not be
// aligned for it.
template <typename T>
T At(const void* record, u32 offset) {
    T value;
    memcpy(&value, static_cast<const u8*>(record) + offset, sizeof(value));
    return value;
}
template <typename T>
void Put(void* record, u32 offset, T value) {
    memcpy(static_cast<u8*>(record) + offset, &value, sizeof(value));
}

class OffloadParamsTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        adapter_->Functions.GetFilterCount = FilterCount;
        adapter_->Functions.GetIpSecMaxSecurityAssociations = SaRows;
    }
    void TearDown() override {
        // The kept arrays hang off adapter_, so they have to be released before ApiTest::TearDown
        // frees the structure.
        _OxaFreeOffloadParams(adapter_);
        // The test key is set without an adapter handle, so it would outlast this test; NULL
        // brings the default key back.
        OxaSetIpSecTestKey(NULL);
        ApiTest::TearDown();
    }
    // The port pairs and queues of the ten default five-tuple filters.
    std::vector<std::pair<u32, u32>> TuplePorts() {
        std::vector<std::pair<u32, u32>> ports;
        for (u32 k = 0; k < 10; k++) {
            // Filters are 20 bytes apart. Filter 0 has its ports at 28 and 32, and filter 1 has
            // them at 48 and 52.
            const u32 at = 20 * k;
            const u32 first = At<u32>(&adapter_->TupleParams, at + 28);
            const u32 second = At<u32>(&adapter_->TupleParams, at + 32);
            // Each port is stored twice, as a 32-bit and as a 16-bit field, and the two must
            // agree.
            EXPECT_EQ(At<u16>(&adapter_->TupleParams, at + 36), first) << k;
            EXPECT_EQ(At<u16>(&adapter_->TupleParams, at + 38), second) << k;
            ports.push_back({first, second});
        }
        return ports;
    }
    std::vector<u8> TupleQueues() {
        std::vector<u8> queues;
        for (u32 k = 0; k < 10; k++) {
            queues.push_back(At<u8>(&adapter_->TupleParams, 20 * k + 40));
        }
        return queues;
    }
};

TEST_F(OffloadParamsTest, DefaultFiveTupleFiltersAvoidTheCallersPorts) {
    // All-zero entries name no port from the default list, so the first generation below leaves
    // out no pair.
    u8 entries[4 * 20] = {};
    _OXA_TUPLE_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.Entries = entries;
    // The last argument asks for the default filters to be generated.
    EXPECT_EQ(OxaSetTupleParams(adapter_, &params, 1), 0u);
    EXPECT_EQ(TuplePorts(), (std::vector<std::pair<u32, u32>>{{31, 37},
                                                              {67, 71},
                                                              {101, 103},
                                                              {133, 137},
                                                              {167, 169},
                                                              {199, 203},
                                                              {233, 239},
                                                              {269, 241},
                                                              {271, 277},
                                                              {307, 311}}));
    // Queues go round 0, 1, 2 by filter number, so the tenth filter is back on queue 0.
    EXPECT_EQ(TupleQueues(), (std::vector<u8>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));

    // A caller's filter on port 67 (first port) and one on 199 (second
    // port, 16-bit field) take those pairs out.
    Put<u32>(entries, 0, 67);
    // Offset 20 + 10 is in the second entry. Port 203 is the second half of the pair 199/203, so a
    // match on either half is enough to drop a pair.
    Put<u16>(entries, 20 + 10, 203);
    EXPECT_EQ(OxaSetTupleParams(adapter_, &params, 1), 0u);
    const std::vector<std::pair<u32, u32>> ports = TuplePorts();
    // Dropping 67/71 moves 101/103 up to index 1. Dropping 199/203 as well moves 233/239 from
    // index 6 to 4, and later pairs fill the end so that there are still ten.
    EXPECT_EQ(ports[1], (std::pair<u32, u32>{101, 103}));
    EXPECT_EQ(ports[4], (std::pair<u32, u32>{233, 239}));
    EXPECT_EQ(ports[9], (std::pair<u32, u32>{373, 377}));
    // The caller's filters are kept in the adapter's own array.
    ASSERT_NE(adapter_->TupleParams.Entries, nullptr);
    EXPECT_NE(adapter_->TupleParams.Entries, static_cast<void*>(entries));
    EXPECT_EQ(memcmp(adapter_->TupleParams.Entries, entries, sizeof(entries)), 0);

    // The newest controllers steer every filter to queue 0.
    adapter_->MacType = 64;
    EXPECT_EQ(OxaSetTupleParams(adapter_, &params, 1), 0u);
    EXPECT_EQ(TupleQueues(), std::vector<u8>(10, 0));

    // Reading back: the record, and the filters into the caller's array.
    u8 copy[4 * 20] = {};
    _OXA_TUPLE_PARAMS read;
    memset(&read, 0, sizeof(read));
    read.Entries = copy;
    EXPECT_EQ(OxaGet5TupleParams(adapter_, &read), 0u);
    // The record is copied out, but the caller's own array pointer must survive; otherwise the
    // caller would end up holding the adapter's array.
    EXPECT_EQ(read.Entries, static_cast<void*>(copy));
    EXPECT_EQ(memcmp(copy, entries, sizeof(copy)), 0);
    EXPECT_EQ(At<u32>(&read, 28), 31u);

    params.Entries = NULL;
    // Generation needs the caller's filters to compare against, so a null array is refused.
    EXPECT_EQ(OxaSetTupleParams(adapter_, &params, 1), 1u);
    EXPECT_EQ(OxaSetTupleParams(stranger_, &params, 0), 1u);
    EXPECT_EQ(OxaSetTupleParams(adapter_, NULL, 0), 1u);
}

TEST_F(OffloadParamsTest, FlowSteeringFilters) {
    _OXA_RV_PARAMS params;
    memset(&params, 0, sizeof(params));
    // Offset 100 is just a place inside the record that shows whether its contents were copied.
    Put<u32>(&params, 100, 0xABCD);
    // Without generation the record is copied and nothing is made.
    EXPECT_EQ(OxaSetRVParams(adapter_, &params, 0), 0u);
    EXPECT_EQ(adapter_->RvParams.Entries, nullptr);
    EXPECT_EQ(At<u32>(&adapter_->RvParams, 100), 0xABCDu);

    u8 entries[3 * 48] = {};
    // This drops the pair 31/37, so the generated filters start with 67/71.
    Put<u32>(entries, 4, 31);  // the first pair's first port
    params.Entries = entries;
    EXPECT_EQ(OxaSetRVParams(adapter_, &params, 1), 0u);
    const void* record = &adapter_->RvParams;
    const std::vector<std::pair<u32, u32>> expected = {{67, 71}, {101, 103}};
    for (u32 k = 0; k < expected.size(); k++) {
        // Flow-steering filters are 48 bytes apart: the first port of filter 0 is at 36 and that
        // of filter 1 at 84.
        const u32 at = 48 * k;
        EXPECT_EQ(At<u16>(record, at + 20), 1u) << k;
        EXPECT_EQ(At<u32>(record, at + 36), expected[k].first) << k;
        EXPECT_EQ(At<u32>(record, at + 52), expected[k].second) << k;
        EXPECT_EQ(At<u16>(record, at + 56), expected[k].first) << k;
        EXPECT_EQ(At<u16>(record, at + 58), expected[k].second) << k;
        EXPECT_EQ(At<u16>(record, at + 60), 0x0800u) << k;
        EXPECT_EQ(At<u8>(record, at + 63), k % 3) << k;
    }
    // With 31/37 left out, the ten filters run from 67/71 to the pair that starts with 341.
    EXPECT_EQ(At<u32>(record, 48 * 9 + 36), 341u);  // the tenth pair
    _OXA_RV_PARAMS read;
    memset(&read, 0, sizeof(read));
    EXPECT_EQ(OxaGetRVParams(adapter_, &read), 0u);
    EXPECT_EQ(read.Entries, nullptr);  // no array of the caller's, none filled
    EXPECT_EQ(At<u32>(&read, 36), 67u);
}

TEST_F(OffloadParamsTest, SecurityAssociationsAndTheirDefaults) {
    u8 rows[8 * OXA_IPSEC_SA_BYTES];
    for (u32 i = 0; i < sizeof(rows); i++) {
        rows[i] = static_cast<u8>(i);
    }
    _OXA_IPSEC_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.SaTable = rows;
    // Only two associations are counted, yet all eight rows must be copied, as the comparison of
    // the whole table below shows. The table's length comes from the slot and not from this field.
    params.SaCount = 2;
    params.CurrentSa = 3;
    EXPECT_EQ(OxaSetIpSecParams(adapter_, &params), 0u);
    ASSERT_NE(adapter_->IpSecParams.SaTable, nullptr);
    EXPECT_NE(adapter_->IpSecParams.SaTable, static_cast<void*>(rows));
    u8 row[OXA_IPSEC_SA_BYTES];
    // Row 3 can be read although SaCount is 2, because the limit is the table's eight rows.
    EXPECT_EQ(_OxaGetCurrentIpSecSa(adapter_, row), 3u);
    EXPECT_EQ(memcmp(row, rows + 3 * OXA_IPSEC_SA_BYTES, sizeof(row)), 0);
    // The index is stored without a range check; the reader handles an index beyond the table.
    EXPECT_EQ(_OxaSetCurrentIpSecSa(adapter_, 9), 0u);
    EXPECT_EQ(_OxaGetCurrentIpSecSa(adapter_, row), 9u);  // beyond the table: no row

    u8 copy[sizeof(rows)] = {};
    _OXA_IPSEC_PARAMS read;
    memset(&read, 0, sizeof(read));
    read.SaTable = copy;
    EXPECT_EQ(OxaGetIpSecParams(adapter_, &read), 0u);
    EXPECT_EQ(read.SaTable, static_cast<void*>(copy));
    EXPECT_EQ(read.SaCount, 2u);
    EXPECT_EQ(memcmp(copy, rows, sizeof(rows)), 0);

    // The default association, with the test key as set and by default.
    const u8 key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "key set" : "default key");
        // Has to come before the defaults are set up, because that call writes the key into row 0.
        OxaSetIpSecTestKey(own ? key : NULL);
        EXPECT_EQ(_OxaSetupIpSecDefaults(adapter_), 0u);
        const u8* sa = static_cast<const u8*>(adapter_->IpSecParams.SaTable);
        for (u32 i = 0; i < 16; i += 4) {
            // The default key is one word repeated four times, while a key that was set is copied
            // word by word.
            EXPECT_EQ(At<u32>(sa, i), own ? At<u32>(key, i) : OXA_IPSEC_TEST_KEY_WORD) << i;
        }
        EXPECT_EQ(At<u32>(sa, 16), OXA_IPSEC_TEST_SALT);
        EXPECT_EQ(At<u32>(sa, 32), 0xFFFFFFFFu);
        EXPECT_EQ(At<u32>(sa, 36), 1u);
        EXPECT_EQ(At<u32>(sa, 40), 0u);
        EXPECT_EQ(sa[52] + sa[53], 0);
        // Every other row is empty.
        EXPECT_EQ(std::vector<u8>(sa + OXA_IPSEC_SA_BYTES, sa + sizeof(rows)),
                  std::vector<u8>(sizeof(rows) - OXA_IPSEC_SA_BYTES, 0));
        const _OXA_IPSEC_PARAMS& kept = adapter_->IpSecParams;
        EXPECT_EQ(kept.SaCount, 1u);
        EXPECT_EQ(kept.CurrentSa, 0u);
        EXPECT_EQ(kept.Enable[0] + kept.Enable[1], 2);
        EXPECT_EQ(kept.Enable[2] + kept.NoProgramming, 0);
        u8 readKey[16];
        OxaGetIpSecTestKey(readKey);
        EXPECT_EQ(At<u32>(readKey, 12), own ? At<u32>(key, 12) : OXA_IPSEC_TEST_KEY_WORD);
    }

    // An adapter without associations has nothing to set up.
    adapter_->Functions.GetIpSecMaxSecurityAssociations = NULL;
    // The table from the loop above has to go first, or it would still be there when the null
    // check runs. TearDown makes the same call again on the emptied parameters.
    _OxaFreeOffloadParams(adapter_);
    EXPECT_EQ(_OxaSetupIpSecDefaults(adapter_), 0u);
    EXPECT_EQ(adapter_->IpSecParams.SaTable, nullptr);
    EXPECT_EQ(OxaSetIpSecParams(stranger_, &params), 1u);

    u32 segment = 0;
    EXPECT_EQ(_OxaSetupTsoDefaults(adapter_), 0u);
    EXPECT_EQ(OxaGetTsoParams(adapter_, &segment), 0u);
    EXPECT_EQ(segment, 560u);
    EXPECT_EQ(_OxaSetupTsoDefaults(stranger_), 1u);
}

}  // namespace
