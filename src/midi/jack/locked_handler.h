// A handler one thread may replace while another calls it: the call runs under the lock, so once
// Set returns the previous handler is not called again (a call in progress ends first). A
// handler must therefore never replace itself.
#pragma once

#include <functional>
#include <mutex>

namespace rqt60 {

template <typename... Args>
class LockedHandler {
  public:
    void Set(std::function<void(Args...)> handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void Call(Args... args) {
        std::lock_guard lock(mutex_);
        if (handler_) handler_(args...);
    }

  private:
    std::mutex mutex_;  // guards handler_, held while it runs
    std::function<void(Args...)> handler_;
};

}  // namespace rqt60
