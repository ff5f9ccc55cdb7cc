// Start-up: the copy's number in its window title, and the 21st copy refused, across processes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QScreen>
#include <map>
#include <ostream>
#include <vector>

#include "app/application.h"
#include "dialog_rig.h"

namespace rqt60::test {
namespace {

// A slot base name of this test run's own, so it never meets a running program.
std::string TestBaseName(const char* what) {
    return "rqt60-app-test " + std::to_string(::getpid()) + " " + what;
}

struct TitleCase {
    const char* name;
    std::vector<int> held;  // slots other copies hold
    int number;
    const char* title;
};

// Test output names the case instead of dumping its bytes.
void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

class CopyTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(CopyTitle, TakesLowestFreeSlotAndShowsIt) {
    const TitleCase& c = GetParam();
    const std::string base = TestBaseName(c.name);
    std::vector<InstanceSlot> others;
    for (int n : c.held) others.push_back(InstanceSlot::Claim(n, base));

    VirtualMidiSystem midi;
    QString title;
    CVx9UpdatorApp::Setup setup;
    setup.slotBaseName = base;
    setup.midi = &midi;
    setup.onWindowShown = [&](CVx9UpdatorDlg& dialog) {
        title = dialog.windowTitle();
        dialog.reject();
    };
    CVx9UpdatorApp app(setup);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.GetInstanceNumber(), c.number);
    EXPECT_EQ(title, c.title);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopyTitle,
    ::testing::Values(TitleCase{"First", {}, 1, "TARN RQT-60 System v1.10 Updater"},
                      TitleCase{"Third", {1, 2}, 3, "TARN RQT-60 System v1.10 Updater (3)"},
                      TitleCase{"GapIsFilled", {1, 3}, 2, "TARN RQT-60 System v1.10 Updater (2)"}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return info.param.name; });

// Copies after the first open moved from where the first opens, one step further each, down and
// to the right, and stay on the screen however many run.
TEST(CopyPlacement, EachCopyOneStepFurtherAndOnScreen) {
    std::map<int, QRect> frames;
    for (int n : {1, 2, 3, 19, 20}) {
        DialogRig rig(DeviceWithThroughPort(), DeviceModel{}, n);
        frames[n] = rig.dialog.frameGeometry();
        ASSERT_NE(rig.dialog.screen(), nullptr);
        EXPECT_TRUE(rig.dialog.screen()->availableGeometry().contains(frames[n])) << "copy " << n;
    }
    const QPoint step = frames[2].topLeft() - frames[1].topLeft();
    EXPECT_GT(step.x(), 0);
    EXPECT_GT(step.y(), 0);
    EXPECT_EQ(frames[3].topLeft() - frames[1].topLeft(), 2 * step);
    EXPECT_NE(frames[20].topLeft(), frames[19].topLeft());
}

// Runs this test program as another copy (see app_test_main.cpp) and returns what it printed.
QStringList RunCopy(const std::string& base) {
    QProcess copy;
    copy.start(QCoreApplication::applicationFilePath(),
               {"--init-instance", QString::fromStdString(base)});
    if (!copy.waitForFinished(30000)) {
        copy.kill();
        copy.waitForFinished();
        return {"did not end"};
    }
    return QString::fromUtf8(copy.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(InstanceLimit, TwentyFirstCopyIsRefusedWithoutWindow) {
    const std::string base = TestBaseName("limit");
    std::vector<InstanceSlot> running;
    for (int n = 1; n <= 19; ++n) running.push_back(InstanceSlot::Claim(n, base));

    // With 19 held the copy gets the last slot and its window.
    EXPECT_EQ(RunCopy(base),
              (QStringList{"window\tTARN RQT-60 System v1.10 Updater (20)", "number\t20"}));

    running.push_back(InstanceSlot::Claim(20, base));
    const QString caption = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    EXPECT_EQ(RunCopy(base),
              (QStringList{"box\t" + caption +
                               "\tIt is forbidden to launch more than 20 instance of this "
                               "application.\t" +
                               QString::number(QMessageBox::NoIcon),
                           "number\t0"}));
    // The running copies keep their slots.
    for (const InstanceSlot& slot : running) EXPECT_TRUE(slot.held());
    EXPECT_FALSE(InstanceSlot::Claim(7, base).held());
}

}  // namespace
}  // namespace rqt60::test
