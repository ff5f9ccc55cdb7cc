#include "cli/cli_json.h"

#include "cli/console_display.h"
#include "cli/run_support.h"

namespace rqt60 {

namespace {

std::string OrNull(const std::string& text) {
    return text.empty() ? "null" : JsonString(text);
}

std::string PortArray(const std::vector<std::string>& names, const std::string& pattern) {
    std::string json = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        json += i == 0 ? "\n" : ",\n";
        json += "    {\"index\": " + std::to_string(i) + ", \"name\": " + JsonString(names[i]) +
                ", \"match\": " + (names[i].find(pattern) != std::string::npos ? "true" : "false") +
                "}";
    }
    return json + (names.empty() ? "]" : "\n  ]");
}

// An object with one member a line; each value is JSON already.
std::string Object(std::initializer_list<std::pair<std::string_view, std::string>> members) {
    std::string json = "{";
    const char* separator = "\n";
    for (const auto& [key, value] : members) {
        json += separator;
        json += "  \"" + std::string(key) + "\": " + value;
        separator = ",\n";
    }
    return json + "\n}";
}

}  // namespace

std::string JsonString(std::string_view utf8) {
    std::string json = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string ListJson(const ListFacts& f) {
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
        {"message", JsonString(MessageOnOneLine(f.found.deviceMessage))},
    });
}

std::string VersionJson(int copy, const std::string& output, const std::string& input,
                        const VersionReport& report) {
    std::string regions = "[";
    for (size_t i = 0; i < report.rows.size(); ++i) {
        const VersionReportRow& row = report.rows[i];
        regions += i == 0 ? "\n" : ",\n";
        regions +=
            "    {\"region\": " + JsonString(row.label) +
            ", \"device\": " + (row.device ? JsonString(Latin1ToUtf8(*row.device)) : "null") +
            ", \"erased\": " + (row.device ? "false" : "true") +
            ", \"image\": " + (row.image ? JsonString(Latin1ToUtf8(*row.image)) : "null") + "}";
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

}  // namespace rqt60
