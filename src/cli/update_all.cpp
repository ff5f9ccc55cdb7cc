#include "cli/update_all.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "cli/cli_json.h"
#include "cli/cli_midi_system.h"
#include "cli/cli_texts.h"
#include "cli/console_display.h"
#include "cli/device_run.h"
#include "cli/stop_report.h"
#include "cli/update_record.h"
#include "discovery/discovery.h"
#include "discovery/instance_slots.h"
#include "update/message_texts.h"

namespace rqt60 {

namespace {

// One device found: its copy, its ports, and once set up its slot, MIDI client and run.
struct Device {
    InstanceSlot slot;
    std::unique_ptr<MidiSystem> system;  // declared before the run, so it goes after it
    std::unique_ptr<DeviceRun> run;
    UpdateRecord record;   // copy and ports from the start, the rest once known
    bool settled = false;  // it will not run: its record's result and error are final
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
    return listing.backend() != nullptr ? listing.backend()->choice : asked;
}

std::string ResultCell(const UpdateRecord& r) {
    using Result = UpdateRecord::Result;
    switch (r.result) {
        case Result::Updated:
            return std::string(UpdateRecord::Unreadable(r.unverified)
                                   ? kResultWrittenNotVerifiedText
                                   : kResultUpdatedText);
        case Result::Current:
            return std::string(kResultCurrentText);
        case Result::Skipped:
            return std::string(kResultSkippedText);
        case Result::NotUpdated:
            return FormatText(kResultNotUpdatedFormat, {r.error});
        case Result::Stopped:
            return std::string(r.left == DeviceState::Incomplete   ? kResultStoppedPartlyText
                               : r.left == DeviceState::UpdateMode ? kResultStoppedUpdateModeText
                                                                   : kResultStoppedUnchangedText);
        default:
            return FormatText(kResultFailedFormat, {r.error});
    }
}

std::string VerifiedCell(const UpdateRecord& r) {
    if (r.result != UpdateRecord::Result::Updated && r.result != UpdateRecord::Result::Current)
        return std::string(kNoneText);
    if (r.verified) return std::string(kVerifiedYesText);
    switch (r.unverified) {
        case UpdateRecord::Unverified::Option:
            return std::string(kVerifiedNoOptionText);
        case UpdateRecord::Unverified::DamagedReads:
            return std::string(kVerifiedNoDamagedText);
        case UpdateRecord::Unverified::Unsettled:
            return std::string(kVerifiedNoUnsettledText);
        default:
            return std::string(kVerifiedNoReadsText);
    }
}

void PrintTable(std::FILE* out, const std::vector<UpdateRecord>& records) {
    std::vector<std::array<std::string, 6>> cells{
        {std::string(kSummaryCopyTitle), std::string(kSummaryPortTitle),
         std::string(kSummaryResultTitle), std::string(kSummaryBytesTitle),
         std::string(kSummaryTimeTitle), std::string(kSummaryVerifiedTitle)}};
    const std::string none(kNoneText);
    for (const UpdateRecord& r : records) {
        cells.push_back({std::to_string(r.copy), r.output.empty() ? none : r.output, ResultCell(r),
                         r.ran ? std::to_string(r.bytes) : none,
                         r.seconds ? FormatDuration(*r.seconds) : none, VerifiedCell(r)});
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

// The table, or with --json the same as JSON, in copy order.
void PrintRecords(const Console& console, std::vector<UpdateRecord> records) {
    std::sort(records.begin(), records.end(),
              [](const UpdateRecord& a, const UpdateRecord& b) { return a.copy < b.copy; });
    if (console.options.json) {
        PrintLine(console.env.out, UpdateAllJson(records));
    } else {
        PrintTable(console.env.out, records);
    }
}

// 6 when every device already held the image; 1 when any does not hold it now; 5 when some
// were written but the device answered no read of it; else 0.
int AllStatus(const std::vector<UpdateRecord>& records) {
    const auto all = [&](auto test) { return std::all_of(records.begin(), records.end(), test); };
    if (all([](const UpdateRecord& r) { return r.result == UpdateRecord::Result::Current; }))
        return CliExit::kAlreadyCurrent;
    if (!all([](const UpdateRecord& r) {
            return r.result == UpdateRecord::Result::Updated ||
                   r.result == UpdateRecord::Result::Current;
        }))
        return CliExit::kFailed;
    return all([](const UpdateRecord& r) { return !UpdateRecord::Unreadable(r.unverified); })
               ? CliExit::kDone
               : CliExit::kNotVerified;
}

// After a signal, what state the devices were left in, and what to do.
std::string_view StoppedDevicesText(const std::vector<UpdateRecord>& records) {
    const auto any = [&](DeviceState state) {
        return std::any_of(records.begin(), records.end(), [&](const UpdateRecord& r) {
            return r.result == UpdateRecord::Result::Stopped && r.left == state;
        });
    };
    if (any(DeviceState::Incomplete)) return kDevicesPartlyWrittenText;
    if (any(DeviceState::UpdateMode)) return kDevicesInUpdateModeText;
    return kNoDeviceChangedText;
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

namespace {

// Everything update --all holds from the discovery to the table.
struct AllDevices {
    std::vector<UpdateRecord> notRun;  // copies seen on one side only, or several times
    std::vector<Device> devices;
    std::vector<Device*> ready;  // those whose copy slot was free, in their row order
};

// A device that cannot run: its record says why, now.
void Settle(Device& d, UpdateRecord::Result result, std::string error) {
    d.record.result = result;
    d.record.error = std::move(error);
    d.settled = true;
}

// Discovery, then each device's slot, MIDI client and link; nothing is sent yet. The exit
// status when there is nothing to run.
std::optional<int> Prepare(const Console& console, MidiSystem& listing,
                           const std::vector<std::string>& outputs,
                           const std::vector<std::string>& inputs, const InterruptSource& interrupt,
                           AllDevices& all) {
    const CliOptions& options = console.options;
    const CliEnvironment& env = console.env;
    ConsoleLines& lines = console.lines;

    for (CopyDiscovery& c : DiscoverEveryCopy(outputs, inputs)) {
        if (!c.found.deviceFound()) {
            UpdateRecord& r = all.notRun.emplace_back();
            r.copy = c.copy;
            r.result = UpdateRecord::Result::NotUpdated;
            r.error = DeviceMessageLines(c.found.deviceMessage, "");
            continue;
        }
        Device& d = all.devices.emplace_back();
        d.record.copy = c.copy;
        d.record.output = c.found.outputPort;
        d.record.input = c.found.inputPort;
    }
    if (all.devices.empty()) {
        console.Error(kNoDeviceText);
        console.Note(FormatText(kAllLookedForFormat, {DeviceNamePattern(1), DeviceNamePattern(1),
                                                      std::to_string(kInstanceSlotCount)}));
        if (!all.notRun.empty()) PrintRecords(console, all.notRun);
        return CliExit::kNoSingleDevice;
    }
    if (PortCountRuleDisables(listing, outputs, inputs)) {
        console.Error(kPortCountRuleText);
        return CliExit::kNoSingleDevice;
    }

    for (Device& d : all.devices) {
        const int copy = d.record.copy;
        d.slot = InstanceSlot::Claim(copy, env.slotBaseName);
        if (!d.slot.held()) {
            Settle(d, UpdateRecord::Result::Skipped,
                   FormatText(kCopyRunningFormat,
                              {std::to_string(copy), InstanceSlotName(copy, env.slotBaseName)}));
            if (!options.quiet)
                lines.Print(CopyPrefix(copy) + FormatText(kSkippedFormat, {d.record.error}));
            continue;
        }
        all.ready.push_back(&d);
    }
    lines.SetRowCount(all.ready.size());
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < all.ready.size(); ++i) {
        Device& d = *all.ready[i];
        const std::string prefix = CopyPrefix(d.record.copy);
        MidiOpenFailure why;
        d.system =
            env.openMidiSystem(SameSystem(listing, options.midi), &why, OpenLimits(interrupt));
        if (!d.system->opened()) {
            Settle(d, UpdateRecord::Result::Failed, why.summary);
            console.Error(prefix + why.summary);
            console.Note(why.details);
            continue;
        }
        DeviceRun::Settings settings;
        settings.images = console.images;
        settings.command = CliCommand::Update;
        settings.verify = options.verify;
        settings.force = options.force;
        settings.timing = env.timing;
        settings.verbose = TracesMessages(options);
        settings.display = {i, prefix, options.quiet};
        settings.display.waitNoteAfter = env.waitNoteAfter;
        settings.start = start;
        settings.holder = DeviceLockHolder("rqt60-cli", d.record.copy);
        d.run = std::make_unique<DeviceRun>(*d.system, lines, settings);
        std::string reason;
        if (const int failed = d.run->Open(d.record.output, d.record.input, &reason)) {
            Settle(d, UpdateRecord::Result::Failed, std::string(MessageText(failed)));
            console.Error(prefix + d.record.error);
            console.Note(reason);
            d.run.reset();
        }
    }
    return std::nullopt;
}

// Starts every prepared run (none when Ctrl+C or SIGTERM came during the set-up) and waits for
// their ends; a signal first interrupts them all. Every run is joined on return. True when a
// signal stopped them.
bool RunAll(AllDevices& all, const InterruptSource& interrupt,
            std::chrono::milliseconds waitNoteAfter) {
    bool interrupted = interrupt.Pending();
    uint64_t started = 0;
    DoneCounter done;
    for (Device* d : all.ready) {
        if (interrupted || !d->run) continue;
        if (done.ok() && d->run->Start(done)) {
            ++started;
        } else {
            Settle(*d, UpdateRecord::Result::Failed, std::string(kCannotStartRunText));
            d->run.reset();
        }
    }
    const WaitTick tick{WaitNoteInterval(waitNoteAfter), [&all] {
                            for (Device* d : all.ready)
                                if (d->run) d->run->NoteLongWait();
                        }};
    if (!interrupted) interrupted = !WaitForWorkers(done, started, interrupt, &tick);
    for (Device* d : all.ready) {
        if (d->run && interrupted) d->run->Interrupt();
    }
    for (Device* d : all.ready) {
        if (d->run) d->run->Join();
    }
    return interrupted;
}

// Each device's record, the table, and the exit status; then every client closed.
int Summarise(const Console& console, AllDevices& all, bool interrupted,
              const InterruptSource& interrupt) {
    console.lines.Release();
    std::vector<UpdateRecord> records = all.notRun;
    for (Device& d : all.devices) {
        if (d.run) {
            UpdateRecord r = RecordRun(*d.run, interrupted, console.options.verify);
            r.copy = d.record.copy;
            r.output = d.record.output;
            r.input = d.record.input;
            d.record = std::move(r);
        } else if (interrupted && !d.settled) {
            d.record.result = UpdateRecord::Result::Stopped;  // never started
        }
        records.push_back(d.record);
    }
    PrintRecords(console, records);
    int status = AllStatus(records);
    if (interrupted) {
        const int signal = interrupt.Take();
        console.lines.Print(StoppedLine(signal, StoppedDevicesText(records)));
        status = StoppedExit(signal);
    }
    for (Device& d : all.devices) {
        d.run.reset();
        if (d.system) status = CloseSystemOrExit(console, *d.system, status);
    }
    return status;
}

}  // namespace

int UpdateAll(const Console& console, MidiSystem& listing, const std::vector<std::string>& outputs,
              const std::vector<std::string>& inputs, const InterruptSource& interrupt) {
    AllDevices all;
    if (const std::optional<int> status =
            Prepare(console, listing, outputs, inputs, interrupt, all))
        return *status;
    const bool interrupted = RunAll(all, interrupt, console.env.waitNoteAfter);
    return Summarise(console, all, interrupted, interrupt);
}

}  // namespace rqt60
