/*
 * Turns the simulator's command line into SimOptions and builds its help text, both from one
 * option table, so a new entry there is parsed and documented together. Each entry's handler
 * checks its value and writes it either straight into SimOptions or into a SimLine, which gathers
 * what several options say about one fault. The fault rules are built after the last word is read,
 * so related options may come in any order. A handler reports a bad value by returning false, and
 * the parser then words the error.
 */
#include "sim/sim_options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>

#include "command_line/option_help.h"
#include "command_line/option_table.h"
#include "midi/midi_backends.h"
#include "protocol/codec.h"
#include "protocol/messages.h"

namespace rqt60::sim {

namespace {

constexpr std::string_view kSimUsageIntro = R"usage(Usage: rqt60-sim [OPTIONS]

A simulated TARN RQT-60 on MIDI ports of its own: a host on the same machine finds it by name
and updates it as it would the device. Runs until SIGINT or SIGTERM. An option takes its value
as --option VALUE or --option=VALUE; -- ends the options.
)usage";

constexpr std::string_view kSimExitText = R"usage(
Exit status: 0 after SIGINT/SIGTERM, 1 when the ports cannot be opened, the MIDI system goes
away or the flash cannot be written, 2 for a bad command line.
)usage";

// The MIDI systems' names (alsa|jack) and the automatic choice come from the backend table.
constexpr std::string_view kSystemsMark = "{systems}";
constexpr std::string_view kAutomaticMark = "{automatic}";

// Accepts a decimal number that fills the whole text: "12x", "+5", " 5" and an empty text fail,
// and a number too large for long long fails rather than wraps. `out` can be changed even when the
// result is false ("12x" leaves 12 in it), so callers pass a scratch variable and copy it on
// success.
bool ParseInt(const std::string& text, long long lo, long long hi, long long& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && !text.empty() && out >= lo && out <= hi;
}

bool ParseCount(const std::string& text, int& out) {
    if (text == "all") {
        // "all" is stored as -1, which no typed number can produce because the accepted range
        // starts at 0.
        out = -1;
        return true;
    }
    long long v = 0;
    if (!ParseInt(text, 0, 1'000'000'000, v)) return false;
    // The upper limit of 1,000,000,000 fits a 32-bit int, so the cast loses nothing.
    out = static_cast<int>(v);
    return true;
}

// Names match exactly, case included; an unknown one leaves `out` as it was.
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
    // An empty optional means an erased region: MakeModel then sets no stamp there. The word has
    // six characters, so it can't be mistaken for a four-character stamp.
    if (text == "erased") {
        out.reset();
        return true;
    }
    // Four characters of printable ASCII, space to tilde. A byte of 0x80 or more fails whichever
    // way char is signed: as a negative value it is below 0x20, as a positive one above 0x7E.
    if (text.size() != 4) return false;
    for (char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    out = text;
    return true;
}

// The rule an option group builds, once the whole line is read.
struct RuleOptions {
    // Tells a rule that was asked for from one that merely holds defaults.
    bool given = false;
    // How many requests the rule hits; -1 stands for "all".
    int count = 1;
    RequestKind on = RequestKind::Any;
    int skip = 0;
};

// What the line has said so far.
struct SimLine {
    // Holds a reference to the caller's options, so handlers change them while the line is still
    // being read.
    explicit SimLine(SimOptions& o) : options(o) {}
    SimOptions& options;
    // One set per fault family, so a repeated option overwrites instead of adding a rule: `--drop
    // 1 --drop 3` gives a single rule with count 3.
    RuleOptions drop, late, corrupt, fail, ackOnly, repeat;
    // -1 means no --error-status was given; accepted values are 1 to 127, so the two can't
    // collide.
    int errorStatus = -1;
    // 0 means no --error-repeat was given; accepted values start at 1.
    int errorRepeat = 0;
    ReadCorruption corruption = ReadCorruption::BadChecksum;
    std::optional<ParseResult> special;  // --help or --version: nothing more is read
};

// A whole number from lo to hi into `out` (an integer or a duration); false leaves it.
template <typename T>
bool ParseNumber(const std::string& value, long long lo, long long hi, T& out) {
    // T(n) does not check for narrowing, so a caller's lo and hi must lie within what T can hold.
    long long n = 0;
    if (!ParseInt(value, lo, hi, n)) return false;
    out = T(n);
    return true;
}

template <bool DeviceConfig::*member>
bool SetDevice(SimLine& line, const std::string&) {
    // The value of the assignment, true, is also the handler's result, so a plain switch can't be
    // rejected.
    return line.options.device.*member = true;
}

template <std::optional<std::string> SimOptions::*stamp>
bool SetStamp(SimLine& line, const std::string& value) {
    return ParseStamp(value, line.options.*stamp);
}

// The fault families' options come in threes, --X N (a count), --X-on KIND and --X-skip K, each
// into the family's rule; `gives`: --X-on or --X-skip alone make the rule.
template <RuleOptions SimLine::*rule>
bool RuleCount(SimLine& line, const std::string& value) {
    (line.*rule).given = true;
    // A count of 0 is valid and still makes a rule, with count 0.
    return ParseCount(value, (line.*rule).count);
}

// With `gives` false, the kind alone asks for nothing: `--drop-on read` without --drop adds no
// rule. With it true, as for --error-on, the family counts as given, and the parser then insists
// on --error-status.
template <RuleOptions SimLine::*rule, bool gives = false>
bool RuleOn(SimLine& line, const std::string& value) {
    if (gives) (line.*rule).given = true;
    return ParseKind(value, (line.*rule).on);
}

template <RuleOptions SimLine::*rule, bool gives = false>
bool RuleSkip(SimLine& line, const std::string& value) {
    if (gives) (line.*rule).given = true;
    return ParseNumber(value, 0, 1'000'000'000, (line.*rule).skip);
}

template <ParseResult result>
bool Special(SimLine& line, const std::string&) {
    // Returning true keeps this from being reported as a bad value; the parser looks at `special`
    // right after the handler.
    line.special = result;
    return true;
}

constexpr std::string_view kSkipHelp = "let K matching requests through first (default 0)";

// In --help's order.
constexpr Option<SimLine> kSimOptions[] = {
    {"midi", 0, kSystemsMark,
     "MIDI system (default: {automatic}).\n"
     "On JACK the ports are NAME:in and NAME:out; the server is the one\n"
     "JACK_DEFAULT_SERVER names. No server is ever started.",
     [](SimLine& l, const std::string& v) {
         const MidiBackend* backend = FindMidiBackend(v);
         if (backend != nullptr) l.options.midi = backend->choice;
         return backend != nullptr;
     },
     "MIDI"},
    {"name", 0, "NAME",
     "device name carried by the ports (default \"TARN RQT-60\";\n"
     "\"TARN RQT-60 (2)\" for a second device)",
     [](SimLine& l, const std::string& v) {
         l.options.name = v;
         return !v.empty();
     }},
    {"family", 0, "N", "identity family code, 0..16383 (default 114)",
     [](SimLine& l, const std::string& v) {
         // The limit is the largest number two 7-bit bytes can carry, 127 + 128 * 127 = 16383,
         // which matches how the reply listener puts a family code together.
         return ParseNumber(v, 0, kMax7x2, l.options.device.family);
     },
     "Device"},
    {"member", 0, "N", "identity member code, 0..16383 (default 6)",
     [](SimLine& l, const std::string& v) {
         return ParseNumber(v, 0, kMax7x2, l.options.device.member);
     }},
    {"boot", 0, "STAMP|erased",
     "BOOT region: 4-character version stamp (default \"1.00\"), or erased",
     SetStamp<&SimOptions::bootStamp>},
    {"sub", 0, "STAMP|erased", "SUB region, likewise (default \"1.10\")",
     SetStamp<&SimOptions::subStamp>},
    {"main", 0, "STAMP|erased", "MAIN region, likewise (default \"1.00\")",
     SetStamp<&SimOptions::mainStamp>},
    {"refuse-update-mode", 0, "",
     "answer the update-mode request with status 11 (not in update mode)",
     SetDevice<&DeviceConfig::refuseUpdateMode>},
    {"done-replies", 0, "",
     "answer update mode, erases and writes with a done reply instead of\n"
     "status 0",
     SetDevice<&DeviceConfig::doneReplies>},
    {"max-read", 0, "N",
     "answer reads of at most N bytes, 0..16383 (default 16383); longer\n"
     "reads get no answer (0: no read is answered)",
     [](SimLine& l, const std::string& v) {
         return ParseNumber(v, 0, kMaxBlockLength, l.options.device.maxReadLength);
     }},
    {"min-read", 0, "N",
     "answer reads of at least N bytes, 1..16383 (default 1); shorter\n"
     "reads get no answer (--min-read 4 --max-read 4: only what every\n"
     "device must answer)",
     [](SimLine& l, const std::string& v) {
         return ParseNumber(v, 1, kMaxBlockLength, l.options.device.minReadLength);
     }},
    {"refuse-other-reads", 0, "",
     "answer reads outside --min-read..--max-read with status 4 instead",
     SetDevice<&DeviceConfig::refuseOtherReads>},
    {"drop", 0, "N", "lose the replies to N requests of --drop-on KIND (default any)",
     RuleCount<&SimLine::drop>,
     "Faults (KIND: any, identity, enter, write, finish, erase, read; N: a count or \"all\")"},
    {"drop-on", 0, "KIND", "", RuleOn<&SimLine::drop>},
    {"drop-skip", 0, "K", kSkipHelp, RuleSkip<&SimLine::drop>},
    {"drop-share", 0, "X", "lose a share X (0..1) of all replies at random",
     [](SimLine& l, const std::string& v) {
         char* end = nullptr;
         const double share = std::strtod(v.c_str(), &end);
         // strtod must stop at the terminating zero, so "0.5x" fails. The range test is written as
         // a negation so that "nan" fails too: comparisons with NaN are false, and a plain `share
         // < 0 || share > 1` would let it through.
         if (v.empty() || *end != '\0' || !(share >= 0.0 && share <= 1.0)) return false;
         l.options.faults.dropShare = share;
         return true;
     }},
    {"seed", 0, "S", "seed for --drop-share, so a run repeats (default 1)",
     [](SimLine& l, const std::string& v) {
         return ParseNumber(v, 0, 0xFFFFFFFFLL, l.options.faults.seed);
     }},
    {"error-status", 0, "S", "answer status S (1..127) instead of carrying the request out",
     [](SimLine& l, const std::string& v) { return ParseNumber(v, 1, 127, l.errorStatus); }},
    {"error-count", 0, "N", "... for N requests (default 1)", RuleCount<&SimLine::fail>},
    {"error-on", 0, "KIND", "... of this kind (default write)", RuleOn<&SimLine::fail, true>},
    {"error-skip", 0, "K", "... after letting K through (default 0)",
     RuleSkip<&SimLine::fail, true>},
    {"error-repeat", 0, "R", "send R status answers, then carry the request out and answer it",
     [](SimLine& l, const std::string& v) { return ParseNumber(v, 1, 1000, l.errorRepeat); }},
    {"late", 0, "N", "hold back the replies to N requests of --late-on KIND (default any)",
     RuleCount<&SimLine::late>},
    {"late-on", 0, "KIND", "", RuleOn<&SimLine::late>},
    {"late-skip", 0, "K", kSkipHelp, RuleSkip<&SimLine::late>},
    {"late-delay", 0, "MS", "release held-back replies MS milliseconds later (default 1500)",
     [](SimLine& l, const std::string& v) {
         // At most one hour. A 0 is accepted here and raised to 1 ms by SimDevice.
         return ParseNumber(v, 0, 3'600'000, l.options.lateDelay);
     }},
    {"corrupt-read", 0, "MODE", "damage read replies: checksum, subfunction, notdata, truncated",
     [](SimLine& l, const std::string& v) {
         static const std::map<std::string, ReadCorruption> modes{
             {"checksum", ReadCorruption::BadChecksum},
             {"subfunction", ReadCorruption::WrongSubFunction},
             {"notdata", ReadCorruption::NotData},
             {"truncated", ReadCorruption::Truncated}};
         const auto it = modes.find(v);
         if (it == modes.end()) return false;
         l.corruption = it->second;
         // The mode alone makes the rule, for one read request. --corrupt-count alone makes it
         // too, with the checksum damage SimLine starts with.
         l.corrupt.given = true;
         return true;
     }},
    {"corrupt-count", 0, "N", "... for N read requests (default 1)", RuleCount<&SimLine::corrupt>},
    {"ack-only", 0, "N",
     "answer N requests of --ack-only-on KIND with status 0 without\n"
     "carrying them out (a lost write whose place a repeated\n"
     "acknowledgement took)",
     RuleCount<&SimLine::ackOnly>},
    {"ack-only-on", 0, "KIND", "(default write)", RuleOn<&SimLine::ackOnly>},
    {"ack-only-skip", 0, "K", kSkipHelp, RuleSkip<&SimLine::ackOnly>},
    {"repeat", 0, "N",
     "deliver the replies to N requests of --repeat-on KIND twice (default\n"
     "any), as a MIDI system that repeats a cycle does",
     RuleCount<&SimLine::repeat>},
    {"repeat-on", 0, "KIND", "", RuleOn<&SimLine::repeat>},
    {"repeat-skip", 0, "K", kSkipHelp, RuleSkip<&SimLine::repeat>},
    {"latency", 0, "MS", "wait MS milliseconds before answering each request (default 0)",
     [](SimLine& l, const std::string& v) {
         return ParseNumber(v, 0, 3'600'000, l.options.latency);
     },
     "Timing"},
    {"wire-speed", 0, "",
     "take as long as a MIDI cable at 31250 baud: 320 us per byte,\n"
     "both directions",
     [](SimLine& l, const std::string&) { return l.options.wireSpeed = true; }},
    {"trace", 0, "",
     "print each message both ways on stderr, with a timestamp, and\n"
     "on JACK what happens to the ports (connections, xruns)",
     [](SimLine& l, const std::string&) { return l.options.trace = true; }, "Output"},
    {"dump-flash", 0, "FILE", "write the whole simulated flash (786432 bytes) to FILE on exit",
     [](SimLine& l, const std::string& v) {
         l.options.dumpFlash = v;
         return !v.empty();
     }},
    {"help", 0, "", "show this text", Special<ParseResult::Help>},
    {"version", 0, "", "show the program's version", Special<ParseResult::Version>},
};

// The fault rules the whole line asked for, in the order the model applies them.
void AddFaultRules(const SimLine& line, FaultPlan& faults) {
    // The returned pointer leads into the vector, and the next push_back may move its elements, so
    // it has to be used before add is called again.
    auto add = [&](FaultRule::Action action, const RuleOptions& r) {
        FaultRule rule;
        rule.action = action;
        rule.on = r.on;
        rule.count = r.count;
        rule.skip = r.skip;
        faults.rules.push_back(rule);
        return &faults.rules.back();
    };
    // The order is fixed here, not taken from the command line: `--late 1 --drop 2` still puts the
    // drop rule first.
    if (line.drop.given) add(FaultRule::Action::Drop, line.drop);
    if (line.ackOnly.given) add(FaultRule::Action::AckWithoutDoing, line.ackOnly);
    if (line.repeat.given) add(FaultRule::Action::Duplicate, line.repeat);
    if (line.late.given) add(FaultRule::Action::Late, line.late);
    // Decided by the status, not by fail.given: `--error-status 4` alone gives one rule that
    // answers a single write with status 4.
    if (line.errorStatus >= 0) {
        // `--error-status 4 --error-repeat 3` selects StatusThenAnswer with status 4 and repeat 3;
        // without --error-repeat it is Status with repeat 1.
        FaultRule* rule = add(
            line.errorRepeat > 0 ? FaultRule::Action::StatusThenAnswer : FaultRule::Action::Status,
            line.fail);
        rule->status = static_cast<uint8_t>(line.errorStatus);
        rule->repeat = line.errorRepeat > 0 ? line.errorRepeat : 1;
    }
    if (line.corrupt.given) {
        // A copy, because `line` is const here. The kind is forced to Read, as this family has no
        // option to choose one and would otherwise keep Any.
        RuleOptions corrupt = line.corrupt;
        corrupt.on = RequestKind::Read;
        add(FaultRule::Action::CorruptRead, corrupt)->corruption = line.corruption;
    }
}

}  // namespace

std::vector<OptionSpec> SimOptionSpecs() {
    // The specs must stay in the table's order: the parser uses an event's index to find the
    // handler in kSimOptions.
    return OptionSpecs<SimLine>(kSimOptions);
}

std::string SimUsage() {
    // Replaces the marks in the --midi entry, so the help names the systems the backend table has.
    const HelpFill fills[] = {{kSystemsMark, MidiBackendNames()},
                              {kAutomaticMark, MidiAutomaticChoiceText()}};
    return std::string(kSimUsageIntro) +
           OptionsHelp(SimOptionSpecs(), {.letters = false, .column = 26}, fills) +
           std::string(kSimExitText);
}

// Handlers write into `options` as words are read, so after Bad, Help or Version it may be partly
// changed; Run is the result that means it is complete. `error` is set for Bad alone and may be
// null.
ParseResult ParseSimOptions(const std::vector<std::string>& args, SimOptions& options,
                            std::string* error) {
    auto bad = [&](std::string why) {
        if (error) *error = std::move(why);
        return ParseResult::Bad;
    };
    SimLine line(options);
    // These two families act on writes by default, the others on any kind. Set before the first
    // word is read, so that --error-on and --ack-only-on can still override it.
    line.fail.on = RequestKind::Write;
    line.ackOnly.on = RequestKind::Write;

    const std::vector<OptionSpec> specs = SimOptionSpecs();
    OptionReader words(specs, args);
    for (OptionEvent e; words.Next(e);) {
        using Kind = OptionEvent::Kind;
        if (e.kind == Kind::Word) return bad("unexpected argument \"" + e.value + "\"");
        if (e.kind == Kind::Unknown) return bad("unknown or ambiguous option " + e.written);
        // A plain word or an unknown option has already returned above, so e.option is read just
        // for events that matched a table entry.
        const std::string name = "--" + std::string(e.option->name);
        if (e.kind == Kind::MissingValue) return bad(name + " needs a value");
        if (e.kind == Kind::UnexpectedValue) return bad(name + " takes no value");
        if (!kSimOptions[e.index].handle(line, e.value))
            return bad("bad value \"" + e.value + "\" for " + name);
        // Ends at the first --help or --version: `--help --bogus` shows the help, while `--bogus
        // --help` is an error.
        if (line.special) return *line.special;
    }
    // The simulator takes no positional arguments, so words after "--" are refused as well; a
    // closing "--" with nothing behind it is accepted.
    if (!words.rest().empty())  // after "--"
        return bad("unexpected argument \"" + words.rest().front() + "\"");

    // Checked after the loop, so `--error-count 2 --error-status 4` works in either order. Without
    // this check the other error options would be dropped silently, as no rule is built while
    // errorStatus is -1.
    if ((line.fail.given || line.errorRepeat > 0) && line.errorStatus < 0)
        return bad("--error-count, --error-on, --error-repeat need --error-status");
    // Appends to options.faults.rules without clearing it, so rules the caller had put there stay
    // in front.
    AddFaultRules(line, options.faults);
    return ParseResult::Run;
}

}  // namespace rqt60::sim
