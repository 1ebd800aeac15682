// Engine notifications: what is posted and what is sent, the progress throttle, and questions to
// a window that is gone.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "EngineRig.h"

using namespace enginerig;
using namespace testsupport;

namespace {

class EngineNotifyTest : public StartedEngineTest {
protected:
    void SetUp() override
    {
        StartedEngineTest::SetUp();
        engine->NotifyWindow = window->Handle();
    }
    // Posts a progress position as if `elapsedMs` had gone by since the last posted start or
    // progress message; true when it was posted.
    bool Progress(LPARAM position, DWORD elapsedMs)
    {
        engine->ProgressTick = GetTickCount() - elapsedMs;
        DWORD tick = engine->ProgressTick;
        bool posted = engine->Notify(window->Handle(), WM_ENGINE_OP_PROGRESS, OP_COMPACT, position) != 0;
        EXPECT_EQ(posted, engine->ProgressTick != tick);
        return posted;
    }
    size_t PostedProgress()
    {
        window->WaitFor([&](const std::vector<EngineMessage>& m) {
            return CountMessages(m, WM_ENGINE_OP_FINISHED) > 0;
        });
        return CountMessages(window->Messages(), WM_ENGINE_OP_PROGRESS);
    }
};

TEST_F(EngineNotifyTest, NotifyPostsAndNotifySyncSendsAndReturnsTheReply)
{
    window->SetAnswer(Q_RESTORE_OVER_NEWER, 0);
    window->SetAnswer(Q_ORIGINAL_MISSING, 5);
    EXPECT_NE(engine->Notify(window->Handle(), WM_ENGINE_NOTHING_TO_DELETE, 0, 0), 0);
    EXPECT_EQ(engine->NotifySync(window->Handle(), WM_ENGINE_QUESTION, Q_RESTORE_OVER_NEWER, 0), 0);
    EXPECT_EQ(engine->NotifySync(window->Handle(), WM_ENGINE_QUESTION, Q_ORIGINAL_MISSING, 0), 5);
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_NOTHING_TO_DELETE));
    auto messages = window->Messages();
    for (const EngineMessage& m : messages)
        EXPECT_EQ(m.sent, m.message == WM_ENGINE_QUESTION);
}

TEST_F(EngineNotifyTest, ProgressIsThrottledByHalfPercentStepsAndTime)
{
    EXPECT_NE(engine->Notify(window->Handle(), WM_ENGINE_OP_STARTED, OP_COMPACT, 1000), 0);
    EXPECT_FALSE(Progress(3, 400));    // step 0: not above 0
    EXPECT_FALSE(Progress(4, 400));    // step 0
    EXPECT_TRUE(Progress(5, 400));     // step 1, more than 300 ms
    EXPECT_FALSE(Progress(500, 200));  // step 100, but too soon
    EXPECT_FALSE(Progress(500, 300));  // 300 ms is not more than 300
    EXPECT_TRUE(Progress(501, 350));
    EXPECT_EQ(engine->ProgressStep, 100u);
    EXPECT_FALSE(Progress(504, 100000));  // step 100 again: held however long afterwards
    EXPECT_NE(engine->Notify(window->Handle(), WM_ENGINE_OP_FINISHED, OP_COMPACT, 1000), 0);
    EXPECT_EQ(PostedProgress(), 2u);
}

TEST_F(EngineNotifyTest, ANewStartResetsTheStepAndATotalOfZeroCountsAsOne)
{
    engine->Notify(window->Handle(), WM_ENGINE_OP_STARTED, OP_VALIDATE, 1000);
    EXPECT_TRUE(Progress(900, 400));
    engine->Notify(window->Handle(), WM_ENGINE_OP_STARTED, OP_COMPACT, 0);
    EXPECT_EQ(engine->ProgressStep, 0u);
    EXPECT_EQ(engine->ProgressTotal, 1u);
    EXPECT_FALSE(Progress(0, 400));   // step 0 is not above 0
    EXPECT_TRUE(Progress(1, 400));    // step 200 of a total of one
    // The first progress comes only more than 300 ms after the start.
    engine->Notify(window->Handle(), WM_ENGINE_OP_STARTED, OP_COMPACT, 10);
    EXPECT_EQ(engine->Notify(window->Handle(), WM_ENGINE_OP_PROGRESS, OP_COMPACT, 10), 0);
}

TEST_F(EngineNotifyTest, AProgressStepBeyond32BitsIsNotHeldByTheStepRule)
{
    engine->Notify(window->Handle(), WM_ENGINE_OP_STARTED, OP_COMPACT, 1);
    EXPECT_TRUE(Progress(static_cast<LPARAM>(0x40000000), 400));  // step 2^37
    EXPECT_TRUE(Progress(static_cast<LPARAM>(0x40000000), 400));  // still beyond 32 bits
    EXPECT_TRUE(Progress(-1, 400));  // sign-extended, multiplied, divided unsigned: huge
}

TEST_F(EngineNotifyTest, QuestionsToAWindowThatIsGoneCountAsNo)
{
    HWND gone = window->Handle();
    window->Destroy();
    ASSERT_FALSE(IsWindow(gone));
    // A send to a destroyed window answers 0, which would mean "go ahead".
    EXPECT_EQ(SendMessageA(gone, WM_ENGINE_QUESTION, Q_RESTORE_OVER_NEWER, 0), 0);
    for (int question : {Q_RESTORE_OVER_NEWER, Q_ORIGINAL_MISSING, Q_OLD_DATABASE})
        EXPECT_EQ(engine->NotifySync(gone, WM_ENGINE_QUESTION, question, 0), 1) << question;
    // The storage question keeps its own rule: its asker looks at the window after the reply.
    EXPECT_EQ(engine->NotifySync(gone, WM_ENGINE_QUESTION, Q_STORAGE_UNAVAILABLE, 0), 0);
}

TEST_F(EngineNotifyTest, ACorruptionReportSetsTheFlagEvenWhenTheWindowIsGone)
{
    HWND gone = window->Handle();
    window->Destroy();
    engine->NotifySync(gone, WM_ENGINE_ERROR, ERR_READ_DATABASE, 0);
    EXPECT_FALSE(engine->CorruptionPending());
    engine->NotifySync(gone, WM_ENGINE_ERROR, ERR_DATABASE_CORRUPTED, 0);
    EXPECT_TRUE(engine->CorruptionPending());
}

TEST_F(EngineNotifyTest, TheEngineSendsSingleRemovalsAndPostsTheRest)
{
    WriteConfig({});
    StartAndRead();
    AddNode(LIST_SIMILAR, L"W:\\x\\similar.txt", RF_BACKED_UP);
    ASSERT_TRUE(SwitchTo(ENGINE_STOPPED));
    ASSERT_TRUE(WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
    for (const EngineMessage& m : window->Messages()) {
        bool removal = ItemMessageList(m.message) >= 0 &&
                       ItemMessageBase(m.message) == WM_ENGINE_ITEM_REMOVED;
        EXPECT_EQ(m.sent, removal) << std::hex << m.message;
    }
}

}  // namespace
