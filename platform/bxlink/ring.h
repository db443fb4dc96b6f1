// SPDX-License-Identifier: Apache-2.0
// A queue in one array that wraps around: it grows (doubling) when it holds more than ever
// before and never shrinks, so a board that keeps exchanging allocates nothing more.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bxsim {

template <typename T>
class Ring {
 public:
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  // The element i places behind the front.
  T& operator[](size_t i) { return slots_[(head_ + i) & (slots_.size() - 1)]; }
  T& front() { return (*this)[0]; }

  void push_back(const T& value) {
    if (count_ == slots_.size()) grow();
    (*this)[count_++] = value;
  }
  void pop_front() {
    head_ = (head_ + 1) & (slots_.size() - 1);
    --count_;
  }
  // Removes the element i places behind the front; those behind it move up.
  void erase(size_t i) {
    for (; i + 1 < count_; ++i) (*this)[i] = (*this)[i + 1];
    --count_;
  }
  template <typename Pred>
  void erase_if(Pred pred) {
    size_t kept = 0;
    for (size_t i = 0; i < count_; ++i) {
      if (pred((*this)[i])) continue;
      if (kept != i) (*this)[kept] = (*this)[i];
      ++kept;
    }
    count_ = kept;
  }
  void clear() {
    head_ = 0;
    count_ = 0;
  }

 private:
  void grow() {
    std::vector<T> more(std::max<size_t>(4, 2 * slots_.size()));  // a power of two
    for (size_t i = 0; i < count_; ++i) more[i] = (*this)[i];
    slots_.swap(more);
    head_ = 0;
  }

  std::vector<T> slots_;
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace bxsim
