// Makes a long wait for the device visible. The worker's display calls are the window's only
// news from a run; when none has come for a while (an erase may take 30 s, an unanswered
// identity request 10 s each), the progress bar goes busy and the window shows the busy cursor.
// The next call that changes what the window shows ends both and gives the bar back its range
// and position, so the texts and the bar still show where a run stopped. A call that changes
// nothing (a block sent again, with the same status line) is no news: the wait goes on showing,
// so a device that stopped answering never looks like a program that hangs. While the wait
// shows, the run's range and position for the bar are kept here and given to it at the end.
//
// The bar moves by itself while busy, which tells the user the program is alive without a
// text beside the ones the status line has. Window thread only.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

class QProgressBar;
class QWidget;

namespace rqt60 {

// How long the worker may stay quiet before the window shows that it waits.
inline constexpr std::chrono::milliseconds kQuietBeforeWaitShown{1000};

class WaitIndicator : public QObject {
  public:
    WaitIndicator(QWidget* window, QProgressBar* bar);

    // A run begins: the quiet time counts from now.
    void Start();
    // A display call: the worker is not waiting; the quiet time counts again from now.
    void Activity();
    // A box is up: the user, not the device, is awaited until the next Activity.
    void Hold();
    // The run has ended.
    void Stop();

    // The bar's own range and position, as the run sets them; kept while the wait shows.
    void SetBarRange(int maximum);
    void SetBarValue(int value);
    int barMaximum() const;
    int barValue() const;

    bool showing() const { return showing_; }
    void setQuietLimit(std::chrono::milliseconds limit);

  private:
    void Show();
    void Hide();

    QWidget* window_;
    QProgressBar* bar_;
    QTimer quiet_;
    bool running_ = false;
    bool showing_ = false;
    // The bar's own state while it shows busy.
    int barMaximum_ = 0;
    int barValue_ = 0;
};

}  // namespace rqt60
