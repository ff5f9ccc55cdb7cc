// The time limits, pauses and retry counts of the procedures, in one place. The programs use
// the built-in values; tests construct a shortened copy. The MIDI layer's own limits (the
// listener's wait, sends, connects, closing) are in midi/midi_timing.h, below this layer.
#pragma once

#include <chrono>

namespace rqt60 {

using std::chrono::milliseconds;

struct UpdateTiming {
    milliseconds identityWait{10000};  // reply to each IdentityRequest
    milliseconds identityPause{500};   // after a time-out while tries remain
    int identityTries = 3;
    milliseconds enterUpdateWait{30000};  // reply to the EnterUpdateRequest
    milliseconds planPause{500};          // between that reply and the plan walk
    milliseconds eraseWait{30000};        // each erase reply, also after an error reply
    milliseconds erasePause{100};         // after an erase error reply
    int eraseErrorsTolerated = 6;         // the seventh ends the erase
    milliseconds writeWait{1000};         // reply to each WriteRequest
    milliseconds writePause{100};         // before a block is sent again
    int writeSendsPerBlock = 32;          // the 32nd failure ends the write
    milliseconds readWait{30000};         // reply to a version or BOOT stamp's ReadRequest
    // The MAIN stamp read for the question before the erase: a device that answers reads does so
    // at once; one that does not must not hold the question back for long.
    milliseconds questionReadWait{2000};
    // Reading back what was written. A read that gets no answer is sent again after the write's
    // wait and pause, not the version report's: a lost reply costs about a second, not 30. Its
    // wait grows with the bytes asked for, by their time on a MIDI 1.0 cable (3125 bytes/s, 8
    // bytes for 7). A block that reads back erased is written again, then read again.
    milliseconds verifyReadWait{1000};
    milliseconds verifyReadWaitPerKiB{375};
    int verifyReadSends = 3;     // sends of one read before it counts as unanswered
    int verifyRepairRounds = 3;  // rounds of writing again what read back erased
};

inline constexpr UpdateTiming kBuiltInTiming{};

}  // namespace rqt60
