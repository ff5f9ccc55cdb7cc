/*
 * Builds the JSON texts of the list, version, verify and update commands by joining strings. Each
 * value is turned into JSON first (JsonString, OrNull, Bool, Seconds), and Object or InlineObject
 * then joins the members without looking at them, so a raw string put into a member would break
 * the output. DeviceMembers gives one device's members to both UpdateJson and UpdateAllJson, which
 * keeps the two alike. Nothing here keeps state or prints.
 */
#include "cli/cli_json.h"

#include <cstdio>
#include <utility>

#include "cli/console.h"
#include "cli/console_display.h"
#include "discovery/discovery.h"

namespace rqt60 {

namespace {

using Members = std::vector<std::pair<std::string_view, std::string>>;

// Empty text means that there is no value, so a reader sees null and never an empty string.
std::string OrNull(const std::string& text) {
    return text.empty() ? "null" : JsonString(text);
}

std::string Bool(bool value) {
    return value ? "true" : "false";
}

std::string Seconds(double seconds) {
    char text[32];
    // Three decimals, rounded: 12.3456 gives 12.346. snprintf cuts off what does not fit the
    // buffer.
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// "index" counts from 0 in the order of `names`. "match" is a plain, case-sensitive substring
// test, so an empty pattern matches every port. No ports give [] on one line.
std::string PortArray(const std::vector<std::string>& names, const std::string& pattern) {
    std::string json = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        json += i == 0 ? "\n" : ",\n";
        json += "    {\"index\": " + std::to_string(i) + ", \"name\": " + JsonString(names[i]) +
                ", \"match\": " + Bool(names[i].find(pattern) != std::string::npos) + "}";
    }
    return json + (names.empty() ? "]" : "\n  ]");
}

// An object with one member a line; each value is JSON already.
std::string Object(const Members& members) {
    std::string json = "{";
    // The first member gets only the line break, each later one a comma before it, so no comma
    // trails the last.
    const char* separator = "\n";
    for (const auto& [key, value] : members) {
        json += separator;
        json += "  \"" + std::string(key) + "\": " + value;
        separator = ",\n";
    }
    return json + "\n}";
}

// The same on one line, as an array's element.
std::string InlineObject(const Members& members) {
    std::string json = "{";
    const char* separator = "";
    for (const auto& [key, value] : members) {
        json += separator;
        json += "\"" + std::string(key) + "\": " + value;
        separator = ", ";
    }
    return json + "}";
}

// The length of the valid UTF-8 sequence that starts at `at`, or 0 when none does there:
// overlong forms, surrogates and code points past U+10FFFF are not valid.
size_t Utf8SequenceLength(std::string_view s, size_t at) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the range tests below,
    // hence the cast. `at` must lie inside `s`, as the lead byte is read unchecked.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte's range depends on the lead. E0 80 AF, an overlong slash, fails as
        // 80 is below A0; ED A0 80, the surrogate U+D800, fails as A0 is above 9F; F4 90 80 80
        // would be U+110000 and fails as 90 is above 8F.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length test must come first: it keeps the reads of this line and the loop inside `s`
    // when a sequence is cut off at the end.
    if (at + length > s.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

// Skipped and NotUpdated share one name, so a reader cannot tell them apart by "result". A value
// not listed here reads as "failed", never as a success.
std::string_view ResultName(UpdateRecord::Result result) {
    switch (result) {
        case UpdateRecord::Result::Updated:
            return "updated";
        case UpdateRecord::Result::Current:
            return "current";
        case UpdateRecord::Result::Stopped:
            return "stopped";
        case UpdateRecord::Result::Skipped:
        case UpdateRecord::Result::NotUpdated:
            return "skipped";
        default:
            return "failed";
    }
}

// The members of one device, in output order. The keys are views of string literals, so the list
// can be returned and its members moved. The reason texts carry their own quotes because Object
// adds none.
Members DeviceMembers(const UpdateRecord& r) {
    const char* unverified = "null";
    switch (r.unverified) {
        case UpdateRecord::Unverified::Option:
            unverified = "\"no-verify\"";
            break;
        case UpdateRecord::Unverified::NoReads:
            unverified = "\"no-reads\"";
            break;
        case UpdateRecord::Unverified::DamagedReads:
            unverified = "\"damaged-reads\"";
            break;
        case UpdateRecord::Unverified::Unsettled:
            unverified = "\"unasked-replies\"";
            break;
        case UpdateRecord::Unverified::No:
            break;
    }
    // A reason for not verifying is given only for a device that ended as updated or current; for
    // other results "not_verified" is null, whatever the record holds.
    const bool done =
        r.result == UpdateRecord::Result::Updated || r.result == UpdateRecord::Result::Current;
    return {
        {"copy", std::to_string(r.copy)},
        {"output", OrNull(r.output)},
        {"input", OrNull(r.input)},
        {"result", JsonString(ResultName(r.result))},
        {"error", OrNull(r.error)},
        {"bytes", std::to_string(r.bytes)},
        {"seconds", r.seconds ? Seconds(*r.seconds) : "null"},
        {"write_seconds", r.ran ? Seconds(r.writeSeconds) : "null"},
        {"verified", Bool(r.verified)},
        {"not_verified", done ? unverified : "null"},
    };
}

}  // namespace

// Walks the bytes once, taking a whole valid sequence or a single byte at a time. For 41 E9 42 it
// keeps A, replaces E9, since 42 cannot follow it, and goes on with B. A sequence cut short, such
// as E2 82 at the end, gives two replacement characters, one a byte.
std::string JsonString(std::string_view bytes) {
    std::string json = "\"";
    for (size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else if (const size_t length = Utf8SequenceLength(bytes, i); length > 0) {
            json.append(bytes.substr(i, length));
            // The whole sequence is consumed here, and `continue` skips the single step below,
            // which would otherwise drop the byte after it.
            i += length;
            continue;
        } else {
            json += "\xEF\xBF\xBD";  // U+FFFD
        }
        ++i;
    }
    return json + "\"";
}

std::string ListJson(const ListFacts& f) {
    // The order of the tests matters: a found device wins, then Disable is reported as "multiple",
    // and what is left is "none".
    const char* device = f.found.deviceFound()                          ? "\"found\""
                         : f.found.commands == CommandDecision::Disable ? "\"multiple\""
                                                                        : "\"none\"";
    return Object({
        {"schema", std::to_string(kJsonSchema)},
        {"copy", std::to_string(f.copy)},
        {"pattern", JsonString(f.pattern)},
        {"midi", JsonString(f.midiSystem)},
        {"outputs", PortArray(f.outputs, f.pattern)},
        {"inputs", PortArray(f.inputs, f.pattern)},
        {"device", device},
        {"output", OrNull(f.found.outputPort)},
        {"input", OrNull(f.found.inputPort)},
        {"message", JsonString(DeviceMessageLines(f.found.deviceMessage, ""))},
    });
}

std::string VersionJson(int copy, const std::string& output, const std::string& input,
                        const VersionReport& report) {
    std::string regions = "[";
    for (size_t i = 0; i < report.rows.size(); ++i) {
        const VersionReportRow& row = report.rows[i];
        regions += i == 0 ? "\n    " : ",\n    ";
        // A row without device bytes is an erased region: "device" is null and "erased" true.
        // Stamps go through Latin1ToUtf8 before JsonString, which would otherwise replace a lone
        // byte such as E9 by U+FFFD.
        regions += InlineObject({
            {"region", JsonString(row.label)},
            {"device", row.device ? JsonString(Latin1ToUtf8(*row.device)) : "null"},
            {"erased", Bool(!row.device)},
            {"image", row.image ? JsonString(Latin1ToUtf8(*row.image)) : "null"},
        });
    }
    regions += "\n  ]";
    return Object({
        {"schema", std::to_string(kJsonSchema)},
        {"copy", std::to_string(copy)},
        {"output", JsonString(output)},
        {"input", JsonString(input)},
        {"regions", regions},
    });
}

std::string VerifyJson(const VerifyFacts& f) {
    // Indexed by VerifyFacts::Result, so the texts must keep the enum's order: Equal is 0, Stopped
    // 3. A new enumerator needs its text here, or the lookup reads past the end.
    static constexpr const char* kResults[] = {"\"equal\"", "\"differs\"", "\"failed\"",
                                               "\"stopped\""};
    const VerifyFindings& found = f.findings;
    return Object({
        {"schema", std::to_string(kJsonSchema)},
        {"copy", std::to_string(f.copy)},
        {"output", JsonString(f.output)},
        {"input", JsonString(f.input)},
        {"result", kResults[static_cast<int>(f.result)]},
        {"error", OrNull(f.error)},
        {"blocks", std::to_string(found.blocks)},
        {"differing", std::to_string(found.differing)},
        {"erased", std::to_string(found.erased)},
        {"first_differing",
         found.firstDiffering >= 0 ? std::to_string(found.firstDiffering) : "null"},
    });
}

std::string UpdateJson(const UpdateRecord& record) {
    // The schema number goes in front of the device's members, at the same level.
    Members members{{"schema", std::to_string(kJsonSchema)}};
    for (auto& member : DeviceMembers(record)) members.push_back(std::move(member));
    return Object(members);
}

std::string UpdateAllJson(const std::vector<UpdateRecord>& records) {
    std::string devices = "[";
    for (size_t i = 0; i < records.size(); ++i) {
        devices += i == 0 ? "\n    " : ",\n    ";
        // The devices keep the order of `records`, one a line, without a schema number of their
        // own; it stands once in the outer object. No records give an empty array, not an error.
        devices += InlineObject(DeviceMembers(records[i]));
    }
    devices += records.empty() ? "]" : "\n  ]";
    return Object({{"schema", std::to_string(kJsonSchema)}, {"devices", devices}});
}

}  // namespace rqt60
