// The stack that freeing a deep tree and searching it take in an optimised
// host, against the figures the README and Node.hpp give: at most 6 KiB to
// free a tree, by destroying its root or removing it, and as much for a
// search (7 KiB with libstdc++'s debug containers), at any depth.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "AllocationCounter.hpp"
#include "TreeTesting.hpp"

// Sanitizers' frames are larger: the README gives their hosts other
// figures. An unoptimised host is held to no figure.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OLK_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define OLK_TEST_SANITIZED 1
#endif
#endif

namespace olk::test {
namespace {

#if !defined(_WIN32) && defined(__OPTIMIZE__) && !defined(OLK_TEST_SANITIZED)
constexpr std::size_t kFreeBytes = 6 * 1024;
#if defined(_GLIBCXX_DEBUG)
constexpr std::size_t kSearchBytes = 7 * 1024;
#else
constexpr std::size_t kSearchBytes = 6 * 1024;
#endif
// uStackUsed does not see the first bytes below the frame it measures from.
constexpr std::size_t kUnseen = 512;

// A chain of 10^5 levels, or a comb of 2 * 10^4 levels with three leaves
// and a branch of three on each, below a child "x" of root.
void vDeepTreeBuild(Node& root, bool boComb) {
  Node* pNode = &root.nodeAdd("x", "", "");
  const std::size_t uLevels = boComb ? 20000 : 100000;
  for (std::size_t u = 0; u < uLevels; ++u) {
    if (boComb) {
      for (const char* sz : {"a", "m", "z"}) pNode->nodeAdd(sz, strLong('l'), "");
      pNode->nodeAdd("b", "", "").nodeAdd("b", "", "").nodeAdd("b", strLong('b'), "");
    }
    pNode = &pNode->nodeAdd("s", "", "");
  }
}

TEST(Stack, FreeingAndSearchingDeepTreesStayWithinTheirFigures) {
  struct Operation {
    const char* szName;
    std::size_t uBound;
    std::function<void(std::unique_ptr<Node>& pRoot)> fn;
  };
  const Operation aOperation[] = {
      {"destroying the root", kFreeBytes, [](std::unique_ptr<Node>& pRoot) { pRoot.reset(); }},
      {"removing the tree", kFreeBytes, [](std::unique_ptr<Node>& pRoot) { pRoot->vNodeRemove("x"); }},
      {"a search that misses", kSearchBytes,
       [](std::unique_ptr<Node>& pRoot) { EXPECT_EQ(pRoot->pNodeFindRecursive("missing"), nullptr); }},
      {"an owner find that misses", kSearchBytes,
       [](std::unique_ptr<Node>& pRoot) { EXPECT_EQ(pRoot->pNodeOwnerFind("missing"), nullptr); }},
  };
  constexpr std::size_t kStack = 256 * 1024;
  for (const bool boComb : {false, true}) {
    for (const Operation& operation : aOperation) {
      SCOPED_TRACE(std::string(operation.szName) + (boComb ? ", the comb" : ", the chain"));
      // Once before measuring: the first call through the PLT runs the
      // dynamic linker's resolver, on a deep stack.
      {
        auto pRoot = std::make_unique<Node>("root", "", "");
        vDeepTreeBuild(*pRoot, boComb);
        operation.fn(pRoot);
      }
      auto pRoot = std::make_unique<Node>("root", "", "");
      vDeepTreeBuild(*pRoot, boComb);
      const std::size_t uUsed = uStackUsed(kStack, [&] {
        FreesDeferred frees;
        operation.fn(pRoot);
      });
      EXPECT_LE(uUsed + kUnseen, operation.uBound);
      std::printf("%s, %s: %zu bytes of stack and at most %zu unseen, of %zu\n", operation.szName,
                  boComb ? "the comb" : "the chain", uUsed, kUnseen, operation.uBound);
    }
  }
}
#endif

}  // namespace
}  // namespace olk::test
