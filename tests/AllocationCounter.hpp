#ifndef OLK_DEFINITION_TESTS_ALLOCATION_COUNTER_HPP
#define OLK_DEFINITION_TESTS_ALLOCATION_COUNTER_HPP

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The test executable replaces the global operator new and delete. On ELF the
// module's allocations resolve to the same replacement, so everything the
// module allocates on behalf of a test is seen here. Counters are kept per
// thread: a scope sees the allocations of the thread that made it.
namespace olk::test {

// Whether the module's allocations reach this executable's operator new: on
// ELF they do; a Windows DLL allocates through the C++ runtime DLL instead,
// and there the executable replaces nothing (see AllocationCounter.cpp).
#if defined(_WIN32)
inline constexpr bool kboModuleAllocationsCounted = false;
#else
inline constexpr bool kboModuleAllocationsCounted = true;
#endif

// Skips the running test where the module's allocations cannot be counted.
#define OLK_NEEDS_MODULE_ALLOCATIONS()                                           \
  do {                                                                           \
    if (!::olk::test::kboModuleAllocationsCounted)                               \
      GTEST_SKIP() << "the module's allocations are not counted on this system"; \
  } while (false)

// Counts the allocations made on this thread while the scope lives.
class AllocationScope {
 public:
  AllocationScope() noexcept;
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;

  // Number of allocations since the scope began.
  std::size_t uCount() const noexcept;
  // Bytes allocated and not freed since the scope began; negative when the
  // scope freed more than it allocated.
  std::int64_t iLiveBytes() const noexcept;
  // The largest iLiveBytes seen since the scope began.
  std::int64_t iPeakBytes() const noexcept;

 private:
  std::size_t uCountStart;
  std::int64_t iLiveStart;
};

// Makes the allocation uNth (1 for the next) on this thread throw
// std::bad_alloc while the scope lives; each later allocation succeeds.
// boFailed reports whether that failure happened.
class AllocationFailure {
 public:
  explicit AllocationFailure(std::size_t uNth) noexcept;
  ~AllocationFailure();
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;

  bool boFailed() const noexcept;
};

// While the scope lives, this thread's frees only mark the block as free;
// the scope's end gives the blocks back to the C library. So a measure of
// the stack that freeing code takes leaves out the C library's own, which
// varies with its state.
class FreesDeferred {
 public:
  FreesDeferred() noexcept;
  ~FreesDeferred();
  FreesDeferred(const FreesDeferred&) = delete;
  FreesDeferred& operator=(const FreesDeferred&) = delete;
};

// A block freed on this thread, as FreesRecorded records it.
struct FreedBlock {
  const void* pv;
  std::size_t uBytes;
};

// While the scope lives, each block this thread frees is appended to vec,
// as long as vec has room left in its capacity: reserve it beforehand, so
// that recording allocates nothing. boComplete reports whether every free
// found room.
class FreesRecorded {
 public:
  explicit FreesRecorded(std::vector<FreedBlock>& vec) noexcept;
  ~FreesRecorded();
  FreesRecorded(const FreesRecorded&) = delete;
  FreesRecorded& operator=(const FreesRecorded&) = delete;

  bool boComplete() const noexcept;
};

}  // namespace olk::test

#endif
