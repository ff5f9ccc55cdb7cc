// Test helper: claims an instance slot under a test base name, prints its number (0 when
// refused) and holds it until its standard input closes.
//   slot_holder BASE_NAME [NUMBER]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "discovery/instance_slots.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    rqt60::InstanceSlot slot = argc > 2 ? rqt60::InstanceSlot::Claim(std::atoi(argv[2]), argv[1])
                                        : rqt60::InstanceSlot::ClaimLowestFree(argv[1]);
    std::printf("%d\n", slot.number());
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}
