#include "AllocationCounter.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

struct Counters {
  std::size_t uCount = 0;
  std::int64_t iLive = 0;
  std::int64_t iPeak = 0;
  std::size_t uFailIn = 0;  // 0: never fail; 1: fail the next allocation
  bool boFailed = false;
  bool boDeferFrees = false;
  void* pvDeferred = nullptr;  // blocks freed while frees are deferred, linked through their headers
  std::vector<olk::test::FreedBlock>* pvecFrees = nullptr;  // where frees are recorded, or null
  bool boFreesLost = false;                                 // a free found no room there
};

thread_local Counters tlCounters;

// Replaced on ELF only. A Windows DLL allocates through the C++ runtime DLL,
// while inline code of Node, its destructor among it, runs in this
// executable: a replacement here would be handed the DLL's blocks to free,
// which on Windows corrupts the heap. There the counters stay at zero, and
// the tests that need them are skipped.
#if !defined(_WIN32)
// Every block carries its size in a header, so that live bytes can be kept
// without relying on sized delete.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// The header: the block's size, and the link to the next deferred block.
struct Header {
  std::size_t uBytes;
  void* pvNext;
};
static_assert(sizeof(Header) <= kHeader);

void* pAllocate(std::size_t uBytes) {
  Counters& counters = tlCounters;
  if (counters.uFailIn != 0 && --counters.uFailIn == 0) {
    counters.boFailed = true;
    throw std::bad_alloc();
  }
  // libc++'s strings may ask for nearly SIZE_MAX bytes: the header must not
  // wrap the size round to a small block.
  if (uBytes > SIZE_MAX - kHeader) throw std::bad_alloc();
  void* pBlock = std::malloc(uBytes + kHeader);
  if (pBlock == nullptr) throw std::bad_alloc();
  static_cast<Header*>(pBlock)->uBytes = uBytes;
  ++counters.uCount;
  counters.iLive += static_cast<std::int64_t>(uBytes);
  counters.iPeak = std::max(counters.iPeak, counters.iLive);
  return static_cast<unsigned char*>(pBlock) + kHeader;
}

void vFree(void* p) noexcept {
  if (p == nullptr) return;
  void* pBlock = static_cast<unsigned char*>(p) - kHeader;
  Header* const pHeader = static_cast<Header*>(pBlock);
  Counters& counters = tlCounters;
  counters.iLive -= static_cast<std::int64_t>(pHeader->uBytes);
  if (counters.pvecFrees != nullptr) {
    if (counters.pvecFrees->size() < counters.pvecFrees->capacity())
      counters.pvecFrees->push_back({p, pHeader->uBytes});
    else
      counters.boFreesLost = true;
  }
  if (counters.boDeferFrees) {
    pHeader->pvNext = counters.pvDeferred;
    counters.pvDeferred = pBlock;
    return;
  }
  std::free(pBlock);
}
#endif

}  // namespace

#if !defined(_WIN32)
void* operator new(std::size_t uBytes) { return pAllocate(uBytes); }
void* operator new[](std::size_t uBytes) { return pAllocate(uBytes); }
void* operator new(std::size_t uBytes, const std::nothrow_t&) noexcept {
  try {
    return pAllocate(uBytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t uBytes, const std::nothrow_t& tag) noexcept {
  return operator new(uBytes, tag);
}
void operator delete(void* p) noexcept { vFree(p); }
void operator delete[](void* p) noexcept { vFree(p); }
void operator delete(void* p, std::size_t) noexcept { vFree(p); }
void operator delete[](void* p, std::size_t) noexcept { vFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { vFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { vFree(p); }
#endif

namespace olk::test {

AllocationScope::AllocationScope() noexcept : uCountStart(tlCounters.uCount), iLiveStart(tlCounters.iLive) {
  tlCounters.iPeak = tlCounters.iLive;
}

std::size_t AllocationScope::uCount() const noexcept { return tlCounters.uCount - uCountStart; }
std::int64_t AllocationScope::iLiveBytes() const noexcept { return tlCounters.iLive - iLiveStart; }
std::int64_t AllocationScope::iPeakBytes() const noexcept { return tlCounters.iPeak - iLiveStart; }

AllocationFailure::AllocationFailure(std::size_t uNth) noexcept {
  tlCounters.uFailIn = uNth;
  tlCounters.boFailed = false;
}
AllocationFailure::~AllocationFailure() { tlCounters.uFailIn = 0; }
bool AllocationFailure::boFailed() const noexcept { return tlCounters.boFailed; }

FreesDeferred::FreesDeferred() noexcept { tlCounters.boDeferFrees = true; }

FreesDeferred::~FreesDeferred() {
  Counters& counters = tlCounters;
  counters.boDeferFrees = false;
#if !defined(_WIN32)
  while (counters.pvDeferred != nullptr) {
    void* const pBlock = counters.pvDeferred;
    counters.pvDeferred = static_cast<Header*>(pBlock)->pvNext;
    std::free(pBlock);
  }
#endif
}

FreesRecorded::FreesRecorded(std::vector<FreedBlock>& vec) noexcept {
  tlCounters.pvecFrees = &vec;
  tlCounters.boFreesLost = false;
}
FreesRecorded::~FreesRecorded() { tlCounters.pvecFrees = nullptr; }
bool FreesRecorded::boComplete() const noexcept { return !tlCounters.boFreesLost; }

}  // namespace olk::test
