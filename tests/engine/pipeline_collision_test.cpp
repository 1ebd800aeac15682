// Two files whose paths share an identifier are two files: each gets its own record and its own
// ring of versions through merge and backup, and a later change of one leaves the other alone.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "EngineRig.h"

using namespace testsupport;
using namespace enginerig;

namespace {

class PipelineCollision : public PipelineTest {};

TEST_F(PipelineCollision, PathsWithOneIdentifierKeepTheirOwnVersions)
{
    const auto [fullA, fullB] = enginerig::CollidingPaths(work);
    ASSERT_EQ(enginerig::Identifier(fullA), enginerig::Identifier(fullB));
    const std::string contentA = MixedContent(20000, 1), contentB = MixedContent(31000, 2);
    const std::wstring pathA = WriteOriginal(fullA.substr(work.size()), contentA, MinutesAgo(30));
    const std::wstring pathB = WriteOriginal(fullB.substr(work.size()), contentB, MinutesAgo(30));

    ReportAndMerge({pathA, pathB});
    EXPECT_EQ(engine->Counters().filesStored, 2);
    ASSERT_EQ(engine->BackupPending(1), 0);

    enginerig::RawRecord a = Live(pathA), b = Live(pathB);
    EXPECT_EQ(a.versions, 1u);
    EXPECT_EQ(b.versions, 1u);
    EXPECT_TRUE(SameBytes(Stored(pathA, a.slot), contentA));
    EXPECT_TRUE(SameBytes(Stored(pathB, b.slot), contentB));

    // A second version of A only.
    const std::string changedA = MixedContent(25000, 3);
    WriteOriginal(fullA.substr(work.size()), changedA, MinutesAgo(10));
    ReportAndMerge({pathA});
    ASSERT_EQ(engine->BackupPending(1), 0);

    a = Live(pathA);
    b = Live(pathB);
    EXPECT_EQ(a.versions, 2u);
    EXPECT_EQ(b.versions, 1u);
    EXPECT_EQ(a.checksum, Adler(changedA));
    EXPECT_EQ(b.checksum, Adler(contentB));
    EXPECT_TRUE(SameBytes(Stored(pathA, a.slot), changedA));
    EXPECT_TRUE(SameBytes(Stored(pathB, b.slot), contentB));

    // Both survive a fresh read of the database as two records.
    ASSERT_TRUE(RestartEngine(*engine));
    EXPECT_EQ(engine->Counters().filesStored, 2);
    EXPECT_FALSE(engine->CorruptionPending());
}

}  // namespace
