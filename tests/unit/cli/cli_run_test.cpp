// The CLI's runs against the simulated device, in-process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "cli/wakeup.h"
#include "cli_test_support.h"
#include "discovery/device_lock.h"
#include "discovery/instance_slots.h"
#include "midi/null_midi_system.h"
#include "midi/virtual/virtual_midi_system.h"
#include "support/fast_timing.h"
#include "support/image_folder.h"
#include "update/firmware_image.h"

namespace rqt60 {
namespace {

using testing::RunCliCaptured;
using testing::ShippedDevice;

TEST(CliRunTest, VersionPrintsALineARegionWithAnArrowWhereAnUpdateWouldWrite) {
    const testing::CliResult r = RunCliCaptured({"version", "--simulate"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "BOOT  1.00\nSUB   1.10\nMAIN  1.00 -> 1.10\n");

    DeviceModel erased;
    erased.SetStamp(kSubRegion, "1.\xE9\x31");  // a stamp's bytes, shown as their characters
    VirtualMidiSystem system(std::move(erased));
    const testing::CliResult e = RunCliCaptured({"version"}, &system);
    EXPECT_EQ(e.exitCode, 0) << e.err;
    EXPECT_EQ(e.out, "BOOT  Erased\nSUB   1.\u00E91\nMAIN  Erased -> 1.10\n");
}

TEST(CliRunTest, UpdateWritesTheMainImageAndSaysSo) {
    VirtualMidiSystem system(ShippedDevice());
    const testing::CliResult r = RunCliCaptured({"update"}, &system);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Version update completed.\n");
    // Not a terminal: the status texts come as plain lines, each with its step, and the write
    // and read-back a line per tenth; a last line says what was done.
    EXPECT_NE(r.err.find("0/2 Erasing Flash memory.\n1/2 Erasing Flash memory.\n"
                         "2/2 write  10%  26368 / 262144 bytes  "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\n2/2 verify 100%  262144 / 262144 bytes  "), std::string::npos);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2 + 2 + 10 + 10 + 1) << r.err;
    EXPECT_EQ(r.err.find("Data transmit"), std::string::npos);
    EXPECT_NE(r.err.find("\n262144 bytes written in 0:0"), std::string::npos);
    EXPECT_NE(r.err.find("; verified: read back and equal to the image.\n"), std::string::npos);

    const std::optional<FirmwareImage> image = LoadFirmwareImage(kMainImageId);
    ASSERT_TRUE(image);
    system.WaitUntilIdle();
    system.WithModel([&](DeviceModel& m) {
        const auto main = m.Region(kMainRegion);
        EXPECT_TRUE(std::equal(main.begin(), main.end(), image->bytes.begin(), image->bytes.end()));
        EXPECT_EQ(m.finishCount(), 1);
    });
}

// The reads a device was sent from update mode on: those of the read-back.
size_t ReadsInUpdateMode(const DeviceModel& model) {
    bool entered = false;
    size_t reads = 0;
    for (const LoggedRequest& q : model.log()) {
        entered = entered || q.kind == RequestKind::EnterUpdate;
        if (entered && q.kind == RequestKind::Read) ++reads;
    }
    return reads;
}

TEST(CliRunTest, UpdateWritesAgainABlockWhoseAcknowledgementLiedUnlessNoVerify) {
    for (const bool verify : {true, false}) {
        SCOPED_TRACE(verify ? "update" : "update --no-verify");
        VirtualMidiSystem system(ShippedDevice());
        FaultRule lost;
        lost.action = FaultRule::Action::AckWithoutDoing;
        lost.on = RequestKind::Write;
        lost.skip = 700;
        system.WithModel([&](DeviceModel& m) { m.SetFaultPlan({{lost}}); });
        // --force: no comparison first, so every read is the read-back's.
        std::vector<std::string> args{"update", "--force"};
        if (!verify) args.push_back("--no-verify");
        const testing::CliResult r = RunCliCaptured(args, &system);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        system.WaitUntilIdle();
        const auto image = LoadFirmwareImage(kMainImageId)->bytes;
        system.WithModel([&](DeviceModel& m) {
            const auto main = m.Region(kMainRegion);
            EXPECT_EQ(std::equal(main.begin(), main.end(), image.begin(), image.end()), verify);
            EXPECT_EQ(ReadsInUpdateMode(m) > 0, verify);
        });
    }
}

// update first reads MAIN back: a device that already holds the image is left alone (exit 6)
// unless --force; one that carries other firmware is told by its version stamp alone, one 4-byte
// read, with no whole comparison.
TEST(CliRunTest, UpdateLeavesADeviceThatAlreadyHoldsTheImageAloneUnlessForced) {
    struct Case {
        const char* name;
        bool holdsImage;
        bool earlyBlockErased;  // of an image otherwise held
        bool shortReadsOnly;    // the device refuses reads longer than 4 bytes
        bool force;
        int exitCode;
        const char* out;
        int erases;
        bool compared;  // the whole region was compared, shown as such
    };
    const char* current =
        "The device's MAIN firmware already equals the embedded image: nothing written (--force "
        "writes it anyway).\n";
    const char* completed = "Version update completed.\n";
    const Case cases[] = {
        {"holds the image", true, false, false, false, 6, current, 0, true},
        {"--force", true, false, false, true, 0, completed, 2, false},
        {"other firmware: its stamp tells", false, false, false, false, 0, completed, 2, false},
        {"an early block differs", true, true, false, false, 0, completed, 2, true},
        {"short reads only: compared all the same", true, false, true, false, 6, current, 0, true},
    };
    const std::span<const uint8_t> image = LoadFirmwareImage(kMainImageId)->bytes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceConfig config;
        if (c.shortReadsOnly) {
            config.maxReadLength = 4;
            config.refuseOtherReads = true;
        }
        DeviceModel model(config);
        model.SetStamp(kBootRegion, "1.00");
        model.SetStamp(kMainRegion, "1.00");
        if (c.holdsImage) model.Fill(kMainRegion, image);
        if (c.earlyBlockErased) model.EraseRange(kMainRegion + 0x300, 256);
        VirtualMidiSystem system(std::move(model));
        std::vector<std::string> args{"update"};
        if (c.force) args.push_back("--force");
        const testing::CliResult r =
            RunCliCaptured(args, &system, nullptr,
                           [](CliEnvironment& env) { env.timing = testing::FastTiming(); });
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out, c.out);
        // The whole comparison is shown as such, a line per tenth in a log.
        EXPECT_EQ(r.err.find("compare 100%  262144 / 262144 bytes") != std::string::npos,
                  c.compared)
            << r.err;
        system.WaitUntilIdle();
        system.WithModel([&](DeviceModel& m) {
            const auto main = m.Region(kMainRegion);
            EXPECT_TRUE(std::equal(main.begin(), main.end(), image.begin(), image.end()));
            EXPECT_EQ(m.CountRequests(RequestKind::Erase), c.erases);
            EXPECT_EQ(m.CountRequests(RequestKind::EnterUpdate), c.erases > 0 ? 1 : 0);
            if (c.holdsImage || c.force) return;
            std::vector<LoggedRequest> reads;
            for (const LoggedRequest& q : m.log()) {
                if (q.kind == RequestKind::EnterUpdate) break;
                if (q.kind == RequestKind::Read) reads.push_back(q);
            }
            ASSERT_EQ(reads.size(), 1u);
            EXPECT_EQ(reads[0].address, kMainRegion + kStampOffset);
            EXPECT_EQ(reads[0].length, 4u);
        });
    }
}

// Before the erase, update names the device: what answered its identity request, on which ports,
// and MAIN's version now and the one written. One read of MAIN's stamp gives the version, none
// when the comparison before the update has looked at it already (answered or not), or under -q,
// which shows nothing.
TEST(CliRunTest, UpdateNamesTheDeviceAndItsVersionsBeforeTheErase) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool mainErased;
        bool refusesReads;
        const char* port;  // the device's ports' name
        const char* lines;
        size_t stampReads;  // before update mode
    };
    const char* named =
        "device: TARN RQT-60 (family 114, member 6) on MIDI OUT \"TARN RQT-60\" and "
        "MIDI IN \"TARN RQT-60\"\n";
    const std::string to =
        FirmwareImagesAreTestImages() ? "1.10 (generated test firmware)\n" : "1.10\n";
    const std::string from100 = std::string(named) + "MAIN: 1.00 -> " + to;
    const std::string fromErased = std::string(named) + "MAIN: Erased -> " + to;
    const std::string unread = std::string(named) + "MAIN: (not read) -> " + to;
    const std::string byHand =
        "device: TARN RQT-60 (family 114, member 6) on MIDI OUT \"USB MIDI 2\" and MIDI IN "
        "\"USB MIDI 2\"\nMAIN: 1.00 -> " +
        to;
    const Case cases[] = {
        {"--force: read for it",
         {"update", "--force"},
         false,
         false,
         "TARN RQT-60",
         from100.c_str(),
         1},
        {"the comparison's look read it",
         {"update"},
         true,
         false,
         "TARN RQT-60",
         fromErased.c_str(),
         1},
        {"reads refused: the look's answer is the version's",
         {"update"},
         false,
         true,
         "TARN RQT-60",
         unread.c_str(),
         1},
        {"--port",
         {"update", "--force", "--port", "USB MIDI 2"},
         false,
         false,
         "USB MIDI 2",
         byHand.c_str(),
         1},
        {"-q", {"update", "--force", "-q"}, false, false, "TARN RQT-60", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceConfig config;
        if (c.refusesReads) {
            config.maxReadLength = 0;
            config.refuseOtherReads = true;
        }
        DeviceModel model(config);
        model.SetStamp(kBootRegion, "1.00");
        if (!c.mainErased) model.SetStamp(kMainRegion, "1.00");
        VirtualMidiSystem::Options ports;
        ports.deviceName = c.port;
        ports.outputPorts = {"Midi Through", c.port};
        ports.inputPorts = {c.port};
        VirtualMidiSystem system(std::move(model), ports);
        const testing::CliResult r =
            RunCliCaptured(c.args, &system, nullptr,
                           [](CliEnvironment& env) { env.timing = testing::FastTiming(); });
        EXPECT_NE(r.exitCode, 1) << r.err;
        // In a log, the lines come before the erase's.
        const std::string before = r.err.substr(0, r.err.find("0/2 Erasing Flash memory.\n"));
        EXPECT_EQ(before, c.lines) << r.err;
        system.WaitUntilIdle();
        system.WithModel([&](DeviceModel& m) {
            size_t reads = 0;
            for (const LoggedRequest& q : m.log()) {
                if (q.kind == RequestKind::EnterUpdate) break;
                if (q.kind != RequestKind::Read) continue;
                EXPECT_EQ(q.address, kMainRegion + kStampOffset);
                ++reads;
            }
            EXPECT_EQ(reads, c.stampReads);
        });
    }
}

// Reads that stop partway through the comparison fail the run, as any failure to read does,
// with a note that nothing was changed: not a read-back of something written.
TEST(CliRunTest, AComparisonThatStopsPartwaySaysNothingWasChanged) {
    DeviceModel model = ShippedDevice();
    model.Fill(kMainRegion, LoadFirmwareImage(kMainImageId)->bytes);
    VirtualMidiSystem system(std::move(model));
    FaultRule lost;
    lost.action = FaultRule::Action::Drop;
    lost.on = RequestKind::Read;
    lost.skip = 30;  // of some 70 long reads
    lost.count = -1;
    system.WithModel([&](DeviceModel& m) { m.SetFaultPlan({{lost}}); });
    const testing::CliResult r =
        RunCliCaptured({"update"}, &system, nullptr,
                       [](CliEnvironment& env) { env.timing = testing::FastTiming(); });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.ends_with(
        "error: The device stopped answering while its firmware was read back.\nnote: the "
        "firmware was read back to compare it with the image, before the update: nothing was "
        "changed (--force writes without comparing)\n"))
        << r.err;
    system.WaitUntilIdle();
    EXPECT_EQ(system.WithModel([](DeviceModel& m) { return m.CountRequests(RequestKind::Erase); }),
              0);
}

// An update that fails once the erase has begun says what the device is left with and what ends
// its update mode: also when it fails in the read-back, after which the firmware is whole and a
// plain `update` would find nothing to do and leave the device in update mode.
TEST(CliRunTest, AFailureAfterTheEraseSaysHowToEndUpdateMode) {
    const struct {
        const char* name;
        RequestKind lost;
        int skip;
        const char* error;
    } cases[] = {
        {"writes stop being answered", RequestKind::Write, 100, "error: Time out error(4)\n"},
        {"the read-back stops being answered", RequestKind::Read, 40,
         "error: The device stopped answering while its firmware was read back.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualMidiSystem system(ShippedDevice());
        FaultRule lost;
        lost.action = FaultRule::Action::Drop;
        lost.on = c.lost;
        lost.skip = c.skip;
        lost.count = -1;
        system.WithModel([&](DeviceModel& m) { m.SetFaultPlan({{lost}}); });
        const testing::CliResult r =
            RunCliCaptured({"update", "--force"}, &system, nullptr,
                           [](CliEnvironment& env) { env.timing = testing::FastTiming(); });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_TRUE(r.err.ends_with(
            "note: The device is in update mode and its MAIN firmware may not be complete: run "
            "`rqt60-cli update --force` to write it whole and end update mode.\n"))
            << r.err;
    }
}

// A device that never answers its identity request: a note once the wait has lasted a while,
// then after the time-out, what to check.
TEST(CliRunTest, ADeviceThatNeverAnswersIsSaidToBeCheckedWithItsPorts) {
    VirtualMidiSystem system(ShippedDevice());
    FaultRule silent;
    silent.action = FaultRule::Action::Drop;
    silent.on = RequestKind::Identity;
    silent.count = -1;
    system.WithModel([&](DeviceModel& m) { m.SetFaultPlan({{silent}}); });
    const testing::CliResult r =
        RunCliCaptured({"version"}, &system, nullptr, [](CliEnvironment& env) {
            env.timing = testing::FastTiming();  // three waits of 300 ms
            env.waitNoteAfter = std::chrono::milliseconds(100);
        });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("note: waiting for the device to answer the identity request (up to 1 s "
                          "in all)\nerror: Time out error(1)\nnote: nothing answered the identity "
                          "request, sent 3 times in 1 s: ",
                          0),
              0u)
        << r.err;
}

// Nothing the CLI prints for people has a tab or a line that ends in a blank, whatever the
// command and however it ends (the device's texts have both).
TEST(CliRunTest, HumanOutputHasNoTabsAndNoBlankAtALinesEnd) {
    const std::vector<std::vector<std::string>> runs = {
        {"list"},
        {"version"},
        {"update"},
        {"verify"},
        {"update", "-v"},
        {"list", "-i", "2"},
        {"update", "--bogus"},
        {"--help"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(::testing::PrintToString(args));
        VirtualMidiSystem::Options ports;
        ports.outputPorts = {"Midi\tThrough ", "TARN RQT-60"};
        ports.inputPorts = {"TARN RQT-60"};
        VirtualMidiSystem system(ShippedDevice(), ports);
        const testing::CliResult r = RunCliCaptured(args, &system);
        for (const std::string* text : {&r.out, &r.err}) {
            EXPECT_EQ(text->find('\t'), std::string::npos) << *text;
            EXPECT_EQ(text->find(" \n"), std::string::npos) << *text;
        }
    }
}

// The last line says whether the flash was read back, and if not, why not.
TEST(CliRunTest, FinalLineSaysWhetherTheFlashWasVerified) {
    struct Case {
        const char* name;
        bool noVerify;
        uint32_t maxRead;
        const char* ending;
        int exitCode = 0;
    };
    // The device refuses every read at once, so no read waits out its limit.
    const Case cases[] = {
        {"read back", false, 16383, "; verified: read back and equal to the image.\n"},
        {"--no-verify", true, 16383, "; not verified (--no-verify).\n"},
        {"no reads answered", false, 0, "; not verified: the device answers no read requests.\n",
         CliExit::kNotVerified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceConfig config;
        config.maxReadLength = c.maxRead;
        config.refuseOtherReads = true;
        DeviceModel model(config);
        model.SetStamp(kBootRegion, "1.00");
        VirtualMidiSystem system(std::move(model));
        std::vector<std::string> args{"update"};
        if (c.noVerify) args.push_back("--no-verify");
        const testing::CliResult r = RunCliCaptured(args, &system);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        EXPECT_EQ(last.rfind("262144 bytes written in ", 0), 0u) << last;
        EXPECT_TRUE(last.ends_with(c.ending)) << last;
    }
}

// -q: nothing on stderr but errors, the result still on stdout; -v: every request and reply.
TEST(CliRunTest, QuietPrintsOnlyErrorsAndVerbosePrintsTheTraffic) {
    const testing::CliResult quiet = RunCliCaptured({"update", "-qs"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "Version update completed.\n");

    const testing::CliResult verbose = RunCliCaptured({"-v", "version", "--simulate"});
    EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
    // The identity request and its reply, then three reads and their data.
    EXPECT_NE(verbose.err.find(" host -> device     6 bytes F0 7E 00 06 01 F7\n"),
              std::string::npos)
        << verbose.err;
    size_t requests = 0;
    size_t replies = 0;
    for (size_t at = 0; (at = verbose.err.find(" host -> device ", at)) != std::string::npos; ++at)
        ++requests;
    for (size_t at = 0; (at = verbose.err.find(" device -> host ", at)) != std::string::npos; ++at)
        ++replies;
    EXPECT_EQ(requests, 4u);
    EXPECT_EQ(replies, 4u);
    EXPECT_EQ(verbose.out, "BOOT  1.00\nSUB   1.10\nMAIN  1.00 -> 1.10\n");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

// --log: what -v shows and every line of stderr also into the file, which starts empty; what the
// terminal shows stays as it is with or without -v.
TEST(CliRunTest, LogKeepsTheTraceAndEveryLineWhileTheTerminalStaysAsItWas) {
    testing::ImageFolder scratch("cli-log");
    const std::string path = (scratch.path() / "run.log").string();
    const std::string identity = " host -> device     6 bytes F0 7E 00 06 01 F7";
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "-v" : "plain");
        std::ofstream(path) << "an older run's log\n";
        std::vector<std::string> args{"update", "-s", "--log", path};
        if (verbose) args.push_back("-v");
        const testing::CliResult plain =
            RunCliCaptured(verbose ? std::vector<std::string>{"update", "-s", "-v"}
                                   : std::vector<std::string>{"update", "-s"});
        const testing::CliResult logged = RunCliCaptured(args);
        EXPECT_EQ(logged.exitCode, 0) << logged.err;
        EXPECT_EQ(logged.out, plain.out);
        EXPECT_EQ(Lines(logged.err).size(), Lines(plain.err).size()) << logged.err;
        EXPECT_EQ(logged.err.find(identity) != std::string::npos, verbose) << logged.err;

        std::ifstream file(path);
        const std::string log{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(log.find("older"), std::string::npos);
        EXPECT_NE(log.find(identity), std::string::npos) << log;
        // Every line of stderr, in its order, among the trace's.
        const std::vector<std::string> logLines = Lines(log);
        auto at = logLines.begin();
        for (const std::string& line : Lines(logged.err)) {
            at = std::find(at, logLines.end(), line);
            ASSERT_NE(at, logLines.end()) << "not in the log: " << line << "\n" << log;
        }
    }
}

// A log that cannot be kept: one that cannot be opened is a usage error before any MIDI system
// opens; one whose writes fail says so at the end, the run's status as it was.
TEST(CliRunTest, ALogThatCannotBeKeptIsSaid) {
    testing::ImageFolder scratch("cli-log");
    for (const std::string& path :
         {(scratch.path() / "no-such-folder" / "run.log").string(), scratch.path().string()}) {
        SCOPED_TRACE(path);
        int opens = 0;
        const testing::CliResult r = RunCliCaptured({"update", "--log", path}, nullptr, &opens);
        EXPECT_EQ(r.exitCode, CliExit::kUsage);
        EXPECT_EQ(r.err.rfind("error: the log file " + path + " cannot be opened: ", 0), 0u)
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(opens, 0);
    }
#ifndef _WIN32
    const testing::CliResult full = RunCliCaptured({"version", "-s", "--log", "/dev/full"});
    EXPECT_EQ(full.exitCode, 0) << full.err;
    EXPECT_EQ(full.err.rfind("warning: the log file /dev/full could not be written whole: ", 0), 0u)
        << full.err;
    EXPECT_EQ(full.out, "BOOT  1.00\nSUB   1.10\nMAIN  1.00 -> 1.10\n");
#endif
}

TEST(CliRunTest, VerifyComparesWithoutWritingAndNamesTheFirstDifference) {
    DeviceModel model = ShippedDevice();
    model.Fill(kMainRegion, LoadFirmwareImage(kMainImageId)->bytes);
    VirtualMidiSystem system(std::move(model));
    const testing::CliResult equal = RunCliCaptured({"verify"}, &system);
    EXPECT_EQ(equal.exitCode, 0) << equal.err;
    EXPECT_EQ(equal.out,
              "The device's MAIN firmware equals the embedded image: 1024 blocks compared.\n");

    system.WithModel([](DeviceModel& m) {
        m.EraseRange(kMainRegion + 0x300, 256);
        m.EraseRange(kMainRegion + 0x3FF00, 256);
    });
    const testing::CliResult differs = RunCliCaptured({"verify"}, &system);
    EXPECT_EQ(differs.exitCode, 1);
    EXPECT_EQ(differs.out,
              "2 of 1024 blocks differ from the firmware image (2 read back erased); the first at "
              "0x40300.\n");
    EXPECT_NE(differs.err.find("error: Verify error occurred.\n"), std::string::npos)
        << differs.err;
    system.WaitUntilIdle();
    system.WithModel([](DeviceModel& m) {
        EXPECT_EQ(m.CountRequests(RequestKind::EnterUpdate) + m.CountRequests(RequestKind::Erase) +
                      m.CountRequests(RequestKind::Write) + m.CountRequests(RequestKind::Finish),
                  0);
    });
}

// A request the MIDI system did not take keeps its reason: a note after the error line, and with
// -v a notice at the place it happened.
TEST(CliRunTest, ARefusedSendSaysWhyAfterTheErrorAndInTheTrace) {
    struct RefusingOutput : MidiOutputConnection {
        int Send(std::span<const uint8_t>, std::string* error = nullptr) override {
            if (error) *error = "ALSA: the sequencer refused the message (Cannot allocate memory)";
            return 0;
        }
    };
    struct RefusingSystem : testing::BorrowedMidiSystem {
        using BorrowedMidiSystem::BorrowedMidiSystem;
        std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                         std::string* error) override {
            if (!BorrowedMidiSystem::OpenOutput(name, error)) return nullptr;
            return std::make_unique<RefusingOutput>();
        }
    };
    VirtualMidiSystem device(ShippedDevice());
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "-v" : "plain");
        std::vector<std::string> args{"version"};
        if (verbose) args.push_back("-v");
        const testing::CliResult r =
            RunCliCaptured(args, nullptr, nullptr, [&](CliEnvironment& env) {
                env.openMidiSystem = [&](MidiChoice, MidiOpenFailure*, const MidiOpenLimits&) {
                    return std::make_unique<RefusingSystem>(device);
                };
            });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("error: Can't open MIDI Out device.\nnote: a request was not sent: "
                             "ALSA: the sequencer refused the message (Cannot allocate memory)\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find(" midi           a request was not sent: ALSA: ") != std::string::npos,
                  verbose)
            << r.err;
    }
}

// verify: a repeated read reply never passes for another read's data, and "could not compare"
// has a status of its own beside "differs" (1).
TEST(CliRunTest, VerifyTellsAnEqualFlashFromOneItCouldNotCompare) {
    VirtualMidiSystem::Options slow;
    slow.replyLatency = std::chrono::milliseconds(2);  // a copy after the next read went out
    DeviceModel model = ShippedDevice();
    model.Fill(kMainRegion, LoadFirmwareImage(kMainImageId)->bytes);
    VirtualMidiSystem system(std::move(model), slow);
    FaultRule twice;
    twice.action = FaultRule::Action::Duplicate;
    twice.on = RequestKind::Read;
    twice.count = -1;
    system.WithModel([&](DeviceModel& m) { m.SetFaultPlan({{twice}}); });
    const testing::CliResult repeated = RunCliCaptured({"verify"}, &system);
    EXPECT_EQ(repeated.exitCode, 0) << repeated.err;

    system.WithModel([](DeviceModel& m) {
        m.SetFaultPlan({});
        m.config().maxReadLength = 0;
        m.config().refuseOtherReads = true;
    });
    const testing::CliResult refused = RunCliCaptured({"verify"}, &system);
    EXPECT_EQ(refused.exitCode, CliExit::kNotVerified);
    EXPECT_NE(refused.err.find("error: Not verified: the device does not answer read requests.\n"),
              std::string::npos)
        << refused.err;
}

TEST(CliRunTest, ErrorBoxesBecomeErrorLinesWithExitOne) {
    DeviceConfig refusing;
    refusing.refuseUpdateMode = true;
    VirtualMidiSystem system{DeviceModel(refusing)};
    const testing::CliResult r = RunCliCaptured({"update"}, &system);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("error: Please set the Version update mode.\n"), std::string::npos);
    EXPECT_EQ(r.err.find("note:"), std::string::npos) << r.err;  // it never entered update mode
    system.WaitUntilIdle();
    EXPECT_EQ(system.WithModel([](DeviceModel& m) { return m.CountRequests(RequestKind::Erase); }),
              0);
}

TEST(CliRunTest, ListMarksTheMatchesAndExitsThreeUnlessOneDeviceIsFound) {
    VirtualMidiSystem::Options ports;
    ports.outputPorts = {"Through", "TARN RQT-60"};
    ports.inputPorts = {"TARN RQT-60"};
    VirtualMidiSystem one(DeviceModel{}, ports);
    const testing::CliResult found = RunCliCaptured({"list"}, &one);
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_NE(found.out.find("MIDI OUT\n     0  Through\n  *  1  TARN RQT-60\nMIDI IN\n  *  0  "
                             "TARN RQT-60\nDevice found.\nReady for update.\n"),
              std::string::npos)
        << found.out;

    ports.inputPorts = {"TARN RQT-60", "TARN RQT-60 MIDI 2"};
    ports.outputPorts = {"TARN RQT-60", "TARN RQT-60 MIDI 2"};
    VirtualMidiSystem two(DeviceModel{}, ports);
    const testing::CliResult multiple = RunCliCaptured({"list"}, &two);
    EXPECT_EQ(multiple.exitCode, 3);
    EXPECT_NE(multiple.out.find("Multiple devices found.\nConnect only one device.\n"),
              std::string::npos);
}

TEST(CliRunTest, VersionAndUpdateNeedExactlyOneDevice) {
    VirtualMidiSystem::Options ports;
    ports.inputPorts = {"Other"};
    ports.outputPorts = {"Other", "TARN RQT-60"};
    VirtualMidiSystem system(DeviceModel{}, ports);
    for (const char* command : {"version", "update"}) {
        const testing::CliResult r = RunCliCaptured({command}, &system);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.err,
                  "error: No device found.\n"
                  "note: copy 1 looked for MIDI ports whose names contain \"TARN RQT-60\"\n");
    }
    // Two devices: which options choose one.
    ports.outputPorts = ports.inputPorts = {"TARN RQT-60", "TARN RQT-60 MIDI 2"};
    VirtualMidiSystem two(DeviceModel{}, ports);
    const testing::CliResult r = RunCliCaptured({"version"}, &two);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err,
              "error: Multiple devices found.\nConnect only one device.\n"
              "note: choose one with -i N (copy N takes the device named \"TARN RQT-60 (N)\"), or "
              "by its port with --port (see `rqt60-cli list`); `update --all` updates every one\n");
    system.WaitUntilIdle();
    EXPECT_TRUE(system.WithModel([](DeviceModel& m) { return m.log().empty(); }));
}

// No MIDI system, above all the one --midi asked for, is an error of its own: exit 4, what was
// missing, and the systems' reasons.
TEST(CliRunTest, NoMidiSystemExitsFourWithWhatWasMissing) {
    for (const char* command : {"list", "update"}) {
        SCOPED_TRACE(command);
        const testing::CliResult r =
            RunCliCaptured({command, "--midi", std::string(MidiBackends().back().name)}, nullptr,
                           nullptr, [](CliEnvironment& env) {
                               env.openMidiSystem = [](MidiChoice choice, MidiOpenFailure* why,
                                                       const MidiOpenLimits&) {
                                   EXPECT_EQ(choice, MidiBackends().back().choice);
                                   why->summary = "no JACK server";
                                   why->details = "jack_client_open: server not running";
                                   return std::make_unique<NullMidiSystem>();
                               };
                           });
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "error: no JACK server\nnote: jack_client_open: server not running\n");
    }
}

// As in the window: where the MIDI system has a port of its own, a lone output port means the
// device's ports are not all there; a JACK server has none, so there it may be the device's.
TEST(CliRunTest, PortCountRuleAppliesWhereTheSystemHasAPortOfItsOwn) {
    for (const MidiBackend& backend : MidiBackends()) {
        for (const bool alone : {true, false}) {
            SCOPED_TRACE(std::string(backend.name) + (alone ? " alone" : " beside a port"));
            VirtualMidiSystem::Options ports;
            ports.standsFor = &backend;
            ports.outputPorts = {"TARN RQT-60"};
            if (!alone) ports.outputPorts.insert(ports.outputPorts.begin(), "System Port");
            VirtualMidiSystem system(ShippedDevice(), ports);
            const testing::CliResult r = RunCliCaptured({"version"}, &system);
            const bool refused = alone && backend.hasOwnPort;
            EXPECT_EQ(r.exitCode, refused ? 3 : 0) << r.err;
            if (refused) {
                EXPECT_EQ(r.err.rfind("error: the MIDI system has a single output port", 0), 0u)
                    << r.err;
            }
        }
    }
}

// --port picks a device's ports by hand, whatever their names: the output by name or by its index
// in list, the input by the same client. The device must still answer as an RQT-60.
TEST(CliRunTest, PortChoosesTheDeviceByHandButKeepsTheIdentityCheck) {
    struct Case {
        std::string port;
        uint32_t family;  // the device's identity
        int exitCode;
        std::string err;  // its start
    };
    const Case cases[] = {
        {"1", 114, 0, ""},
        {"Bench Unit:port 1 24:0", 114, 0, ""},
        {"Bench Unit:port 1 24:0", 115, 1,
         "error: Illegal device connected.\nnote: the device answered as family 115, member 6; a "
         "TARN RQT-60 answers as family 114, member 6\n"},
        {"3", 114, 3, "error: no MIDI output port is named \"3\""},
        {"Bench Unit", 114, 3, "error: no MIDI output port is named \"Bench Unit\""},
        {"2", 114, 3, "error: 2 MIDI input ports belong to \"Two Ins\""},
        {"0", 114, 3, "error: no MIDI input port belongs to \"Midi Through\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        DeviceConfig config;
        config.family = c.family;
        DeviceModel model(config);
        model.SetStamp(kBootRegion, "1.00");
        VirtualMidiSystem::Options ports;
        ports.deviceName = "Bench Unit:port 1 24:0";
        ports.outputPorts = {"Midi Through:Port-0 14:0", ports.deviceName, "Two Ins:a"};
        ports.inputPorts = {ports.deviceName, "Two Ins:a", "Two Ins:b"};
        VirtualMidiSystem system(std::move(model), ports);
        const testing::CliResult r = RunCliCaptured({"version", "--port", c.port}, &system);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(r.out.rfind("BOOT  1.00", 0), 0u) << r.out;
        }
    }
}

TEST(CliRunTest, ATakenInstanceOrAllTwentyTakenIsAnError) {
    const InstanceSlot held = InstanceSlot::Claim(3, testing::TestSlotBaseName());
    ASSERT_TRUE(held.held());
    const testing::CliResult r = RunCliCaptured({"list", "--instance", "3"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("error: copy 3 is already running", 0), 0u) << r.err;

    // Copy 4 looks for its own name, which the default simulated ports do not carry.
    const testing::CliResult other = RunCliCaptured({"list", "--instance", "4"});
    EXPECT_EQ(other.exitCode, 3);
    EXPECT_NE(other.out.find("\"TARN RQT-60 (4)\""), std::string::npos);

    // Made copy 2 because copy 1 runs (an open window): the device it misses is copy 1's, and
    // the run says so.
    {
        const InstanceSlot first = InstanceSlot::Claim(1, testing::TestSlotBaseName());
        ASSERT_TRUE(first.held());
        const testing::CliResult second = RunCliCaptured({"version"});
        EXPECT_EQ(second.exitCode, 3);
        // With the words the holder left beside its slot, where the platform keeps them.
        const std::string words = InstanceSlot::HeldBy(1, testing::TestSlotBaseName());
        const std::string note =
            words.empty()
                ? "note: the lower copy numbers are held by other running copies"
                : "note: copy 1 is held by " + words + ", and each copy looks for a device";
        EXPECT_NE(second.err.find(note), std::string::npos) << second.err;
        const testing::CliResult chosen = RunCliCaptured({"version", "--instance", "2"});
        EXPECT_EQ(chosen.err.find("copy 1 is held"), std::string::npos) << chosen.err;
    }

    std::vector<InstanceSlot> all;
    for (int n = 1; n <= kInstanceSlotCount; ++n)
        all.push_back(InstanceSlot::Claim(n, testing::TestSlotBaseName()));
    const testing::CliResult full = RunCliCaptured({"update", "--simulate"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err,
              "error: It is forbidden to launch more than 20 instance of this application.\n");
}

// Ctrl+C while the identity request is on its way: closing the ports makes that send fail, which
// is the close itself, not a port that cannot be opened.
TEST(CliRunTest, InterruptDuringIdentificationPrintsOnlyTheInterruption) {
    // The first send fires the interrupt, then fails once the run has closed its input port.
    struct Latch {
        std::mutex mutex;
        std::condition_variable changed;
        bool inputClosed = false;
    } latch;
    struct SignallingInput : MidiInputConnection {
        std::unique_ptr<MidiInputConnection> inner;
        Latch* latch;
        ~SignallingInput() override {
            inner.reset();
            std::lock_guard lock(latch->mutex);
            latch->inputClosed = true;
            latch->changed.notify_all();
        }
    };
    struct InterruptingOutput : MidiOutputConnection {
        Wakeup* interrupt;
        Latch* latch;
        int Send(std::span<const uint8_t>, std::string* = nullptr) override {
            interrupt->Add(1);
            std::unique_lock lock(latch->mutex);
            latch->changed.wait_for(lock, std::chrono::seconds(10),
                                    [this] { return latch->inputClosed; });
            return 0;
        }
    };
    struct InterruptingSystem : testing::BorrowedMidiSystem {
        using BorrowedMidiSystem::BorrowedMidiSystem;
        Wakeup* interrupt = nullptr;
        Latch* latch = nullptr;
        std::unique_ptr<MidiInputConnection> OpenInput(const std::string& name, SysExCallback cb,
                                                       std::string* error) override {
            auto input = std::make_unique<SignallingInput>();
            input->inner = BorrowedMidiSystem::OpenInput(name, std::move(cb), error);
            input->latch = latch;
            return input->inner ? std::move(input) : nullptr;
        }
        std::unique_ptr<MidiOutputConnection> OpenOutput(const std::string& name,
                                                         std::string* error) override {
            if (!BorrowedMidiSystem::OpenOutput(name, error)) return nullptr;
            auto output = std::make_unique<InterruptingOutput>();
            output->interrupt = interrupt;
            output->latch = latch;
            return output;
        }
    };

    VirtualMidiSystem device(ShippedDevice());
    Wakeup interrupt;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> err(std::tmpfile(), std::fclose);
    const std::string base = testing::TestSlotBaseName();
    CliEnvironment env;
    env.out = out.get();
    env.err = err.get();
    env.interrupt = interrupt.handle();
    env.slotBaseName = base;
    env.openMidiSystem = [&](MidiChoice, MidiOpenFailure*, const MidiOpenLimits&) {
        auto system = std::make_unique<InterruptingSystem>(device);
        system->interrupt = &interrupt;
        system->latch = &latch;
        return system;
    };
    const std::vector<std::string> args{"version"};
    const int code = RunCli(args, env);
    EXPECT_EQ(code, 130);
    EXPECT_EQ(testing::ReadAll(err.get()),
              "The run was interrupted. Nothing was changed on the device.\n");
}

}  // namespace
}  // namespace rqt60

namespace rqt60 {
namespace {

// Another program's run holds the device (another copy, or one that found it under another
// copy's name): nothing is sent to it, and the refusal says who has it.
TEST(CliRunTest, DeviceAnotherRunHoldsIsLeftAlone) {
    VirtualMidiSystem::Options guarded;
    guarded.identityPrefix = "test:" + std::to_string(::getpid()) + ":";
    VirtualMidiSystem system(ShippedDevice(), guarded);
    const DeviceLock other = DeviceLock::Take(system.PortIdentity(std::string(kRqt60Profile.name)),
                                              "rqt60-updater, copy 1, process 7");
    ASSERT_TRUE(other.held());
    for (const char* command : {"update", "version", "verify"}) {
        SCOPED_TRACE(command);
        const testing::CliResult r = RunCliCaptured({command}, &system);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find("error: The device is in use by another program.\nnote: "
                             "rqt60-updater, copy 1, process 7 has it; run this again once that "
                             "has ended\n"),
                  std::string::npos)
            << r.err;
    }
    system.WaitUntilIdle();
    EXPECT_EQ(system.WithModel([](DeviceModel& m) { return m.log().size(); }), 0u);
}

}  // namespace
}  // namespace rqt60
