/*
 * Turns silence into a busy display with a restartable timer: Start and Activity rearm it, its
 * timeout calls Show, and the next Activity, Hold or Stop calls Hide. While showing_ is set, the
 * bar's real range and value live in the members instead of the widget.
 */
#include "app/wait_indicator.h"

#include <QProgressBar>
#include <QWidget>

namespace rqt60 {

WaitIndicator::WaitIndicator(QWidget* window, QProgressBar* bar)
    : QObject(window), window_(window), bar_(bar) {
    quiet_.setSingleShot(true);
    quiet_.setInterval(kQuietBeforeWaitShown);
    connect(&quiet_, &QTimer::timeout, this, &WaitIndicator::Show);
}

void WaitIndicator::setQuietLimit(std::chrono::milliseconds limit) {
    quiet_.setInterval(limit);
}

void WaitIndicator::Start() {
    running_ = true;
    Activity();
}

void WaitIndicator::Activity() {
    Hide();
    // Starting a running QTimer restarts it, so the full quiet time has to pass after the latest
    // call. Outside a run it stays off.
    if (running_) quiet_.start();
}

void WaitIndicator::Hold() {
    Hide();
    quiet_.stop();
}

void WaitIndicator::Stop() {
    running_ = false;
    Hold();
}

void WaitIndicator::SetBarRange(int maximum) {
    // Setting the widget now would end its busy look; Hide passes the stored number on.
    if (showing_)
        barMaximum_ = maximum;
    else
        bar_->setRange(0, maximum);
}

void WaitIndicator::SetBarValue(int value) {
    if (showing_)
        barValue_ = value;
    else
        bar_->setValue(value);
}

int WaitIndicator::barMaximum() const {
    return showing_ ? barMaximum_ : bar_->maximum();
}

int WaitIndicator::barValue() const {
    return showing_ ? barValue_ : bar_->value();
}

void WaitIndicator::Show() {
    if (!running_ || showing_) return;
    showing_ = true;
    // Saved first, because the 0 to 0 range below resets a value that lies outside it.
    barMaximum_ = bar_->maximum();
    barValue_ = bar_->value();
    bar_->setRange(0, 0);  // busy: the style animates it
    // Not the wait cursor: Exit and the About box still answer.
    window_->setCursor(Qt::BusyCursor);
}

void WaitIndicator::Hide() {
    if (!showing_) return;
    showing_ = false;
    bar_->setRange(0, barMaximum_);
    bar_->setValue(barValue_);
    window_->unsetCursor();
}

}  // namespace rqt60
