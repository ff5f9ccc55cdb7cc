/*
 * Spells out status bits in two passes over a shrinking copy of them: first the bits with a word
 * in the table, in table order, then whatever is left, lowest bit first, as hex.
 */
#include "midi/jack/jack_status_text.h"

#include <array>
#include <cstdio>
#include <utility>

namespace rqt60 {
namespace {

constexpr std::array<std::pair<unsigned, const char*>, 13> kStatusWords{{
    {JackFailure, "failed"},
    {JackInvalidOption, "invalid option"},
    {JackNameNotUnique, "name not unique"},
    {JackServerStarted, "server started"},
    {JackServerFailed, "server failed"},
    {JackServerError, "server error"},
    {JackNoSuchClient, "no such client"},
    {JackLoadFailure, "load failure"},
    {JackInitFailure, "init failure"},
    {JackShmFailure, "shared memory failure"},
    {JackVersionError, "version mismatch"},
    {JackBackendError, "backend error"},
    {JackClientZombie, "client zombified"},
}};

std::string Hex(unsigned value) {
    // The longest text from a 32-bit value, 0x and eight digits with the terminator, takes 11
    // bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

std::string JackStatusText(unsigned bits) {
    std::string text = Hex(bits);
    const char* separator = ": ";
    unsigned unnamed = bits;
    for (const auto& [bit, words] : kStatusWords) {
        if ((bits & bit) == 0) continue;
        text += separator;
        text += words;
        separator = ", ";
        unnamed &= ~bit;
    }
    // Ends once the last leftover bit is cleared, so 0x2001 gives "0x2001: failed, 0x2000".
    for (unsigned bit = 1; unnamed != 0; bit <<= 1) {
        if ((unnamed & bit) == 0) continue;
        text += separator + Hex(bit);
        separator = ", ";
        unnamed &= ~bit;
    }
    return text;
}

}  // namespace rqt60
