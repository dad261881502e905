// Notices reach the screen one after another, over whatever scene runs, until OK is pressed.

#include "core/notice_board.h"

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "platform/notice.h"

namespace {

// TakeNotices runs first so that notices left by an earlier test can't show up here.
TEST(NoticeBoard, ShowsEachNoticeUntilOkIsPressed) {
    platform::TakeNotices();
    platform::HeadlessDriver d;
    auto& board = common::NoticeBoard::Install(d.engine());
    EXPECT_EQ(&common::NoticeBoard::Install(d.engine()), &board) << "one board per engine";
    d.RunFrames(2);
    EXPECT_EQ(d.Find("NoticeBoard/panel"), nullptr) << "nothing shown without a notice";

    // Both notices are posted before a frame runs, so the second has to wait its turn. Each press
    // is followed by a frame, in which the board moves on.
    platform::PostNotice("first");
    platform::PostNotice("second");
    d.RunFrames(1);
    EXPECT_EQ(d.LabelText("NoticeBoard/panel/card/text"), "first");
    EXPECT_TRUE(d.PressButton("NoticeBoard/panel/card/ok"));
    d.RunFrames(1);
    EXPECT_EQ(d.LabelText("NoticeBoard/panel/card/text"), "second");
    EXPECT_TRUE(d.PressButton("NoticeBoard/panel/card/ok"));
    // With no notice left, the panel must go inactive instead of keeping the last text.
    d.RunFrames(1);
    EXPECT_FALSE(d.IsActive("NoticeBoard/panel"));
    EXPECT_EQ(board.Showing(), "");
}

}  // namespace
