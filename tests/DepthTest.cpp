// Trees of any depth: destruction, removal and both searches on a chain of a
// million nodes run on a thread with a 256 KiB stack, and the searches'
// memory use by depth.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "AllocationCounter.hpp"
#include "TreeTesting.hpp"

namespace olk::test {
namespace {

constexpr std::size_t kSmallStack = 256 * 1024;
constexpr std::size_t kDeepChain = 1000000;

// A chain of uLength nodes below root; every node carries strId.
Node& nodeChainBuild(Node& root, std::size_t uLength, const std::string& strId) {
  Node* pNode = &root;
  for (std::size_t u = 0; u < uLength; ++u) pNode = &pNode->nodeAdd(strId, "", "");
  return *pNode;
}

TEST(Depth, MillionNodeChainOnASmallStack) {
  vRunOnStack(kSmallStack, [] {
    AllocationScope scopeAll;
    {
      Node root("root", "", "");
      Node& last = nodeChainBuild(root, kDeepChain, "x");  // the same identifier on every level
      last.strId = "last";  // renamed behind its key: only the node's own identifier finds it
      last.nodeAdd("below-last", "", "");

      EXPECT_EQ(root.pNodeFindRecursive("below-last"), &last.mapChildren.begin()->second);
      EXPECT_EQ(root.pNodeOwnerFind("below-last"), &last);
      EXPECT_EQ(root.pNodeFindRecursive("last"), &last);
      EXPECT_EQ(root.pNodeFindRecursive("missing"), nullptr);
      EXPECT_EQ(root.pNodeOwnerFind("missing"), nullptr);

      // Removing the top of the chain frees it all, without allocating.
      Node& second = root.mapChildren.begin()->second;
      second.nodeAdd("y", "", "");
      AllocationScope scopeRemove;
      second.vNodeRemove("x");
      if (kboModuleAllocationsCounted) {
        EXPECT_EQ(scopeRemove.uCount(), 0u);
      }
      EXPECT_EQ(root.pNodeFindRecursive("last"), nullptr);
      EXPECT_EQ(root.pNodeFindRecursive("y"), &second.mapChildren.at("y"));

      // Destroying a root frees a chain below it the same way.
      nodeChainBuild(root.nodeAdd("z", "", ""), kDeepChain, "z");
      AllocationScope scopeDestroy;
      { Node nodeTaken(std::move(root)); }
      if (kboModuleAllocationsCounted) {
        EXPECT_EQ(scopeDestroy.uCount(), 0u);
      }
    }
    if (kboModuleAllocationsCounted) {
      EXPECT_EQ(scopeAll.iLiveBytes(), 0);
    }
  });
}

TEST(Depth, DeepBushyTreeIsFreedWithoutAllocating) {
  // A comb: a deep spine whose every level also carries leaves and a short
  // branch, so that destruction meets many subtrees below its recursion limit.
  vRunOnStack(kSmallStack, [] {
    AllocationScope scopeAll;
    {
      Node root("root", "", "");
      Node* pNode = &root;
      for (int i = 0; i < 20000; ++i) {
        for (const char* szLeaf : {"a", "m", "z"}) pNode->nodeAdd(szLeaf, strLong('l'), "");
        pNode->nodeAdd("b", "", "").nodeAdd("b", "", "").nodeAdd("b", strLong('b'), "");
        pNode = &pNode->nodeAdd("s", "", "");
      }
      AllocationScope scopeDestroy;
      root.vNodeRemove("s");
      if (kboModuleAllocationsCounted) {
        EXPECT_EQ(scopeDestroy.uCount(), 0u);
      }
      EXPECT_EQ(root.mapChildren.size(), 4u);
    }
    if (kboModuleAllocationsCounted) {
      EXPECT_EQ(scopeAll.iLiveBytes(), 0);
    }
  });
}

TEST(Depth, SearchesAllocateNothingUpTo256Levels) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  Node root("root", "", "");
  Node& last = nodeChainBuild(root, 256, "x");
  last.strId = "last";
  AllocationScope scope;
  EXPECT_EQ(root.pNodeFindRecursive("last"), &last);
  EXPECT_EQ(root.pNodeFindRecursive("missing"), nullptr);
  EXPECT_EQ(root.pNodeOwnerFind("missing"), nullptr);
  EXPECT_EQ(scope.uCount(), 0u);
}

TEST(Depth, DeepSearchKeepsItsPathInAtMost16BytesALevel) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  for (std::size_t uDepth : {300u, 1000u, 100000u}) {
    SCOPED_TRACE(uDepth);
    Node root("root", "", "");
    nodeChainBuild(root, uDepth, "x");
    AllocationScope scope;
    EXPECT_EQ(root.pNodeFindRecursive("missing"), nullptr);
    EXPECT_EQ(root.pNodeOwnerFind("missing"), nullptr);
    EXPECT_GT(scope.uCount(), 0u);
    EXPECT_LE(scope.iPeakBytes(), static_cast<std::int64_t>(16 * uDepth));
    EXPECT_EQ(scope.iLiveBytes(), 0);
  }
}

TEST(Depth, DeepSearchReportsExhaustedMemory) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  Node root("root", "", "");
  Node& last = nodeChainBuild(root, 1000, "x");
  const std::vector<NodeState> vecBefore = vecTreeState(root);
  {
    AllocationFailure failure(1);
    EXPECT_THROW((void)root.pNodeFindRecursive("missing"), std::bad_alloc);
    EXPECT_TRUE(failure.boFailed());
  }
  {
    AllocationFailure failure(1);
    EXPECT_THROW((void)root.pNodeOwnerFind("missing"), std::bad_alloc);
  }
  EXPECT_EQ(vecTreeState(root), vecBefore);
  EXPECT_EQ(root.pNodeOwnerFind("x"), &root);
  EXPECT_EQ(last.pNodeOwnerFind("x"), &last);
  EXPECT_EQ(last.pNodeFindRecursive("missing"), nullptr);
}

}  // namespace
}  // namespace olk::test
