// The window's taskbar button shows how far a run that changes the device has come, and red
// when it failed. Quietly does nothing where the shell offers no taskbar list. Window thread
// only; COM must be initialised on it.
#pragma once

#include <windows.h>

struct ITaskbarList3;

namespace rqt60 {

class TaskbarProgress {
  public:
    TaskbarProgress() = default;
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // Once the window's button exists (the "TaskbarButtonCreated" message, or at start-up).
    void Attach(HWND window);
    void Show(int value, int maximum);
    void Busy();    // a wait of unknown length
    void Failed();  // red at the position reached, until the next run
    void Clear();

  private:
    HWND window_ = nullptr;
    ITaskbarList3* list_ = nullptr;
};

}  // namespace rqt60
