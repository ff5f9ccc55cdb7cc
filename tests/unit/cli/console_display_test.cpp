#include "cli/console_display.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "cli/report_lines.h"
#include "cli_test_support.h"
#include "update/message_texts.h"

namespace rqt60 {
namespace {

TEST(ConsoleDisplayTest, ProgressLineShowsBytesRateAndTimeLeftOnlyForAWriteOrVerify) {
    struct Case {
        ProgressView view;
        const char* line;
    };
    const Case cases[] = {
        {{"2/2", "Data transmit  131072 / 262144 ", 262144, 131072, "write", 2.0},
         "2/2 [############------------] write  50%  131072 / 262144 bytes  64.0 KiB/s  0:02 "
         "left"},
        {{"2/2", "", 262144, 0, "verify", 0.0},
         "2/2 [------------------------] verify   0%  0 / 262144 bytes"},
        {{"1/2", "Erasing Flash memory.", 10, 1, "", 5.0},
         "1/2 [##----------------------] Erasing Flash memory."},
        // Out-of-range values from a faulty caller draw a sane bar instead of overrunning it.
        {{"", "x", 0, 5, "", 0.0}, "    [------------------------] x"},
        {{"2/2", "", 100, 250, "write", 1.0},
         "2/2 [########################] write 100%  100 / 100 bytes  0.1 KiB/s  0:00 left"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatProgressLine(c.view), c.line);
}

// The device's stamps are bytes; the terminal gets each as its character.
TEST(ConsoleDisplayTest, StampBytesReachTheTerminalAsTheirCharacters) {
    EXPECT_EQ(Latin1ToUtf8("MAIN:\t\t1.\xE9\xFF -> 1.10 "), "MAIN:\t\t1.\u00E9\u00FF -> 1.10 ");
    EXPECT_EQ(Latin1ToUtf8(std::string("\x80\x00", 2)), std::string("\xC2\x80\x00", 3));
}

// A display on a captured stream, with a clock the test moves.
struct DisplayRig {
    explicit DisplayRig(bool terminal, ConsoleDisplay::Settings settings = {})
        : file(std::tmpfile(), std::fclose),
          lines(file.get(), terminal, 1, 200),
          display(session, lines, std::move(settings), [this] { return now; }) {}
    // All written so far; writing may go on after it.
    std::string Text() {
        std::string text = testing::ReadAll(file.get());
        std::fseek(file.get(), 0, SEEK_END);
        return text;
    }

    std::chrono::steady_clock::time_point now{};
    UpdateSession session;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file;
    ConsoleLines lines;
    ConsoleDisplay display;
};

// What an update says to the display, block by block, at 1 ms a block (250 KiB/s).
void PlayUpdate(DisplayRig& rig) {
    ConsoleDisplay& d = rig.display;
    d.SetStepCounter("0/2");
    d.SetStatusLine("Erasing Flash memory.");
    d.SetStatusLine("");
    d.SetStepCounter("1/2");
    d.SetStage(RunStage::Erase);
    d.SetProgressRange(10);
    for (int request = 0; request < 2; ++request) {
        d.SetProgressPosition(1);
        d.SetStatusLine("Erasing Flash memory.");
        rig.now += std::chrono::seconds(2);  // the erase counts in no rate
        d.SetProgressPosition(10);
    }
    d.SetStepCounter("2/2");
    for (const RunStage stage : {RunStage::Write, RunStage::Verify}) {
        d.SetStage(stage);
        d.SetProgressRange(262144);
        d.SetProgressPosition(0);
        for (int32_t offset = 0; offset < 262144; offset += 256) {
            d.SetStatusLine(FormatText(MessageText(Text::kDataTransmit), {offset, 262144}));
            rig.now += std::chrono::milliseconds(1);
            d.SetProgressPosition(offset + 256);
        }
    }
    d.SetStatusLine(std::string(MessageText(Text::kUpdateCompleted)));
    d.EndBusy();
    d.EndRun(RunOutcome{RunOutcome::Kind::Succeeded, 0, true});
}

// In a log every status text comes once, and a write or read-back one line per tenth with its
// rate and time left: 24 lines for a whole update, not the thousand of one per block.
TEST(ConsoleDisplayTest, LogGetsEachStatusOnceAndATenthOfEachPhasePerLine) {
    DisplayRig rig(false);
    PlayUpdate(rig);
    std::string expected =
        "0/2 Erasing Flash memory.\n"
        "1/2 Erasing Flash memory.\n";
    for (const char* phase : {"write", "verify"}) {
        for (int tenth = 1; tenth <= 10; ++tenth) {
            const int blocks = (tenth * 1024 + 9) / 10;  // the first block that reaches the tenth
            char line[128];
            std::snprintf(
                line, sizeof line, "2/2 %s %3d%%  %d / 262144 bytes  %.1f KiB/s  %s left\n", phase,
                tenth * 10, blocks * 256, 250.0, FormatDuration((1024 - blocks) / 1000.0).c_str());
            expected += line;
        }
    }
    EXPECT_EQ(rig.Text(), expected);
    EXPECT_EQ(rig.display.bytesWritten(), 262144);
    EXPECT_EQ(rig.display.stageReached(), RunStage::Verify);
}

// The final line's rate has the progress lines' basis: the write's bytes over the write's time,
// from its first block to its last acknowledgement; the erase and the read-back count only in
// the whole run's time.
TEST(ConsoleDisplayTest, TheFinalLinesRateIsTheProgressLinesRate) {
    DisplayRig rig(false);
    PlayUpdate(rig);
    EXPECT_DOUBLE_EQ(rig.display.writeSeconds(), 1.024);
    EXPECT_NE(rig.Text().find("2/2 write 100%  262144 / 262144 bytes  250.0 KiB/s"),
              std::string::npos);
    UpdateRecord record;
    record.result = UpdateRecord::Result::Updated;
    record.bytes = rig.display.bytesWritten();
    record.writeSeconds = rig.display.writeSeconds();
    record.seconds = 6.1;
    record.verified = true;
    EXPECT_EQ(UpdateSummaryLine(record),
              "262144 bytes written in 0:01 at 250.0 KiB/s; 0:06 in all; verified: read back and "
              "equal to the image.");
}

TEST(ConsoleDisplayTest, QuietLeavesOnlyErrors) {
    for (const bool terminal : {false, true}) {
        DisplayRig rig(terminal, {0, "", true});
        PlayUpdate(rig);
        rig.display.ShowWarning(Text::kNotVerified);
        rig.display.ShowErrorBox(Text::kTimeOut4);
        EXPECT_EQ(rig.Text(), "error: Time out error(4)\n");
        EXPECT_EQ(rig.display.notVerifiedText(), Text::kNotVerified);
    }
}

// An identity request seen waiting a few seconds for its answer is noted, once, so that its half
// a minute never passes in silence; not once it is answered or the run has failed or ended, nor
// under -q.
TEST(ConsoleDisplayTest, ALongIdentityWaitIsNotedOnce) {
    struct Case {
        const char* name;
        bool quiet;
        std::function<void(DisplayRig&)> meanwhile;
        bool noted;
    };
    const Case cases[] = {
        {"unanswered", false, [](DisplayRig&) {}, true},
        {"answered", false,
         [](DisplayRig& rig) {
             rig.session.deviceFamily = 114;
             rig.session.deviceMember = 6;
         },
         false},
        {"failed", false, [](DisplayRig& rig) { rig.display.ShowErrorBox(Text::kTimeOut1); },
         false},
        {"ended", false, [](DisplayRig& rig) { rig.display.EndRun({}); }, false},
        {"-q", true, [](DisplayRig&) {}, false},
    };
    const std::string note =
        "note: waiting for the device to answer the identity request (up to 30 s in all)\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRig rig(false, {0, "", c.quiet});
        rig.display.NoteLongWait();  // the wait is seen from here
        c.meanwhile(rig);
        rig.now += kWaitNoteAfter - std::chrono::milliseconds(1);
        rig.display.NoteLongWait();
        EXPECT_EQ(rig.Text().find(note), std::string::npos);
        rig.now += std::chrono::milliseconds(1);
        rig.display.NoteLongWait();
        rig.now += std::chrono::seconds(10);
        rig.display.NoteLongWait();
        const std::string text = rig.Text();
        EXPECT_EQ(text.find(note) != std::string::npos, c.noted) << text;
        EXPECT_EQ(text.find(note), text.rfind(note)) << text;  // at most once
    }
}

// A line printed while live rows are shown takes their place; the rows come back below it, and
// every row is cut to the terminal's width so none wraps.
TEST(ConsoleLinesTest, LinesGoAboveTheLiveRows) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    ConsoleLines lines(file.get(), true, 2, 20);
    lines.SetRow(0, "copy 1: 12345678901234567890");
    lines.SetRow(1, "copy 2: b");
    lines.Print("error: x");
    lines.SetRow(1, "");
    lines.SetRow(0, "");
    lines.Release();
    EXPECT_EQ(testing::ReadAll(file.get()),
              "\033[Kcopy 1: 12345678901\n\033[K"                  // row 0 cut to 19 characters
              "\033[1F\033[Kcopy 1: 12345678901\n\033[Kcopy 2: b"  // both rows
              "\033[1F\033[J"                                      // erased for the line
              "error: x\n"
              "\033[Kcopy 1: 12345678901\n\033[Kcopy 2: b"  // drawn again below it
              "\033[1F\033[Kcopy 1: 12345678901\n\033[K"    // row 1 emptied
              "\033[1F\033[J");                             // all empty: erased
}

}  // namespace
}  // namespace rqt60
