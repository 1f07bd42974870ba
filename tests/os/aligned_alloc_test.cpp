// Aligned allocations (the patcher's scan buffer): on the boundary asked for
// wherever the heap stands, and a fault point like every allocation.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "os/fault.h"
#include "os/file_services.h"

namespace {

TEST(AlignedAlloc, StartsOnTheBoundaryWhateverWasTakenBefore) {
  std::vector<void*> before;
  for (size_t odd : {1, 3, 17, 4093, 5000}) {
    before.push_back(os_alloc(odd));  // moves the heap's next free place
    for (size_t alignment : {64, 4096}) {
      SCOPED_TRACE(testing::Message() << "after " << odd << " bytes, alignment " << alignment);
      unsigned char* block = static_cast<unsigned char*>(os_alloc_aligned(alignment, 4096));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
      std::memset(block, 0xA5, 4096);  // all of it is ours
      os_free(block);
    }
  }
  for (void* block : before) os_free(block);
}

TEST(AlignedAlloc, FailsAtItsFaultPointWithoutMemory) {
  os_fault_arm(1, 0);
  errno = 0;
  EXPECT_EQ(os_alloc_aligned(4096, 4096), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_TRUE(os_fault_fired());
  EXPECT_STREQ(os_fault_what(), "alloc");
  void* block = os_alloc_aligned(4096, 4096);
  EXPECT_NE(block, nullptr);
  os_free(block);
  os_fault_disarm();
}

}  // namespace
