// The ring of versions: a change inside TimeWindow replaces the current version, one outside it
// starts a new version in the next slot; a full ring replaces its oldest version.
#include <gtest/gtest.h>

#include "ActivityTimes.h"
#include "TestSupport.h"
#include "EngineRig.h"

using namespace testsupport;
using namespace enginerig;

namespace {

constexpr int64_t kDay = 1440;

struct RingCase {
    const char* name;
    int32_t maxVersions;
    int32_t timeWindow;
    int32_t compression;
};

class PipelineRing : public PipelineTest, public ::testing::WithParamInterface<RingCase> {
protected:
    RigSettings Settings() const override
    {
        RigSettings s;
        s.maxVersions = GetParam().maxVersions;
        s.timeWindow = GetParam().timeWindow;
        s.compression = GetParam().compression;
        return s;
    }

    // The original gets new content with this last-write time and is backed up.
    void StoreChange(const std::wstring& path, const std::string& content, uint64_t when)
    {
        WriteFileBytes(path, content);
        SetLastWriteValue(path, when);
        ReportAndMerge({path});
        ASSERT_EQ(engine->BackupPending(1), 0);
        ASSERT_TRUE(Live(path).flags & RF_BACKED_UP);
    }

    uint32_t SlotKB(const std::wstring& path, uint32_t slot)
    {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(VersionFile(storage, path, slot).c_str(), GetFileExInfoStandard, &data))
            return 0;
        return SizeInKB((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    }
};

// Every change outside the window starts a version; the ring wraps over its oldest.
class PipelineRingWrap : public PipelineRing {};

TEST_P(PipelineRingWrap, NewVersionsFillTheRingAndReplaceTheOldest)
{
    const uint32_t ring = static_cast<uint32_t>(GetParam().maxVersions);
    const std::wstring path = work + L"ring.dat";
    std::vector<std::string> contents;
    const uint64_t start = MinutesAgo(30 * kDay);
    const uint32_t changes = ring + 2;
    for (uint32_t i = 0; i < changes; ++i) {
        contents.push_back(MixedContent(40000 + 9000 * i, 100 + i));
        // Two days apart: outside any window of these cases.
        StoreChange(path, contents.back(), start + static_cast<uint64_t>(i) * 2 * kDay * 600000000ull);
        const enginerig::RawRecord record = Live(path);
        // A new record's first change is outside a zero window only: with a window it fills
        // slot 0, without one it starts a version in slot 1.
        const uint32_t first = GetParam().timeWindow > 0 ? 0 : 1;
        const uint32_t expectedSlot = (i + first) % ring;
        EXPECT_EQ(record.slot, expectedSlot) << "change " << i;
        EXPECT_EQ(record.versions, std::min(i + 1, ring)) << "change " << i;
        EXPECT_EQ(record.versionStart, LastWriteOf(path));
        EXPECT_EQ(record.checksum, Adler(contents.back()));
        // Version k lies in slot (current + ring - k) mod ring.
        uint32_t sum = 0;
        for (uint32_t k = 0; k < record.versions; ++k) {
            const uint32_t slot = (record.slot + ring - k) % ring;
            EXPECT_TRUE(SameBytes(Stored(path, slot), contents[i - k])) << "change " << i << " version " << k;
            sum += SlotKB(path, slot);
        }
        EXPECT_EQ(record.sizeKB, sum) << "change " << i;
        EXPECT_EQ(engine->Counters().storageUsedKB, static_cast<LONG>(sum));
    }
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rings, PipelineRingWrap,
    ::testing::Values(RingCase{"Three", 3, 0, 6}, RingCase{"ThreeVerbatim", 3, 0, 0},
                      RingCase{"One", 1, 0, 6}, RingCase{"NegativeWindowActsAsZero", 4, -5, 6},
                      RingCase{"DayWindowTwoDaysApart", 3, 1440, 0}),
    [](const ::testing::TestParamInfo<RingCase>& info) { return info.param.name; });

class PipelineRingWindow : public PipelineRing {};

TEST_P(PipelineRingWindow, ChangeInsideTheWindowReplacesTheCurrentVersion)
{
    const std::wstring path = work + L"window.txt";
    const uint64_t start = MinutesAgo(10 * kDay);
    const auto at = [&](int64_t minutes) { return start + static_cast<uint64_t>(minutes * 600000000ll); };
    const std::string v1 = MixedContent(20000, 1), v2 = MixedContent(25000, 2),
                      v3 = MixedContent(30000, 3), v4 = MixedContent(35000, 4);

    StoreChange(path, v1, at(0));
    enginerig::RawRecord record = Live(path);
    EXPECT_EQ(record.slot, 0u) << "a new record's first change lies inside the window";
    EXPECT_EQ(record.versions, 1u);

    // 1439 minutes after the version began: still the same version.
    StoreChange(path, v2, at(1439));
    record = Live(path);
    EXPECT_EQ(record.slot, 0u);
    EXPECT_EQ(record.versions, 1u);
    EXPECT_EQ(record.versionStart, at(0));
    EXPECT_EQ(record.lastBackup, at(1439));
    EXPECT_TRUE(SameBytes(Stored(path, 0), v2));
    EXPECT_EQ(record.sizeKB, SlotKB(path, 0)) << "the replaced version's KB are given back";

    // 1440 minutes: a new version.
    StoreChange(path, v3, at(1440));
    record = Live(path);
    EXPECT_EQ(record.slot, 1u);
    EXPECT_EQ(record.versions, 2u);
    EXPECT_EQ(record.versionStart, at(1440));
    EXPECT_TRUE(SameBytes(Stored(path, 0), v2));
    EXPECT_TRUE(SameBytes(Stored(path, 1), v3));

    // A last-write time before the version start counts as outside the window.
    StoreChange(path, v4, at(1430));
    record = Live(path);
    EXPECT_EQ(record.slot, 2u);
    EXPECT_EQ(record.versions, 3u);
    EXPECT_TRUE(SameBytes(Stored(path, 2), v4));
    EXPECT_EQ(record.sizeKB, SlotKB(path, 0) + SlotKB(path, 1) + SlotKB(path, 2));
    EXPECT_FALSE(FileExists(storage + L"Backup$.tmp"));
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u);
}

INSTANTIATE_TEST_SUITE_P(Windows, PipelineRingWindow,
                         ::testing::Values(RingCase{"Deflate6", 5, 1440, 6},
                                           RingCase{"Verbatim", 5, 1440, 0}),
                         [](const ::testing::TestParamInfo<RingCase>& info) { return info.param.name; });

class PipelineRingNames : public PipelineRing {};

TEST_P(PipelineRingNames, VersionWithUnderscoreSiblingIsReplaced)
{
    // "SETUP.EX_" lies beside "SETUP.EXE" in the slot folder: the old version of one must not be
    // parked under the other's name.
    const std::wstring exe = work + L"SETUP.EXE";
    const std::wstring packed = work + L"SETUP.EX_";
    const std::wstring dollar = work + L"SETUP.EX$";
    const uint64_t start = MinutesAgo(5 * kDay);
    StoreChange(exe, "program 1", start);
    StoreChange(packed, "packed program", start);
    StoreChange(dollar, "another sibling", start);
    StoreChange(exe, "program 2", start + 600000000ull);
    StoreChange(packed, "packed program 2", start + 600000000ull);
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u);
    EXPECT_TRUE(SameBytes(Stored(exe, 0), "program 2"));
    EXPECT_TRUE(SameBytes(Stored(packed, 0), "packed program 2"));
    EXPECT_TRUE(SameBytes(Stored(dollar, 0), "another sibling"));
    EXPECT_EQ(Live(exe).versions, 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, PipelineRingNames, ::testing::Values(RingCase{"DayWindow", 5, 1440, 6}),
                         [](const ::testing::TestParamInfo<RingCase>& info) { return info.param.name; });

}  // namespace
