#include "discovery/instance_slots.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "discovery/private_directory.h"

extern char** environ;

namespace rqt60 {
namespace {

// A base name of this test run's own, so the tests never meet a running copy of the tool.
std::string TestBaseName() {
    return "rqt60 slot test " + std::to_string(::getpid());
}

// Another process holding (or failing to claim) a slot; it lets go when closed or killed.
class Holder {
  public:
    // `exactly` 0 takes the lowest free number; `uid` >= 0 claims as that user; `env` adds
    // NAME=VALUE entries to its environment.
    explicit Holder(const std::string& base, int exactly = 0, int uid = -1,
                    const std::vector<std::string>& env = {}) {
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::string number = std::to_string(exactly);
        std::string user = std::to_string(uid);
        std::vector<char*> argv{const_cast<char*>(SLOT_HOLDER_PATH),
                                const_cast<char*>(base.c_str())};
        if (exactly != 0 || uid >= 0) argv.push_back(number.data());
        if (uid >= 0) argv.push_back(user.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, SLOT_HOLDER_PATH, &actions, nullptr, argv.data(), envp.data()) !=
            0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input_ = toChild[1];
        output_ = fromChild[0];
        // The child prints its number once the claim is done.
        std::string line;
        char c;
        while (::read(output_, &c, 1) == 1 && c != '\n') line += c;
        number_ = line.empty() ? -1 : std::stoi(line);
    }
    ~Holder() { End(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    int number() const { return number_; }
    pid_t pid() const { return pid_; }
    // Ends the holder normally, or with `signal`, and waits until it is gone.
    void End(int signal = 0) {
        if (pid_ <= 0) return;
        if (signal != 0) ::kill(pid_, signal);
        ::close(input_);
        ::close(output_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int number_ = -1;
};

TEST(InstanceSlotsTest, NamesAndLimitText) {
    EXPECT_EQ(InstanceSlotName(1), "TARN RQT-60 System v1.10 Updater");
    EXPECT_EQ(InstanceSlotName(2), "TARN RQT-60 System v1.10 Updater (2)");
    EXPECT_EQ(InstanceSlotName(20), "TARN RQT-60 System v1.10 Updater (20)");
    EXPECT_EQ(InstanceLimitText(),
              "It is forbidden to launch more than 20 instance of this application.");
}

TEST(InstanceSlotsTest, EachCopyTakesTheLowestFreeNumberAndAnEndedCopyFreesIt) {
    const std::string base = TestBaseName();
    Holder first(base), second(base), third(base);
    EXPECT_EQ(first.number(), 1);
    EXPECT_EQ(second.number(), 2);
    EXPECT_EQ(third.number(), 3);

    second.End();
    Holder fourth(base);
    EXPECT_EQ(fourth.number(), 2);

    first.End(SIGKILL);  // the kernel frees the slot of a copy that never got to clean up
    Holder fifth(base);
    EXPECT_EQ(fifth.number(), 1);
    Holder sixth(base);
    EXPECT_EQ(sixth.number(), 4);
}

TEST(InstanceSlotsTest, TwentyCopiesRunAndTheTwentyFirstIsRefused) {
    const std::string base = TestBaseName();
    std::vector<std::unique_ptr<Holder>> holders;
    for (int n = 1; n <= kInstanceSlotCount; ++n) {
        holders.push_back(std::make_unique<Holder>(base));
        ASSERT_EQ(holders.back()->number(), n);
    }
    EXPECT_EQ(Holder(base).number(), 0);
    EXPECT_FALSE(InstanceSlot::ClaimLowestFree(base).held());

    // The refusal took nothing from the twenty: the freed slot 7 is the only one to be had.
    holders[6]->End(SIGKILL);
    EXPECT_EQ(Holder(base, 8).number(), 0);
    InstanceSlot seventh = InstanceSlot::ClaimLowestFree(base);
    EXPECT_EQ(seventh.number(), 7);
}

// A held slot says who holds it, so a copy that found it taken can tell the user; a free one
// says nothing.
TEST(InstanceSlotsTest, AHeldSlotSaysWhoHoldsIt) {
    const std::string base = TestBaseName();
    EXPECT_EQ(InstanceSlot::HeldBy(1, base), "");
    Holder first(base);
    ASSERT_EQ(first.number(), 1);
    EXPECT_EQ(InstanceSlot::HeldBy(1, base), "slot_holder, process " + std::to_string(first.pid()));
    EXPECT_EQ(InstanceSlot::HeldBy(2, base), "");
    first.End(SIGKILL);
    EXPECT_EQ(InstanceSlot::HeldBy(1, base), "");
}

TEST(InstanceSlotsTest, ClaimsExactlyTheNumberAsked) {
    const std::string base = TestBaseName();
    InstanceSlot five = InstanceSlot::Claim(5, base);
    EXPECT_EQ(five.number(), 5);
    EXPECT_EQ(Holder(base, 5).number(), 0);
    EXPECT_EQ(Holder(base, 6).number(), 6);
    EXPECT_FALSE(InstanceSlot::Claim(0, base).held());
    EXPECT_FALSE(InstanceSlot::Claim(21, base).held());

    five = InstanceSlot{};  // released in this process: another can have it now
    EXPECT_EQ(Holder(base, 5).number(), 5);
}

// Copies of another user (here: nobody) neither take our numbers nor block them: ours are in a
// directory only we can reach, and theirs stay out of it even when pointed at it.
TEST(InstanceSlotsTest, AnotherUsersCopiesNeitherTakeNorBlockOurs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a copy as another user";
    constexpr int kNobody = 65534;
    const std::string base = TestBaseName();
    const std::string directory = InstanceSlotDirectory();
    struct stat st {};
    ASSERT_EQ(::lstat(directory.c_str(), &st), 0) << directory;
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 077, 0u) << directory;

    // As the copy that took root's copy-1 name did, but aimed at our slots' directory.
    const std::vector<std::string> aimedAtOurs{"XDG_RUNTIME_DIR=" + directory};
    Holder othersFirst(base, 1, kNobody, aimedAtOurs);
    ASSERT_EQ(othersFirst.number(), 1);
    InstanceSlot ours = InstanceSlot::ClaimLowestFree(base);
    EXPECT_EQ(ours.number(), 1);
    EXPECT_EQ(Holder(base, 0, kNobody, aimedAtOurs).number(), 2);
    EXPECT_EQ(Holder(base, 2).number(), 2);
}

}  // namespace
}  // namespace rqt60
