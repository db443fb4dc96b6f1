/* SPDX-License-Identifier: Apache-2.0 */
// A slave's run as a coroutine the master's poll cycle drives: it runs at its turn until it
// waits (for time to pass, or for the other slaves), and the cycle resumes it at a later turn.
// A step that waits co_awaits the steps and helpers it calls; the innermost wait hands control
// back to the cycle.
#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace dpmaster {

// A coroutine that ends with true or false (a step passed or failed).
class CycleTask {
 public:
  struct promise_type {
    bool value = false;
    std::coroutine_handle<> caller = std::noop_coroutine();

    CycleTask get_return_object() { return CycleTask(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept {
      // Back to the coroutine that awaited this one; the outermost returns to the cycle.
      struct ToCaller {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> done) noexcept {
          return done.promise().caller;
        }
        void await_resume() noexcept {}
      };
      return ToCaller{};
    }
    void return_value(bool passed) { value = passed; }
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  CycleTask(CycleTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  CycleTask& operator=(CycleTask&&) = delete;
  ~CycleTask() {
    if (handle_) handle_.destroy();
  }

  // Awaited by another coroutine: it runs at once and hands its result back.
  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
    handle_.promise().caller = caller;
    return handle_;
  }
  bool await_resume() const noexcept { return handle_.promise().value; }

  // The outermost task: the cycle starts it once, and learns when it has ended.
  void start() { handle_.resume(); }
  bool done() const { return handle_.done(); }

 private:
  explicit CycleTask(Handle handle) : handle_(handle) {}
  Handle handle_;
};

}  // namespace dpmaster
