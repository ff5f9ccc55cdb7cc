// The question before the erase: asked once, after identification and before update mode, with
// what the device's MAIN holds and what the update writes; a "no" leaves the device as it was.
// A display that does not ask (the CLI's under -q) costs its run nothing.
#include "update/erase_question.h"

#include <gtest/gtest.h>

#include "procedure_rig.h"
#include "update/update_run.h"

namespace rqt60 {
namespace {

using testing::Rig;
using Kind = RequestKind;

TEST(EraseQuestion, AskedBeforeUpdateModeAndANoChangesNothing) {
    const std::optional<FirmwareImage> image = LoadFirmwareImage(kMainImageId);
    ASSERT_TRUE(image);
    struct Case {
        const char* name;
        const char* mainStamp;  // nullptr: erased
        bool readLost;          // the one read for the question goes unanswered
        std::optional<bool> answer;
        EraseQuestion question;  // what is asked
    };
    const EraseQuestion erased{std::nullopt, true, image->VersionStamp(), image->testImage};
    const EraseQuestion from100{std::string("1.00"), false, image->VersionStamp(),
                                image->testImage};
    const EraseQuestion unread{std::nullopt, false, image->VersionStamp(), image->testImage};
    const Case cases[] = {
        {"no", "1.00", false, false, from100},
        {"yes", "1.00", false, true, from100},
        {"no, erased", nullptr, false, false, erased},
        {"no, version not read", "1.00", true, false, unread},
        {"not asked", "1.00", false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(testing::ModelWithStamps("1.00", "1.10", c.mainStamp));
        if (c.readLost) {
            FaultRule lost;
            lost.action = FaultRule::Action::Drop;
            lost.on = Kind::Read;
            lost.count = 1;
            rig.Faults({lost});
        }
        rig.display.eraseAnswer = c.answer;
        rig.Run(UpdateThreadProc);

        std::vector<Kind> untilUpdateMode;
        for (const LoggedRequest& r : rig.Requests()) {
            untilUpdateMode.push_back(r.kind);
            if (r.kind == Kind::EnterUpdate) break;
        }
        if (!c.answer) {
            // A run that asks nothing: straight from identification to update mode, nothing read.
            EXPECT_EQ(untilUpdateMode, (std::vector{Kind::Identity, Kind::EnterUpdate}));
            EXPECT_TRUE(rig.display.questions().empty());
            continue;
        }
        EXPECT_EQ(rig.display.questions(), std::vector{c.question});
        const LoggedRequest read = rig.Requests()[1];
        EXPECT_EQ(read.kind, Kind::Read);
        EXPECT_EQ(read.address, kMainRegion + kStampOffset);
        EXPECT_TRUE(rig.display.errors().empty());
        if (*c.answer) {
            EXPECT_EQ(untilUpdateMode,
                      (std::vector{Kind::Identity, Kind::Read, Kind::EnterUpdate}));
            EXPECT_EQ(rig.display.outcome()->kind, RunOutcome::Kind::Succeeded);
            continue;
        }
        EXPECT_EQ(untilUpdateMode, (std::vector{Kind::Identity, Kind::Read}));
        const std::vector<std::string> calls = rig.display.calls();
        EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
                  (std::vector<std::string>{"question", "clear", "endbusy"}));
        EXPECT_EQ(rig.display.outcome(), RunOutcome{RunOutcome::Kind::Declined});
        EXPECT_EQ(rig.session.busy, 0);
        EXPECT_EQ(rig.midi.WithModel([](DeviceModel& m) { return m.inUpdateMode(); }), false);
    }
}

// A device that answers no reads is asked after the question's own short wait, not the version
// report's: the question comes in well under a second here, with 30 s for a version read.
TEST(EraseQuestion, ADeviceThatAnswersNoReadsIsAskedAfterAShortWait) {
    Rig rig(testing::ModelWithStamps("1.00", "1.10", "1.00"));
    rig.midi.WithModel([](DeviceModel& m) { m.config().maxReadLength = 0; });
    rig.timing.readWait = std::chrono::seconds(30);
    rig.timing.questionReadWait = std::chrono::milliseconds(100);
    rig.display.eraseAnswer = false;
    const auto start = std::chrono::steady_clock::now();
    rig.Run(UpdateThreadProc);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(rig.display.questions().size(), 1u);
    EXPECT_FALSE(rig.display.questions()[0].from);
    EXPECT_FALSE(rig.display.questions()[0].fromErased);
}

}  // namespace
}  // namespace rqt60
