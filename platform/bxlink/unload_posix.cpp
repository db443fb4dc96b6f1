// SPDX-License-Identifier: Apache-2.0
// POSIX: the board threads stop and are joined when the library unloads or the process exits,
// so no thread outlives the code it runs.
#include "bxlink/board_threads.h"

namespace bxsim {
namespace {

struct StopAtUnload {
  ~StopAtUnload() {
    Sim& board_set = sim();
    std::unique_lock lock(board_set.mutex);
    stop_threads(board_set, lock);
  }
} stop_at_unload;

}  // namespace
}  // namespace bxsim
