#include "cli/update_all.h"

#include <algorithm>
#include <memory>

#include "cli/console_display.h"
#include "cli/device_run.h"
#include "discovery/instance_slots.h"
#include "update/message_texts.h"

namespace rqt60 {

namespace {

// One line of the table at the end.
struct SummaryRow {
    int copy = 0;
    std::string port;
    std::string result;
    std::string bytes;
    std::string time;
    std::string verified;
    bool updated = false;     // written, every block acknowledged
    bool unverified = false;  // ... but the device answered no read of it
};

// One device found: its copy, its ports, and once set up its slot, MIDI client and run.
struct Device {
    int copy = 0;
    std::string output;
    std::string input;
    InstanceSlot slot;
    std::unique_ptr<MidiSystem> system;  // declared before the run, so it goes after it
    std::unique_ptr<DeviceRun> run;
    SummaryRow row;
};

std::string CopyPrefix(int copy) {
    return FormatText(kCopyPrefixFormat, {static_cast<long long>(copy)});
}

// The names of copy 1's own ports: those with the bare name that carry no "(n)" name.
std::vector<std::string> CopyOneOwn(const std::vector<std::string>& names) {
    std::vector<std::string> own;
    for (const std::string& name : names) {
        bool other = false;
        for (int n = 2; n <= kInstanceSlotCount && !other; ++n)
            other = name.find(DeviceNamePattern(n)) != std::string::npos;
        if (!other) own.push_back(name);
    }
    return own;
}

// Each device's own client, on the system the lists came from: a JACK client has one input port,
// and its one output port reaches every port it is connected to.
MidiChoice SameSystem(const MidiSystem& listing, MidiChoice asked) {
    if (listing.name() == "alsa") return MidiChoice::Alsa;
    if (listing.name() == "jack") return MidiChoice::Jack;
    return asked;
}

// The row of a device whose run has ended (or was stopped).
SummaryRow FinishedRow(const Device& d, bool interrupted, bool verifyAsked) {
    SummaryRow row = d.row;
    const ConsoleDisplay& display = d.run->display();
    const std::optional<RunOutcome>& outcome = display.outcome();
    row.bytes = std::to_string(display.bytesWritten());
    if (outcome) row.time = FormatDuration(d.run->seconds());
    if (interrupted && (!outcome || outcome->kind == RunOutcome::Kind::Closing)) {
        row.result = std::string(display.stageReached() ? kResultStoppedPartlyText
                                                        : kResultStoppedUnchangedText);
    } else if (outcome && outcome->kind == RunOutcome::Kind::Succeeded) {
        row.unverified = display.unverifiable();
        row.result = row.unverified ? kResultWrittenNotVerifiedText : kResultUpdatedText;
        row.verified = std::string(outcome->verified ? kVerifiedYesText
                                   : !verifyAsked    ? kVerifiedNoOptionText
                                                     : kVerifiedNoReadsText);
        row.updated = true;
    } else if (outcome && outcome->kind == RunOutcome::Kind::Failed) {
        row.result = FormatText(kResultFailedFormat, {MessageText(outcome->text)});
    } else {
        row.result = FormatText(kResultFailedFormat, {kNoResultText});
    }
    return row;
}

void PrintTable(std::FILE* out, std::vector<SummaryRow> rows) {
    std::sort(rows.begin(), rows.end(),
              [](const SummaryRow& a, const SummaryRow& b) { return a.copy < b.copy; });
    std::vector<std::array<std::string, 6>> cells{
        {std::string(kSummaryCopyTitle), std::string(kSummaryPortTitle),
         std::string(kSummaryResultTitle), std::string(kSummaryBytesTitle),
         std::string(kSummaryTimeTitle), std::string(kSummaryVerifiedTitle)}};
    const std::string none(kNoneText);
    for (const SummaryRow& r : rows) {
        cells.push_back({std::to_string(r.copy), r.port.empty() ? none : r.port, r.result,
                         r.bytes.empty() ? none : r.bytes, r.time.empty() ? none : r.time,
                         r.verified.empty() ? none : r.verified});
    }
    std::array<size_t, 6> width{};
    for (const auto& line : cells)
        for (size_t c = 0; c < width.size(); ++c) width[c] = std::max(width[c], line[c].size());
    // Numbers to the right, words to the left; the last column is not padded.
    constexpr std::array<bool, 6> right{true, false, false, true, true, false};
    for (const auto& line : cells) {
        std::string text;
        for (size_t c = 0; c < width.size(); ++c) {
            const std::string pad(width[c] - line[c].size(), ' ');
            if (c > 0) text += "  ";
            text += right[c] ? pad + line[c] : (c + 1 < width.size() ? line[c] + pad : line[c]);
        }
        PrintLine(out, text);
    }
}

}  // namespace

std::vector<CopyDiscovery> DiscoverEveryCopy(const std::vector<std::string>& outputs,
                                             const std::vector<std::string>& inputs) {
    std::vector<CopyDiscovery> copies;
    for (int n = 1; n <= kInstanceSlotCount; ++n) {
        DiscoveryOutcome found = n == 1 ? DiscoverDevice(CopyOneOwn(outputs), CopyOneOwn(inputs), 1)
                                        : DiscoverDevice(outputs, inputs, n);
        if (found.outputMatches + found.inputMatches > 0) copies.push_back({n, std::move(found)});
    }
    return copies;
}

int UpdateAll(const Console& console, MidiSystem& listing, const std::vector<std::string>& outputs,
              const std::vector<std::string>& inputs, const InterruptSource& interrupt) {
    const CliOptions& options = console.options;
    const CliEnvironment& env = console.env;
    ConsoleLines& lines = console.lines;

    std::vector<SummaryRow> rows;  // devices not run: seen on one side only, or several
    std::vector<Device> devices;
    for (CopyDiscovery& c : DiscoverEveryCopy(outputs, inputs)) {
        if (!c.found.deviceFound()) {
            rows.push_back(
                {c.copy,
                 {},
                 FormatText(kResultNotUpdatedFormat, {MessageOnOneLine(c.found.deviceMessage)}),
                 {},
                 {},
                 {},
                 false});
            continue;
        }
        Device& d = devices.emplace_back();
        d.copy = c.copy;
        d.output = c.found.outputPort;
        d.input = c.found.inputPort;
        d.row.copy = c.copy;
        d.row.port = d.output;
    }
    if (devices.empty()) {
        lines.Print(kNoDeviceText);
        console.Note(FormatText(kAllLookedForFormat, {DeviceNamePattern(1), DeviceNamePattern(1),
                                                      std::to_string(kInstanceSlotCount)}));
        if (!rows.empty()) PrintTable(env.out, rows);
        return CliExit::kNoSingleDevice;
    }
    if (PortCountRuleDisables(listing, outputs, inputs)) {
        console.Error(kPortCountRuleText);
        return CliExit::kNoSingleDevice;
    }

    // Each device in its own slot, with its own client and link; nothing is sent yet.
    std::vector<Device*> ready;
    const auto start = std::chrono::steady_clock::now();
    for (Device& d : devices) {
        d.slot = InstanceSlot::Claim(d.copy, env.slotBaseName);
        if (!d.slot.held()) {
            d.row.result = kResultSkippedText;
            if (!options.quiet) {
                lines.Print(CopyPrefix(d.copy) +
                            FormatText(kSkippedFormat,
                                       {FormatText(kCopyRunningFormat,
                                                   {std::to_string(d.copy),
                                                    InstanceSlotName(d.copy, env.slotBaseName)})}));
            }
            continue;
        }
        ready.push_back(&d);
    }
    lines.SetRowCount(ready.size());
    for (size_t i = 0; i < ready.size(); ++i) {
        Device& d = *ready[i];
        const std::string prefix = CopyPrefix(d.copy);
        MidiOpenFailure why;
        d.system = env.openMidiSystem(SameSystem(listing, options.midi), &why);
        if (d.system->name() == "none") {
            d.row.result = FormatText(kResultFailedFormat, {why.summary});
            console.Error(prefix + why.summary);
            console.Note(why.details);
            continue;
        }
        DeviceRun::Settings settings;
        settings.images = console.images;
        settings.command = CliCommand::Update;
        settings.verify = options.verify;
        settings.verbose = options.verbose;
        settings.display = {i, prefix, options.quiet};
        settings.start = start;
        d.run = std::make_unique<DeviceRun>(*d.system, lines, settings);
        std::string reason;
        if (const int failed = d.run->Open(d.output, d.input, &reason)) {
            d.row.result = FormatText(kResultFailedFormat, {MessageText(failed)});
            console.Error(prefix + std::string(MessageText(failed)));
            console.Note(reason);
            d.run.reset();
        }
    }

    bool ended = !interrupt.Pending();
    uint64_t started = 0;
    DoneCounter done;
    for (Device* d : ready) {
        if (!ended || !d->run) continue;
        if (done.fd() >= 0 && d->run->Start(done.fd())) {
            ++started;
        } else {
            d->row.result = FormatText(kResultFailedFormat, {kCannotStartRunText});
            d->run.reset();
        }
    }
    if (ended) ended = WaitForWorkers(done, started, interrupt);
    for (Device* d : ready) {
        if (d->run && !ended) d->run->Interrupt();
    }
    for (Device* d : ready) {
        if (d->run) d->run->Join();
    }
    lines.Release();

    bool anyChanged = false;
    bool anyUnverified = false;
    bool allUpdated = rows.empty();
    for (Device& d : devices) {
        if (d.run) d.row = FinishedRow(d, !ended, options.verify);
        if (!ended && d.row.result.empty()) d.row.result = kResultStoppedUnchangedText;
        anyChanged = anyChanged || d.row.result == kResultStoppedPartlyText;
        allUpdated = allUpdated && d.row.updated;
        anyUnverified = anyUnverified || d.row.unverified;
        rows.push_back(d.row);
    }
    PrintTable(env.out, rows);
    int status = !allUpdated     ? CliExit::kFailed
                 : anyUnverified ? CliExit::kNotVerified
                                 : CliExit::kDone;
    if (!ended) {
        const int signal = interrupt.Take();
        lines.Print(
            StoppedLine(signal, anyChanged ? kDevicesPartlyWrittenText : kNoDeviceChangedText));
        status = StoppedExit(signal);
    }
    for (Device& d : devices) {
        d.run.reset();
        if (d.system) status = CloseSystemOrExit(console, *d.system, status);
    }
    return status;
}

}  // namespace rqt60
