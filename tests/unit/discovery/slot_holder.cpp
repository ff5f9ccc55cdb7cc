// Test helper: claims an instance slot under a test base name, prints its number (0 when
// refused) and holds it until its standard input closes. NUMBER 0 takes the lowest free one;
// UID makes it claim as that user (and group), as another user's copy would.
//   slot_holder BASE_NAME [NUMBER [UID]]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "discovery/instance_slots.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (argc > 3) {
        const auto id = static_cast<uid_t>(std::atoi(argv[3]));
        if (::setgid(id) != 0 || ::setuid(id) != 0) return 3;
    }
    const int number = argc > 2 ? std::atoi(argv[2]) : 0;
    rqt60::InstanceSlot slot = number != 0 ? rqt60::InstanceSlot::Claim(number, argv[1])
                                           : rqt60::InstanceSlot::ClaimLowestFree(argv[1]);
    std::printf("%d\n", slot.number());
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}
