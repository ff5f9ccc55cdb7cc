#include "update/version_report.h"

#include <gtest/gtest.h>

#include "procedure_rig.h"

namespace rqt60 {
namespace {

using namespace std::chrono_literals;
using testing::Rig;
using Action = FaultRule::Action;
using Kind = RequestKind;

// Gives the text of the first report call without its seven-character prefix, or an empty string
// when no report was shown, which the failure cases rely on.
std::string Report(Rig& rig) {
    for (const std::string& c : rig.display.calls())
        if (c.rfind("report:", 0) == 0) return c.substr(7);
    return {};
}

TEST(VersionReport, ReadsTheThreeStampsAndFormatsTheReport) {
    struct Case {
        const char* boot;
        const char* sub;
        const char* main;
        std::string report;
        std::vector<VersionReportRow> rows;  // the same, for front ends of their own
        std::vector<uint32_t> reads;         // the addresses read, in order
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {"1.00",
         "1.20",
         "1.10",
         "BOOT:\t\t1.00         \nSUB: \t\t1.20         \nMAIN:\t\t1.10 -> 1.10 ",
         {{"BOOT", "1.00", none}, {"SUB", "1.20", none}, {"MAIN", "1.10", "1.10"}},
         {0x3FFE0, 0xBFFE0, 0x7FFE0}},
        // A stamp like the row before's may be that row's reply repeated: it is read again,
        // after the device's identity was asked for.
        {"1.00",
         "1.10",
         "1.10",
         "BOOT:\t\t1.00         \nSUB: \t\t1.10         \nMAIN:\t\t1.10 -> 1.10 ",
         {{"BOOT", "1.00", none}, {"SUB", "1.10", none}, {"MAIN", "1.10", "1.10"}},
         {0x3FFE0, 0xBFFE0, 0x7FFE0, 0x7FFE0}},
        {nullptr,
         nullptr,
         nullptr,
         "BOOT:\t\tErased         \nSUB: \t\tErased         \nMAIN:\t\tErased -> 1.10 ",
         {{"BOOT", none, none}, {"SUB", none, none}, {"MAIN", none, "1.10"}},
         {0x3FFE0, 0xBFFE0, 0xBFFE0, 0x7FFE0, 0x7FFE0}},
    };
    for (const Case& c : cases) {
        Rig rig(testing::ModelWithStamps(c.boot, c.sub, c.main));
        rig.plan = UpdatePlan;
        EXPECT_EQ(rig.Run(VersionCheckThreadProc), 0);
        EXPECT_EQ(Report(rig), c.report);
        ASSERT_TRUE(rig.display.report());
        EXPECT_EQ(rig.display.report()->rows, c.rows);
        // Reads of the 4 bytes every device answers, in report order, a read again preceded by
        // an IdentityRequest; the report box, then busy ends. Nothing else is touched.
        std::vector<uint32_t> reads;
        std::vector<Kind> kinds;
        for (const LoggedRequest& r : rig.Requests()) {
            kinds.push_back(r.kind);
            if (r.kind != Kind::Read) continue;
            reads.push_back(r.address);
            EXPECT_EQ(r.length, 4u);
            if (reads.size() > 1 && reads[reads.size() - 2] == r.address) {
                EXPECT_EQ(kinds[kinds.size() - 2], Kind::Identity);
            }
        }
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(rig.display.calls(), (std::vector<std::string>{"report:" + c.report, "endbusy"}));
        EXPECT_EQ(rig.session.busy, 0);
    }
}

// Whatever reads a device answers beyond the 4 bytes every one must, the report is the same.
TEST(VersionReport, EveryClassOfDeviceGivesTheSameReport) {
    for (const testing::DeviceClass& kind : testing::kDeviceClasses) {
        SCOPED_TRACE(kind.name);
        DeviceModel model = testing::ModelWithStamps("1.00", "1.10", "1.00");
        kind.set(model.config());
        Rig rig(std::move(model));
        rig.plan = UpdatePlan;
        EXPECT_EQ(rig.Run(VersionCheckThreadProc), 0);
        EXPECT_EQ(Report(rig),
                  "BOOT:\t\t1.00         \nSUB: \t\t1.10         \nMAIN:\t\t1.00 -> 1.10 ");
    }
}

// A read reply delivered twice (a missed cycle of the MIDI system) arrives after the next row's
// read went out; it never passes for that row's stamp (that row is read again).
TEST(VersionReport, ARepeatedReplyNeverShiftsTheRows) {
    VirtualMidiSystem::Options slow;
    slow.replyLatency = 20ms;
    for (const int repeated : {0, 1}) {
        SCOPED_TRACE(repeated);
        Rig rig(testing::ModelWithStamps("1.00", "1.10", "1.20"), slow);
        rig.plan = UpdatePlan;
        rig.Faults({{.action = Action::Duplicate, .on = Kind::Read, .skip = repeated}});
        EXPECT_EQ(rig.Run(VersionCheckThreadProc), 0);
        EXPECT_EQ(Report(rig),
                  "BOOT:\t\t1.00         \nSUB: \t\t1.10         \nMAIN:\t\t1.20 -> 1.10 ");
        EXPECT_LE(rig.Count(Kind::Read), 4);
    }
}

// A plan naming every image shows every embedded stamp, with arrows.
TEST(VersionReport, ShowsTheStampOfEachImageThePlanWrites) {
    constexpr std::array<UpdatePlanEntry, 3> kAllImages{{
        {PlanAction::kWrite, 0, 0, kBootImageId},
        {PlanAction::kWrite, 0x80000, 0, kSubImageId},
        {PlanAction::kWrite, 0x40000, 0, kMainImageId},
    }};
    // Every device stamp differs from the embedded one, so swapping the two sides of an arrow
    // would fail the comparison.
    Rig rig(testing::ModelWithStamps("0.90", "1.00", "1.00"));
    rig.plan = kAllImages;
    rig.Run(VersionCheckThreadProc);
    EXPECT_EQ(Report(rig),
              "BOOT:\t\t0.90 -> 1.00 \nSUB: \t\t1.00 -> 1.10 \nMAIN:\t\t1.00 -> 1.10 ");
}

TEST(VersionReport, FailuresShowTheirTextAndNoReport) {
    struct Case {
        const char* name;
        std::vector<FaultRule> faults;
        std::vector<int> errors;
        int reads;  // ReadRequests sent
        std::function<void(Rig&)> setUp = nullptr;
    };
    const std::vector<Case> cases = {
        {"no identity reply", {{Action::Drop, Kind::Identity, 0, 3}}, {Text::kTimeOut1}, 0},
        {"no reply to the BOOT read", {{Action::Drop, Kind::Read}}, {Text::kTimeOut6}, 1},
        {"failure status on the SUB read",
         {{Action::Status, Kind::Read, 1, 1, 4}},
         {Text::kIllegalDevice},
         2},
        {"checksum mismatch", {{Action::CorruptRead, Kind::Read}}, {Text::kIllegalDevice}, 1},
        // Wakes the worker but carries no data: the read was not answered.
        {"not a data reply",
         {{.action = Action::CorruptRead, .on = Kind::Read, .corruption = ReadCorruption::NotData}},
         {Text::kTimeOut6},
         1},
        {"missing image",
         {},
         {Text::kTransferError},
         3,
         [](Rig& r) { r.loadImage = [](int32_t) { return std::optional<FirmwareImage>(); }; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(testing::ModelWithStamps("1.00", "1.10", "1.20"));
        rig.plan = UpdatePlan;
        if (c.setUp) c.setUp(rig);
        rig.Faults(c.faults);
        EXPECT_EQ(rig.Run(VersionCheckThreadProc), -1);
        EXPECT_EQ(rig.display.errors(), c.errors);
        EXPECT_EQ(Report(rig), "");
        EXPECT_EQ(rig.Count(Kind::Read), c.reads);
        // The version check leaves the status texts alone, also on failure.
        EXPECT_EQ(rig.display.calls().back(), "endbusy");
        EXPECT_EQ(rig.display.calls().size(), 2u);
        EXPECT_EQ(rig.session.busy, 0);
    }
}

TEST(VersionReport, ClosingDuringAReadEndsSilently) {
    for (const int closedRead : {0, 2}) {
        Rig rig;
        rig.plan = UpdatePlan;
        // The reply to the read under test is dropped, so the close has to end the wait, not an
        // answer.
        rig.Faults({{Action::Drop, Kind::Read, closedRead}});
        int reads = 0;
        rig.tap.hook = [&](Kind k) {
            // The counter moves only on reads, and the old value is compared: with closedRead 2,
            // the reads see 0, 1 and 2, and the third one closes.
            if (k == Kind::Read && reads++ == closedRead) rig.Close();
        };
        EXPECT_EQ(rig.Run(VersionCheckThreadProc), -1);
        EXPECT_TRUE(rig.display.calls().empty());
        // A closed run skips endbusy, so the busy count keeps its 1.
        EXPECT_EQ(rig.session.busy, 1);
        EXPECT_EQ(rig.Count(Kind::Read), closedRead + 1);
    }
}

TEST(VersionReport, ReadersRefuseAnIndexOutsideTheRows) {
    Rig rig;
    std::array<char, 7> device{};
    std::array<char, 5> image{};
    // Valid rows are 0 to 2; these are the nearest values on either side.
    for (int index : {-1, 3}) {
        EXPECT_EQ(ReadDeviceVersion(rig.context(), index, device), -1);
        EXPECT_EQ(ReadImageVersion(rig.context(), index, image), -1);
    }
    // Lets any request still under way reach the log first; otherwise an empty log could just mean
    // the check came too early.
    rig.midi.WaitUntilIdle();
    EXPECT_TRUE(rig.Requests().empty());
    EXPECT_TRUE(rig.display.calls().empty());
}

}  // namespace
}  // namespace rqt60
