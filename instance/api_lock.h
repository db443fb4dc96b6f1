/* SPDX-License-Identifier: Apache-2.0 */
// The api lock, held for a scope; release() lets a call drop it before its scope ends.
#pragma once

#include "instance/os.h"

namespace dps {

class ApiLock {
 public:
  ApiLock() { os::lock_enter(); }
  ~ApiLock() { release(); }
  ApiLock(const ApiLock&) = delete;
  ApiLock& operator=(const ApiLock&) = delete;

  void release() {
    if (held_) os::lock_leave();
    held_ = false;
  }

 private:
  bool held_ = true;
};

}  // namespace dps
