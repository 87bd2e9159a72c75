// The stack a host's first call of a member takes. An ELF host binds its
// calls into the module lazily unless it is linked with -Wl,-z,now: the
// first call of each member runs the dynamic linker's resolver first, on
// the caller's stack. This executable is built twice, bound lazily and
// bound at load (OLK_BOUND_AT_LOAD); each measures its first call and a
// second one.
#include <olk/definition/Node.hpp>

#include <gtest/gtest.h>

#include <cstdio>

#include "TreeTesting.hpp"

namespace olk::test {
namespace {

#if !defined(_WIN32)
TEST(FirstCall, TheResolverRunsOnTheCallersStackUnlessBoundAtLoad) {
  Node root("root", "", "");
  constexpr std::size_t kStack = 256 * 1024;  // room for any system's smallest
  bool boHas = true;
  (void)uStackUsed(kStack, [&] { boHas = root.strId.empty(); });  // the measure's own first time
  const std::size_t uFirst = uStackUsed(kStack, [&] { boHas = root.boHasChildren(); });
  const std::size_t uSecond = uStackUsed(kStack, [&] { boHas = root.boHasChildren(); });
  EXPECT_FALSE(boHas);
  std::printf(
      "the first call of a member: %zu bytes of stack, the second: %zu (a call's first 512 bytes are "
      "not seen)\n",
      uFirst, uSecond);
#if defined(OLK_BOUND_AT_LOAD)
  // Bound at load, the first call costs what every later one does.
  EXPECT_LE(uFirst, uSecond + 64);
#else
  // The resolver's frames: at most 4 KiB.
  EXPECT_LE(uFirst, 4096u);
#endif
}
#endif

}  // namespace
}  // namespace olk::test
