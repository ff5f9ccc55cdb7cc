// The rqt60-cli program itself: its streams, exit statuses and Ctrl+C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// POSIX leaves this declaration to the program. Start passes it on, so the child gets the test's
// own environment.
extern char** environ;

namespace rqt60 {
namespace {

// A running rqt60-cli and the read ends of its two output pipes. Finish closes both and reaps the
// process, so it is called once for each child.
struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

Child Start(std::vector<std::string> args) {
    int out[2], err[2];
    Child child;
    // O_CLOEXEC keeps the pipes' own descriptors out of the program: it gets only the copies that
    // dup2 makes at 1 and 2, which do not carry the flag.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    args.insert(args.begin(), RQT60_CLI_PATH);
    std::vector<char*> argv;
    // argv points into the strings of args, so the program path must be inserted before this loop
    // and args left alone until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&child.pid, RQT60_CLI_PATH, &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    // After this the parent closes its write ends. A pipe reports its end only when no write end
    // is open, so ReadToEnd would otherwise wait forever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    child.out = out[0];
    child.err = err[0];
    return child;
}

// Reads `fd` until `text` has arrived (true) or the stream ended (false).
bool ReadUntil(int fd, std::string& into, const std::string& text) {
    char buffer[512];
    while (into.find(text) == std::string::npos) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        into.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

void ReadToEnd(int fd, std::string& into) {
    // Searches for a NUL, which the program's text does not contain, so reading goes on to the
    // end. The literal "\0" would make an empty string, which is found at once.
    ReadUntil(fd, into, std::string(1, '\0'));
}

int Finish(Child& child, std::string& out, std::string& err) {
    ReadToEnd(child.err, err);
    ReadToEnd(child.out, out);
    ::close(child.out);
    ::close(child.err);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    // Death by a signal is reported as a shell does, so a child killed by SIGINT also gives 130
    // (128 + 2). Only the closing line on stderr tells it from a run that handled the signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(CliProcessTest, SimulatedUpdateAndVersion) {
    Child update = Start({"update", "--simulate"});
    std::string out, err;
    EXPECT_EQ(Finish(update, out, err), 0) << err;
    EXPECT_EQ(out, "Version update completed.\n");
    // stderr is a pipe: a line per tenth of the write, no line per block.
    EXPECT_NE(err.find("2/2 write 100%  262144 / 262144 bytes"), std::string::npos) << err;
    EXPECT_EQ(err.find("Data transmit"), std::string::npos);

    Child version = Start({"version", "--simulate"});
    out.clear();
    err.clear();
    EXPECT_EQ(Finish(version, out, err), 0) << err;
    EXPECT_EQ(out, "BOOT  1.00\nSUB   1.10\nMAIN  1.00 -> 1.10\n");
    EXPECT_EQ(err, "");
}

TEST(CliProcessTest, UsageErrorExitsTwo) {
    // 21 is one past the highest instance.
    Child child = Start({"update", "--instance", "21", "--simulate"});
    std::string out, err;
    EXPECT_EQ(Finish(child, out, err), 2);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("usage: rqt60-cli"), std::string::npos);
}

// Ctrl+C or SIGTERM in the pause after the device entered update mode: the run ends at its next
// wait, erases nothing, and says both that and that the device is in update mode.
TEST(CliProcessTest, CtrlCAndSigtermEndTheRunWithTheirOwnStatus) {
    const struct {
        int signal;
        int exitCode;
        const char* line;
    } cases[] = {
        {SIGINT, 130,
         "The run was interrupted. Nothing was erased, but the device is in update mode: run "
         "`rqt60-cli update --force` to complete the update.\n"},
        {SIGTERM, 143,
         "The run was stopped by SIGTERM. Nothing was erased, but the device is in update mode: "
         "run `rqt60-cli update --force` to complete the update.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        Child child = Start({"update", "--simulate"});
        std::string out, err;
        // The signal must wait for this text: sent earlier, it would meet the run in another state
        // and bring a different closing line. Finish then appends the rest to the same err.
        ASSERT_TRUE(ReadUntil(child.err, err, "0/2 Erasing Flash memory.\n")) << err;
        ::kill(child.pid, c.signal);
        EXPECT_EQ(Finish(child, out, err), c.exitCode) << err;
        EXPECT_EQ(out, "");
        EXPECT_TRUE(err.ends_with(c.line)) << err;
        EXPECT_EQ(err.find("write"), std::string::npos) << err;
    }
}

// A terminal that hangs up (an SSH session dropped) or readers that go (`2>&1 | head -4`) in the
// middle of an update do not stop it: the run goes on to a complete, verified update, which is
// what leaves the device whole.
TEST(CliProcessTest, ALostTerminalOrReaderDoesNotStopAnUpdate) {
    for (const bool hangUp : {true, false}) {
        SCOPED_TRACE(hangUp ? "SIGHUP" : "both pipes closed");
        Child child = Start({"update", "--simulate"});
        std::string out, err;
        ASSERT_TRUE(ReadUntil(child.err, err, "Erasing Flash memory.\n")) << err;
        int status = 0;
        if (hangUp) {
            ::kill(child.pid, SIGHUP);
            EXPECT_EQ(Finish(child, out, err), 0) << err;
            EXPECT_EQ(out, "Version update completed.\n") << err;
            continue;
        }
        ::close(child.out);
        ::close(child.err);
        ::waitpid(child.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
}  // namespace rqt60
