#include "sim/sim_options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>

#include "command_line/option_reader.h"
#include "midi/midi_backends.h"
#include "protocol/codec.h"
#include "protocol/messages.h"

namespace rqt60::sim {

const char* const kSimUsageFormat = R"usage(Usage: rqt60-sim [OPTIONS]

A simulated TARN RQT-60 on MIDI ports of its own: a host on the same machine finds it by name
and updates it as it would the device. Runs until SIGINT or SIGTERM. An option takes its value
as --option VALUE or --option=VALUE; -- ends the options.

MIDI
  --midi {0}MIDI system (default: {1}).
                          On JACK the ports are NAME:in and NAME:out; the server is the one
                          JACK_DEFAULT_SERVER names. No server is ever started.
  --name NAME             device name carried by the ports (default "TARN RQT-60";
                          "TARN RQT-60 (2)" for a second device)

Device
  --family N              identity family code, 0..16383 (default 114)
  --member N              identity member code, 0..16383 (default 6)
  --boot STAMP|erased     BOOT region: 4-character version stamp (default "1.00"), or erased
  --sub STAMP|erased      SUB region, likewise (default "1.10")
  --main STAMP|erased     MAIN region, likewise (default "1.00")
  --refuse-update-mode    answer the update-mode request with status 11 (not in update mode)
  --done-replies          answer update mode, erases and writes with a done reply instead of
                          status 0
  --max-read N            answer reads of at most N bytes, 0..16383 (default 16383); longer
                          reads get no answer (0: no read is answered)
  --min-read N            answer reads of at least N bytes, 1..16383 (default 1); shorter
                          reads get no answer (--min-read 4 --max-read 4: only what every
                          device must answer)
  --refuse-other-reads    answer reads outside --min-read..--max-read with status 4 instead

Faults (KIND: any, identity, enter, write, finish, erase, read; N: a count or "all")
  --drop N                lose the replies to N requests of --drop-on KIND (default any)
  --drop-on KIND
  --drop-skip K           let K matching requests through first (default 0)
  --drop-share X          lose a share X (0..1) of all replies at random
  --seed S                seed for --drop-share, so a run repeats (default 1)
  --error-status S        answer status S (1..127) instead of carrying the request out
  --error-count N         ... for N requests (default 1)
  --error-on KIND         ... of this kind (default write)
  --error-skip K          ... after letting K through (default 0)
  --error-repeat R        send R status answers, then carry the request out and answer it
  --late N                hold back the replies to N requests of --late-on KIND (default any)
  --late-on KIND
  --late-skip K           let K matching requests through first (default 0)
  --late-delay MS         release held-back replies MS milliseconds later (default 1500)
  --corrupt-read MODE     damage read replies: checksum, subfunction, notdata, truncated
  --corrupt-count N       ... for N read requests (default 1)
  --ack-only N            answer N requests of --ack-only-on KIND with status 0 without
                          carrying them out (a lost write whose place a repeated
                          acknowledgement took)
  --ack-only-on KIND      (default write)
  --ack-only-skip K       let K matching requests through first (default 0)
  --repeat N              deliver the replies to N requests of --repeat-on KIND twice (default
                          any), as a MIDI system that repeats a cycle does
  --repeat-on KIND
  --repeat-skip K         let K matching requests through first (default 0)

Timing
  --latency MS            wait MS milliseconds before answering each request (default 0)
  --wire-speed            take as long as a MIDI cable at 31250 baud: 320 us per byte,
                          both directions

Output
  --trace                 print each message both ways on stderr, with a timestamp, and
                          on JACK what happens to the ports (connections, xruns)
  --dump-flash FILE       write the whole simulated flash (786432 bytes) to FILE on exit
  --help                  show this text
  --version               show the program's version

Exit status: 0 after SIGINT/SIGTERM, 1 when the ports cannot be opened, the MIDI system goes
away or the flash cannot be written, 2 for a bad command line.
)usage";

std::string SimUsage() {
    // The --midi line from the backend table, its description in the same column as the others'.
    std::string names = MidiBackendNames();
    names.resize(std::max<size_t>(names.size() + 1, 17), ' ');
    std::string text = kSimUsageFormat;
    text.replace(text.find("{0}"), 3, names);
    text.replace(text.find("{1}"), 3, MidiAutomaticChoiceText());
    return text;
}

namespace {

bool ParseInt(const std::string& text, long long lo, long long hi, long long& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && !text.empty() && out >= lo && out <= hi;
}

bool ParseCount(const std::string& text, int& out) {
    if (text == "all") {
        out = -1;
        return true;
    }
    long long v = 0;
    if (!ParseInt(text, 0, 1'000'000'000, v)) return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseKind(const std::string& text, RequestKind& out) {
    static const std::map<std::string, RequestKind> kinds{
        {"any", RequestKind::Any},           {"identity", RequestKind::Identity},
        {"enter", RequestKind::EnterUpdate}, {"write", RequestKind::Write},
        {"finish", RequestKind::Finish},     {"erase", RequestKind::Erase},
        {"read", RequestKind::Read}};
    auto it = kinds.find(text);
    if (it == kinds.end()) return false;
    out = it->second;
    return true;
}

bool ParseStamp(const std::string& text, std::optional<std::string>& out) {
    if (text == "erased") {
        out.reset();
        return true;
    }
    if (text.size() != 4) return false;
    for (char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    out = text;
    return true;
}

// The rule an option group builds, once the whole line is read.
struct RuleOptions {
    bool given = false;
    int count = 1;
    RequestKind on = RequestKind::Any;
    int skip = 0;
};

// What the line has said so far.
struct SimLine {
    explicit SimLine(SimOptions& o) : options(o) {}
    SimOptions& options;
    RuleOptions drop, late, corrupt, fail, ackOnly, repeat;
    int errorStatus = -1;
    int errorRepeat = 0;
    ReadCorruption corruption = ReadCorruption::BadChecksum;
};

// The fault families whose options come in threes: --X N (a count), --X-on KIND, --X-skip K.
struct FaultFamily {
    const char* count;  // the option that gives the count
    const char* on;     // nullptr: the family has no --X-on and no --X-skip
    const char* skip;
    RuleOptions SimLine::*rule;
    bool onOrSkipGives;  // --X-on or --X-skip alone make the rule
};
constexpr FaultFamily kFaultFamilies[] = {
    {"drop", "drop-on", "drop-skip", &SimLine::drop, false},
    {"late", "late-on", "late-skip", &SimLine::late, false},
    {"error-count", "error-on", "error-skip", &SimLine::fail, true},
    {"corrupt-count", nullptr, nullptr, &SimLine::corrupt, false},
    {"ack-only", "ack-only-on", "ack-only-skip", &SimLine::ackOnly, false},
    {"repeat", "repeat-on", "repeat-skip", &SimLine::repeat, false},
};

using Handler = bool (*)(SimLine& line, const std::string& value);

// An option and what it does with its value (none for a flag); false: a bad value.
struct SimOption {
    const char* name;
    bool takesValue;
    Handler handle;
};

// A whole number from lo to hi into `out` (an integer or a duration); false leaves it.
template <typename T>
bool ParseNumber(const std::string& value, long long lo, long long hi, T& out) {
    long long n = 0;
    if (!ParseInt(value, lo, hi, n)) return false;
    out = T(n);
    return true;
}

constexpr SimOption kSimOptions[] = {
    {"refuse-update-mode", false,
     [](SimLine& l, const std::string&) { return l.options.device.refuseUpdateMode = true; }},
    {"refuse-other-reads", false,
     [](SimLine& l, const std::string&) { return l.options.device.refuseOtherReads = true; }},
    {"done-replies", false,
     [](SimLine& l, const std::string&) { return l.options.device.doneReplies = true; }},
    {"wire-speed", false,
     [](SimLine& l, const std::string&) { return l.options.wireSpeed = true; }},
    {"trace", false, [](SimLine& l, const std::string&) { return l.options.trace = true; }},
    {"midi", true,
     [](SimLine& l, const std::string& v) {
         const MidiBackend* backend = FindMidiBackend(v);
         if (backend != nullptr) l.options.midi = backend->choice;
         return backend != nullptr;
     }},
    {"name", true,
     [](SimLine& l, const std::string& v) {
         l.options.name = v;
         return !v.empty();
     }},
    {"family", true,
     [](SimLine& l, const std::string& v) {
         return ParseNumber(v, 0, kMax7x2, l.options.device.family);
     }},
    {"member", true,
     [](SimLine& l, const std::string& v) {
         return ParseNumber(v, 0, kMax7x2, l.options.device.member);
     }},
    {"boot", true,
     [](SimLine& l, const std::string& v) { return ParseStamp(v, l.options.bootStamp); }},
    {"sub", true,
     [](SimLine& l, const std::string& v) { return ParseStamp(v, l.options.subStamp); }},
    {"main", true,
     [](SimLine& l, const std::string& v) { return ParseStamp(v, l.options.mainStamp); }},
    {"latency", true,
     [](SimLine& l, const std::string& v) {
         return ParseNumber(v, 0, 3'600'000, l.options.latency);
     }},
    {"late-delay", true,
     [](SimLine& l, const std::string& v) {
         return ParseNumber(v, 0, 3'600'000, l.options.lateDelay);
     }},
    {"dump-flash", true,
     [](SimLine& l, const std::string& v) {
         l.options.dumpFlash = v;
         return !v.empty();
     }},
    {"max-read", true,
     [](SimLine& l, const std::string& v) {
         return ParseNumber(v, 0, kMaxBlockLength, l.options.device.maxReadLength);
     }},
    {"min-read", true,
     [](SimLine& l, const std::string& v) {
         return ParseNumber(v, 1, kMaxBlockLength, l.options.device.minReadLength);
     }},
    {"drop-share", true,
     [](SimLine& l, const std::string& v) {
         char* end = nullptr;
         const double share = std::strtod(v.c_str(), &end);
         if (v.empty() || *end != '\0' || !(share >= 0.0 && share <= 1.0)) return false;
         l.options.faults.dropShare = share;
         return true;
     }},
    {"seed", true,
     [](SimLine& l, const std::string& v) {
         return ParseNumber(v, 0, 0xFFFFFFFFLL, l.options.faults.seed);
     }},
    {"error-status", true,
     [](SimLine& l, const std::string& v) { return ParseNumber(v, 1, 127, l.errorStatus); }},
    {"error-repeat", true,
     [](SimLine& l, const std::string& v) { return ParseNumber(v, 1, 1000, l.errorRepeat); }},
    {"corrupt-read", true,
     [](SimLine& l, const std::string& v) {
         static const std::map<std::string, ReadCorruption> modes{
             {"checksum", ReadCorruption::BadChecksum},
             {"subfunction", ReadCorruption::WrongSubFunction},
             {"notdata", ReadCorruption::NotData},
             {"truncated", ReadCorruption::Truncated}};
         const auto it = modes.find(v);
         if (it == modes.end()) return false;
         l.corruption = it->second;
         l.corrupt.given = true;
         return true;
     }},
};

// A fault family's three options, by what each does to its rule.
bool HandleFamilyOption(SimLine& line, std::string_view name, const std::string& value) {
    for (const FaultFamily& f : kFaultFamilies) {
        RuleOptions& r = line.*f.rule;
        if (name == f.count) {
            r.given = true;
            return ParseCount(value, r.count);
        }
        if (f.on != nullptr && name == f.on) {
            if (f.onOrSkipGives) r.given = true;
            return ParseKind(value, r.on);
        }
        if (f.skip != nullptr && name == f.skip) {
            if (f.onOrSkipGives) r.given = true;
            return ParseNumber(value, 0, 1'000'000'000, r.skip);
        }
    }
    return false;
}

// The reader's table: every entry of kSimOptions, then every family's options, then --help and
// --version; an option's id is its position here.
std::vector<OptionSpec> OptionTable() {
    std::vector<OptionSpec> table;
    auto add = [&](std::string_view name, bool takesValue) {
        table.push_back({name, 0, takesValue, static_cast<int>(table.size())});
    };
    for (const SimOption& o : kSimOptions) add(o.name, o.takesValue);
    for (const FaultFamily& f : kFaultFamilies) {
        add(f.count, true);
        if (f.on != nullptr) add(f.on, true);
        if (f.skip != nullptr) add(f.skip, true);
    }
    add("help", false);
    add("version", false);
    return table;
}

// The fault rules the whole line asked for, in the order the model applies them.
void AddFaultRules(const SimLine& line, FaultPlan& faults) {
    auto add = [&](FaultRule::Action action, const RuleOptions& r) {
        FaultRule rule;
        rule.action = action;
        rule.on = r.on;
        rule.count = r.count;
        rule.skip = r.skip;
        faults.rules.push_back(rule);
        return &faults.rules.back();
    };
    if (line.drop.given) add(FaultRule::Action::Drop, line.drop);
    if (line.ackOnly.given) add(FaultRule::Action::AckWithoutDoing, line.ackOnly);
    if (line.repeat.given) add(FaultRule::Action::Duplicate, line.repeat);
    if (line.late.given) add(FaultRule::Action::Late, line.late);
    if (line.errorStatus >= 0) {
        FaultRule* rule = add(
            line.errorRepeat > 0 ? FaultRule::Action::StatusThenAnswer : FaultRule::Action::Status,
            line.fail);
        rule->status = static_cast<uint8_t>(line.errorStatus);
        rule->repeat = line.errorRepeat > 0 ? line.errorRepeat : 1;
    }
    if (line.corrupt.given) {
        RuleOptions corrupt = line.corrupt;
        corrupt.on = RequestKind::Read;
        add(FaultRule::Action::CorruptRead, corrupt)->corruption = line.corruption;
    }
}

}  // namespace

ParseResult ParseSimOptions(const std::vector<std::string>& args, SimOptions& options,
                            std::string* error) {
    auto bad = [&](std::string why) {
        if (error) *error = std::move(why);
        return ParseResult::Bad;
    };
    SimLine line(options);
    line.fail.on = RequestKind::Write;
    line.ackOnly.on = RequestKind::Write;

    const std::vector<OptionSpec> table = OptionTable();
    OptionReader words(table, args);
    for (OptionEvent e; words.Next(e);) {
        using Kind = OptionEvent::Kind;
        if (e.kind == Kind::Word) return bad("unexpected argument \"" + e.value + "\"");
        if (e.kind == Kind::Unknown) return bad("unknown or ambiguous option " + e.written);
        const std::string name = "--" + std::string(e.option->name);
        if (e.kind == Kind::MissingValue) return bad(name + " needs a value");
        if (e.kind == Kind::UnexpectedValue) return bad(name + " takes no value");
        if (e.option->name == "help") return ParseResult::Help;
        if (e.option->name == "version") return ParseResult::Version;
        const size_t index = static_cast<size_t>(e.option->id);
        const bool ok = index < std::size(kSimOptions)
                            ? kSimOptions[index].handle(line, e.value)
                            : HandleFamilyOption(line, e.option->name, e.value);
        if (!ok) return bad("bad value \"" + e.value + "\" for " + name);
    }
    if (!words.rest().empty())  // after "--"
        return bad("unexpected argument \"" + words.rest().front() + "\"");

    if ((line.fail.given || line.errorRepeat > 0) && line.errorStatus < 0)
        return bad("--error-count, --error-on, --error-repeat need --error-status");
    AddFaultRules(line, options.faults);
    return ParseResult::Run;
}

}  // namespace rqt60::sim
