#include "sim/sim_options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>

#include "midi/midi_backends.h"

namespace rqt60::sim {

const char* const kSimUsage = R"usage(Usage: rqt60-sim [OPTIONS]

A simulated TARN RQT-60 on MIDI ports of its own: a host on the same machine finds it by name
and updates it as it would the device. Runs until SIGINT or SIGTERM. An option takes its value
as --option VALUE or --option=VALUE; -- ends the options.

MIDI
  --midi alsa|jack        MIDI system (default: ALSA when its sequencer opens, else JACK).
                          On JACK the ports are NAME:in and NAME:out; the server is the one
                          JACK_DEFAULT_SERVER names. No server is ever started.
  --name NAME             device name carried by the ports (default "TARN RQT-60";
                          "TARN RQT-60 (2)" for a second device)

Device
  --family N              identity family code, 0..16383 (default 114)
  --member N              identity member code, 0..16383 (default 6)
  --boot STAMP|erased     BOOT region: 4-character version stamp (default "1.00"), or erased
  --sub STAMP|erased      SUB region, likewise
  --main STAMP|erased     MAIN region, likewise
  --refuse-update-mode    answer the update-mode request with status 11 (not in update mode)
  --max-read N            answer reads of at most N bytes, 0..16383 (default 16383); longer
                          reads get no answer (0: no read is answered)
  --refuse-long-reads     answer reads longer than --max-read with status 4 instead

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

// Every option; getopt_long returns the entry's position in this table plus kOptionBase.
constexpr int kOptionBase = 1000;
constexpr option kLongOptions[] = {
    {"refuse-update-mode", no_argument, nullptr, kOptionBase + 0},
    {"refuse-long-reads", no_argument, nullptr, kOptionBase + 1},
    {"wire-speed", no_argument, nullptr, kOptionBase + 2},
    {"trace", no_argument, nullptr, kOptionBase + 3},
    {"help", no_argument, nullptr, kOptionBase + 4},
    {"midi", required_argument, nullptr, kOptionBase + 5},
    {"name", required_argument, nullptr, kOptionBase + 6},
    {"family", required_argument, nullptr, kOptionBase + 7},
    {"member", required_argument, nullptr, kOptionBase + 8},
    {"boot", required_argument, nullptr, kOptionBase + 9},
    {"sub", required_argument, nullptr, kOptionBase + 10},
    {"main", required_argument, nullptr, kOptionBase + 11},
    {"latency", required_argument, nullptr, kOptionBase + 12},
    {"late-delay", required_argument, nullptr, kOptionBase + 13},
    {"dump-flash", required_argument, nullptr, kOptionBase + 14},
    {"drop", required_argument, nullptr, kOptionBase + 15},
    {"late", required_argument, nullptr, kOptionBase + 16},
    {"error-count", required_argument, nullptr, kOptionBase + 17},
    {"corrupt-count", required_argument, nullptr, kOptionBase + 18},
    {"drop-on", required_argument, nullptr, kOptionBase + 19},
    {"late-on", required_argument, nullptr, kOptionBase + 20},
    {"error-on", required_argument, nullptr, kOptionBase + 21},
    {"drop-skip", required_argument, nullptr, kOptionBase + 22},
    {"late-skip", required_argument, nullptr, kOptionBase + 23},
    {"error-skip", required_argument, nullptr, kOptionBase + 24},
    {"drop-share", required_argument, nullptr, kOptionBase + 25},
    {"seed", required_argument, nullptr, kOptionBase + 26},
    {"error-status", required_argument, nullptr, kOptionBase + 27},
    {"error-repeat", required_argument, nullptr, kOptionBase + 28},
    {"corrupt-read", required_argument, nullptr, kOptionBase + 29},
    {"ack-only", required_argument, nullptr, kOptionBase + 30},
    {"ack-only-on", required_argument, nullptr, kOptionBase + 31},
    {"ack-only-skip", required_argument, nullptr, kOptionBase + 32},
    {"max-read", required_argument, nullptr, kOptionBase + 33},
    {"repeat", required_argument, nullptr, kOptionBase + 34},
    {"repeat-on", required_argument, nullptr, kOptionBase + 35},
    {"repeat-skip", required_argument, nullptr, kOptionBase + 36},
    {"version", no_argument, nullptr, kOptionBase + 37},
    {nullptr, 0, nullptr, 0},
};
// Long options only. '-': a word that is no option comes back in place (as 1), so it is refused
// where it stands; ':': a missing value comes back as ':', and getopt prints nothing.
constexpr char kShortOptions[] = "-:";

// The option getopt_long could not take, as the user wrote it.
std::string OptionText(int failed, const char* word) {
    if (failed >= kOptionBase) return std::string("--") + kLongOptions[failed - kOptionBase].name;
    const std::string text(word);
    return text.substr(0, text.find('='));
}

}  // namespace

ParseResult ParseSimOptions(const std::vector<std::string>& args, SimOptions& options,
                            std::string* error) {
    auto bad = [&](std::string why) {
        if (error) *error = std::move(why);
        return ParseResult::Bad;
    };
    RuleOptions drop, late, corrupt, fail, ackOnly, repeat;
    fail.on = RequestKind::Write;
    ackOnly.on = RequestKind::Write;
    int errorStatus = -1;
    int errorRepeat = 0;
    ReadCorruption corruption = ReadCorruption::BadChecksum;

    // getopt_long wants argv as it comes to main: a program name, then writable strings.
    std::vector<std::string> words{"rqt60-sim"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    optind = 0;  // glibc: start afresh, as for a new program
    opterr = 0;
    for (int r; (r = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr)) != -1;) {
        if (r == 1) return bad("unexpected argument \"" + std::string(optarg) + "\"");
        if (r == ':') return bad(OptionText(optopt, nullptr) + " needs a value");
        if (r == '?') {
            const char* word = argv[static_cast<size_t>(optind) - 1];
            if (optopt >= kOptionBase) return bad(OptionText(optopt, word) + " takes no value");
            return bad("unknown or ambiguous option " + OptionText(0, word));
        }
        const std::string option = std::string("--") + kLongOptions[r - kOptionBase].name;
        const std::string value = optarg != nullptr ? optarg : "";
        if (option == "--help") return ParseResult::Help;
        if (option == "--version") return ParseResult::Version;
        if (option == "--refuse-update-mode") options.device.refuseUpdateMode = true;
        if (option == "--refuse-long-reads") options.device.refuseLongReads = true;
        if (option == "--wire-speed") options.wireSpeed = true;
        if (option == "--trace") options.trace = true;
        if (optarg == nullptr) continue;

        long long n = 0;
        auto badValue = [&] { return bad("bad value \"" + value + "\" for " + option); };

        if (option == "--midi") {
            const MidiBackend* backend = FindMidiBackend(value);
            if (backend == nullptr) return badValue();
            options.midi = backend->choice;
        } else if (option == "--name") {
            if (value.empty()) return badValue();
            options.name = value;
        } else if (option == "--family" || option == "--member") {
            if (!ParseInt(value, 0, 16383, n)) return badValue();
            (option == "--family" ? options.device.family : options.device.member) =
                static_cast<uint32_t>(n);
        } else if (option == "--boot") {
            if (!ParseStamp(value, options.bootStamp)) return badValue();
        } else if (option == "--sub") {
            if (!ParseStamp(value, options.subStamp)) return badValue();
        } else if (option == "--main") {
            if (!ParseStamp(value, options.mainStamp)) return badValue();
        } else if (option == "--latency" || option == "--late-delay") {
            if (!ParseInt(value, 0, 3'600'000, n)) return badValue();
            (option == "--latency" ? options.latency : options.lateDelay) =
                std::chrono::milliseconds(n);
        } else if (option == "--dump-flash") {
            if (value.empty()) return badValue();
            options.dumpFlash = value;
        } else if (option == "--max-read") {
            if (!ParseInt(value, 0, 16383, n)) return badValue();
            options.device.maxReadLength = static_cast<uint32_t>(n);
        } else if (option == "--drop" || option == "--late" || option == "--error-count" ||
                   option == "--corrupt-count" || option == "--ack-only" || option == "--repeat") {
            RuleOptions& r = option == "--drop"          ? drop
                             : option == "--late"        ? late
                             : option == "--error-count" ? fail
                             : option == "--ack-only"    ? ackOnly
                             : option == "--repeat"      ? repeat
                                                         : corrupt;
            if (!ParseCount(value, r.count)) return badValue();
            r.given = true;
        } else if (option == "--drop-on" || option == "--late-on" || option == "--error-on" ||
                   option == "--ack-only-on" || option == "--repeat-on") {
            RuleOptions& r = option == "--drop-on"     ? drop
                             : option == "--late-on"   ? late
                             : option == "--error-on"  ? fail
                             : option == "--repeat-on" ? repeat
                                                       : ackOnly;
            if (!ParseKind(value, r.on)) return badValue();
            if (&r == &fail) fail.given = true;
        } else if (option == "--drop-skip" || option == "--late-skip" || option == "--error-skip" ||
                   option == "--ack-only-skip" || option == "--repeat-skip") {
            RuleOptions& r = option == "--drop-skip"     ? drop
                             : option == "--late-skip"   ? late
                             : option == "--error-skip"  ? fail
                             : option == "--repeat-skip" ? repeat
                                                         : ackOnly;
            if (!ParseInt(value, 0, 1'000'000'000, n)) return badValue();
            r.skip = static_cast<int>(n);
            if (&r == &fail) fail.given = true;
        } else if (option == "--drop-share") {
            char* end = nullptr;
            const double share = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(share >= 0.0 && share <= 1.0)) return badValue();
            options.faults.dropShare = share;
        } else if (option == "--seed") {
            if (!ParseInt(value, 0, 0xFFFFFFFFLL, n)) return badValue();
            options.faults.seed = static_cast<uint32_t>(n);
        } else if (option == "--error-status") {
            if (!ParseInt(value, 1, 127, n)) return badValue();
            errorStatus = static_cast<int>(n);
        } else if (option == "--error-repeat") {
            if (!ParseInt(value, 1, 1000, n)) return badValue();
            errorRepeat = static_cast<int>(n);
        } else if (option == "--corrupt-read") {
            static const std::map<std::string, ReadCorruption> modes{
                {"checksum", ReadCorruption::BadChecksum},
                {"subfunction", ReadCorruption::WrongSubFunction},
                {"notdata", ReadCorruption::NotData},
                {"truncated", ReadCorruption::Truncated}};
            auto it = modes.find(value);
            if (it == modes.end()) return badValue();
            corruption = it->second;
            corrupt.given = true;
        } else {
            return bad("unknown option " + option);
        }
    }

    if (optind < argc)  // after "--"
        return bad("unexpected argument \"" + words[static_cast<size_t>(optind)] + "\"");

    if ((fail.given || errorRepeat > 0) && errorStatus < 0)
        return bad("--error-count, --error-on, --error-repeat need --error-status");
    auto add = [&](FaultRule::Action action, const RuleOptions& r) {
        FaultRule rule;
        rule.action = action;
        rule.on = r.on;
        rule.count = r.count;
        rule.skip = r.skip;
        options.faults.rules.push_back(rule);
        return &options.faults.rules.back();
    };
    if (drop.given) add(FaultRule::Action::Drop, drop);
    if (ackOnly.given) add(FaultRule::Action::AckWithoutDoing, ackOnly);
    if (repeat.given) add(FaultRule::Action::Duplicate, repeat);
    if (late.given) add(FaultRule::Action::Late, late);
    if (errorStatus >= 0) {
        FaultRule* rule =
            add(errorRepeat > 0 ? FaultRule::Action::StatusThenAnswer : FaultRule::Action::Status,
                fail);
        rule->status = static_cast<uint8_t>(errorStatus);
        rule->repeat = errorRepeat > 0 ? errorRepeat : 1;
    }
    if (corrupt.given) {
        corrupt.on = RequestKind::Read;
        add(FaultRule::Action::CorruptRead, corrupt)->corruption = corruption;
    }
    return ParseResult::Run;
}

}  // namespace rqt60::sim
