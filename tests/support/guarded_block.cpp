// SPDX-License-Identifier: Apache-2.0
#include "support/guarded_block.h"

#include <gtest/gtest.h>

#include "support/guarded_pages.h"

namespace dps_test {

// Maps enough whole pages for the block plus one guard page, and places the block against the
// guard; if the mapping fails, data_ stays null and the destructor unmaps nothing.
GuardedBlock::GuardedBlock(size_t size)
    : pages_(nullptr), pages_size_(0), data_(nullptr), size_(size) {
  const size_t page = guarded_pages::page_size();
  const size_t count = (size + page - 1) / page + 1;  // the block's pages and the guard
  pages_ = guarded_pages::map_with_guard(count);
  EXPECT_NE(pages_, nullptr) << "no guarded pages for " << size << " bytes";
  if (pages_ == nullptr) return;
  pages_size_ = count;
  // With 4096-byte pages, size 10 gives count 2 and offset 4086.
  data_ = static_cast<uint8_t*>(pages_) + (count - 1) * page - size;
  for (size_t i = 0; i < size; ++i) data_[i] = static_cast<uint8_t>(i + 1);
}

GuardedBlock::~GuardedBlock() {
  if (pages_ != nullptr) guarded_pages::unmap(pages_, pages_size_);
}

}  // namespace dps_test
