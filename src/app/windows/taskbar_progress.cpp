/*
 * Passes progress to the shell's taskbar list over COM: Attach obtains the object once, the other
 * calls use it for the remembered window, and the destructor releases it. While list_ is null they
 * do nothing.
 */
#include "app/windows/taskbar_progress.h"

#include <shobjidl.h>

namespace rqt60 {

TaskbarProgress::~TaskbarProgress() {
    if (list_ != nullptr) list_->Release();
}

void TaskbarProgress::Attach(HWND window) {
    // Stored before the early return: a repeated Attach takes the new handle and keeps the object.
    window_ = window;
    if (list_ != nullptr) return;
    void* list = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskbarList3, &list))) {
        list_ = static_cast<ITaskbarList3*>(list);
        // The interface requires HrInit before its other methods, so an object that fails it is
        // dropped.
        if (FAILED(list_->HrInit())) {
            list_->Release();
            list_ = nullptr;
        }
    }
}

void TaskbarProgress::Show(int value, int maximum) {
    if (list_ == nullptr || maximum <= 0) return;
    list_->SetProgressState(window_, TBPF_NORMAL);
    list_->SetProgressValue(window_, static_cast<ULONGLONG>(value),
                            static_cast<ULONGLONG>(maximum));
}

void TaskbarProgress::Busy() {
    if (list_ != nullptr) list_->SetProgressState(window_, TBPF_INDETERMINATE);
}

void TaskbarProgress::Failed() {
    if (list_ != nullptr) list_->SetProgressState(window_, TBPF_ERROR);
}

void TaskbarProgress::Clear() {
    if (list_ != nullptr) list_->SetProgressState(window_, TBPF_NOPROGRESS);
}

}  // namespace rqt60
