// The fixtures' closer of dialogs left unanswered, on real message boxes of this thread: each is
// ended with the button that declines, or its first one, and named in what the closer reports.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "StrayDialogs.h"

using testsupport::StrayDialogCloser;

namespace {

struct BoxCase {
    const char* name;
    UINT buttons;
    int ended;  // the box's result once the closer has ended it
};

void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.name;
}

class StrayBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(StrayBox, IsEndedAndNamed)
{
    const BoxCase& c = GetParam();
    StrayDialogCloser closer(300);
    const std::string text = std::string("Nobody answers ") + c.name;
    EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), "Stray box", c.buttons | MB_SETFOREGROUND), c.ended);
    const std::string closed = closer.Closed();
    EXPECT_NE(closed.find("[Stray box]"), std::string::npos) << closed;
    EXPECT_NE(closed.find(text), std::string::npos) << closed;
}

INSTANTIATE_TEST_SUITE_P(Buttons, StrayBox,
                         ::testing::Values(BoxCase{"Ok", MB_OK, IDOK}, BoxCase{"YesNo", MB_YESNO, IDNO},
                                           BoxCase{"YesNoCancel", MB_YESNOCANCEL, IDCANCEL},
                                           BoxCase{"AbortRetryIgnore", MB_ABORTRETRYIGNORE, IDABORT}),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST(StrayDialogs, ABoxAnsweredInTimeIsLeftAlone)
{
    StrayDialogCloser closer(20000);
    // Answered at once by a second thread, as the tests' answerers do.
    std::thread answerer([] {
        for (int i = 0; i < 500; ++i) {
            if (HWND box = FindWindowA("#32770", "Answered box")) {
                PostMessageA(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
                return;
            }
            Sleep(20);
        }
    });
    EXPECT_EQ(MessageBoxA(nullptr, "Answered in time", "Answered box", MB_YESNO), IDYES);
    answerer.join();
    EXPECT_EQ(closer.Closed(), "");
}

}  // namespace
