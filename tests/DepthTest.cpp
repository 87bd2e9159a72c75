// Trees of any depth: destruction, removal and both searches on a chain of a
// million nodes run on a thread with the smallest stack Linux gives a
// thread (16 KiB on x86-64, 128 KiB on aarch64, whose pages may be 64 KiB),
// and the searches' memory use by depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "AllocationCounter.hpp"
#include "TreeTesting.hpp"

namespace olk::test {
namespace {

const std::size_t kSmallStack = uSmallestStack();
constexpr std::size_t kDeepChain = 1000000;

// A chain of uLength nodes below root; every node carries strId.
Node& nodeChainBuild(Node& root, std::size_t uLength, const std::string& strId) {
  Node* pNode = &root;
  for (std::size_t u = 0; u < uLength; ++u) pNode = &pNode->nodeAdd(strId, "", "");
  return *pNode;
}

TEST(Depth, MillionNodeChainOnASmallStack) {
  std::printf("a stack of %zu KiB\n", kSmallStack / 1024);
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

// A string on the heap in every layout, distinct for each tag and number.
std::string strHeap(char chTag, std::size_t u) { return strLong(chTag, 40) + std::to_string(u); }

// The order in which a node's blocks must be freed, last of its subtree:
// its strings, then its key and its entry (the root has neither).
enum Block { kText2, kText1, kId, kKey, kEntry, kBlocks };

TEST(Depth, EveryNodeIsFreedAfterAllItsDescendantsInTheRecursionsOrder) {
  // Every string of these trees has a heap buffer, so that the record of
  // frees shows when each node's strings go; a map entry is the block that
  // holds its node. Each tree goes deeper than destruction recurses. The
  // record must be the one of plain recursion: a node's children from the
  // last to the first, each with its subtree, then the node's own blocks.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  struct TreeShape {
    const char* szName;
    std::function<void(Node& top)> fnGrow;
  };
  const TreeShape aShape[] = {
      {"a chain of 2000 with a leaf on every level",
       [](Node& top) {
         Node* pNode = &top;
         for (std::size_t u = 0; u < 2000; ++u) {
           pNode->nodeAdd(strHeap('l', u), strHeap('1', u), strHeap('2', u));
           pNode = &pNode->nodeAdd(strHeap('s', u), strHeap('1', u), strHeap('2', u));
         }
       }},
      {"2000 children, each with a child, 40 levels down",
       [](Node& top) {
         Node* pNode = &top;
         for (std::size_t u = 0; u < 40; ++u)
           pNode = &pNode->nodeAdd(strHeap('s', u), strHeap('1', u), strHeap('2', u));
         for (std::size_t u = 0; u < 2000; ++u)
           pNode->nodeAdd(strHeap('w', u), strHeap('1', u), strHeap('2', u))
               .nodeAdd(strHeap('c', u), strHeap('1', u), strHeap('2', u));
       }},
      {"a comb of 300 levels with branches of 3",
       [](Node& top) {
         Node* pNode = &top;
         for (std::size_t u = 0; u < 300; ++u) {
           for (const char ch : {'a', 'm', 'z'})
             pNode->nodeAdd(strHeap(ch, u), strHeap('1', u), strHeap('2', u));
           Node* pBranch = pNode;
           for (std::size_t v = 0; v < 3; ++v)
             pBranch = &pBranch->nodeAdd(strHeap('b', v), strHeap('1', u), strHeap('2', v));
           pNode = &pNode->nodeAdd(strHeap('s', u), strHeap('1', u), strHeap('2', u));
         }
       }},
      {"45 levels, each with siblings before and after the next that have subtrees",
       [](Node& top) {
         // On each level, in identifier order: 3 leaves below a, a leaf b,
         // 10 leaves below d, the next level s, and below w a node with 2
         // leaves and a leaf: maps of a few leaves, of more leaves, and of
         // subtrees, on both sides of the way down, above and below the
         // depth where destruction stops recursing (8 or 32 levels).
         Node* pNode = &top;
         for (std::size_t u = 0; u < 45; ++u) {
           auto nodeGrow = [u](Node& parent, char ch) -> Node& {
             return parent.nodeAdd(strHeap(ch, u), strHeap('1', u), strHeap('2', u));
           };
           Node& nodeA = nodeGrow(*pNode, 'a');
           for (const char ch : {'e', 'f', 'g'}) nodeGrow(nodeA, ch);
           nodeGrow(*pNode, 'b');
           Node& nodeD = nodeGrow(*pNode, 'd');
           for (char ch = 'e'; ch < 'o'; ++ch) nodeGrow(nodeD, ch);
           Node& nodeW = nodeGrow(*pNode, 'w');
           Node& nodeX = nodeGrow(nodeW, 'x');
           nodeGrow(nodeX, 'e');
           nodeGrow(nodeX, 'f');
           nodeGrow(nodeW, 'y');
           pNode = &nodeGrow(*pNode, 's');
         }
       }},
  };
  for (const TreeShape& shape : aShape) {
    for (const bool boRemove : {false, true}) {
      SCOPED_TRACE(std::string(shape.szName) + (boRemove ? ", removed" : ", destroyed"));
      auto pRoot = std::make_unique<Node>(strHeap('r', 0), strHeap('1', 0), strHeap('2', 0));
      Node& top = pRoot->nodeAdd(strHeap('t', 0), strHeap('1', 0), strHeap('2', 0));
      pRoot->nodeAdd(strHeap('u', 0), strHeap('1', 1), strHeap('2', 1));  // a sibling removal leaves alone
      shape.fnGrow(top);
      // The nodes that go, parents before children, each node's children
      // from the first to the last, and their blocks.
      struct Freed {
        std::size_t uParent;
        const Node* pNode;
        std::size_t auAt[kBlocks];  // where in the record each block was freed
      };
      constexpr std::size_t kNotFreed = ~std::size_t{0};
      std::vector<Freed> vecNode;
      // The address of each node's strings' bytes, and of the node itself,
      // which lies in its entry: a freed block is the one of these it holds.
      std::map<const void*, std::pair<std::size_t, Block>> mapAddress;
      std::vector<std::tuple<std::size_t, const std::string*, const Node*>> vecTodo;
      if (boRemove)
        vecTodo.emplace_back(kNotFreed, &pRoot->mapChildren.begin()->first, &top);
      else
        vecTodo.emplace_back(kNotFreed, nullptr, pRoot.get());
      while (!vecTodo.empty()) {
        const auto [uParent, pstrKey, pNode] = vecTodo.back();
        vecTodo.pop_back();
        const std::size_t uIndex = vecNode.size();
        vecNode.push_back({uParent, pNode, {kNotFreed, kNotFreed, kNotFreed, kNotFreed, kNotFreed}});
        mapAddress[pNode->strText2.data()] = {uIndex, kText2};
        mapAddress[pNode->strText1.data()] = {uIndex, kText1};
        mapAddress[pNode->strId.data()] = {uIndex, kId};
        if (pstrKey != nullptr) mapAddress[pstrKey->data()] = {uIndex, kKey};
        mapAddress[pNode] = {uIndex, kEntry};
        for (auto it = pNode->mapChildren.rbegin(); it != pNode->mapChildren.rend(); ++it)
          vecTodo.emplace_back(uIndex, &it->first, &it->second);
      }
      // No two strings share a buffer; only the root has no key.
      ASSERT_EQ(mapAddress.size(), 5 * vecNode.size() - (boRemove ? 0 : 1));

      std::vector<FreedBlock> vecFrees;
      vecFrees.reserve(6 * vecNode.size());
      {
        FreesRecorded recorded(vecFrees);
        if (boRemove)
          pRoot->vNodeRemove(pRoot->mapChildren.begin()->first);
        else
          pRoot.reset();
        ASSERT_TRUE(recorded.boComplete());
      }
      std::vector<std::pair<std::size_t, Block>> vecFreed;  // node and block of each free, in order
      for (std::size_t u = 0; u < vecFrees.size(); ++u) {
        const FreedBlock& block = vecFrees[u];
        const auto it = mapAddress.lower_bound(block.pv);
        ASSERT_TRUE(it != mapAddress.end() && it->first < static_cast<const char*>(block.pv) + block.uBytes)
            << "a block freed that holds no node's string and no node";
        const auto [uNode, kind] = it->second;
        ASSERT_EQ(vecNode[uNode].auAt[kind], kNotFreed) << "a block freed twice";
        vecNode[uNode].auAt[kind] = u;
        vecFreed.emplace_back(uNode, kind);
      }
      // Plain recursion frees the nodes in the reverse of the order listed
      // above (each node's children there from the first to the last).
      std::vector<std::pair<std::size_t, Block>> vecRecursion;
      for (std::size_t u = vecNode.size(); u-- > 0;)
        for (const Block kind : {kText2, kText1, kId, kKey, kEntry})
          if (!(u == 0 && !boRemove && kind == kKey)) vecRecursion.emplace_back(u, kind);
      const auto [itFreed, itRecursion] =
          std::mismatch(vecFreed.begin(), vecFreed.end(), vecRecursion.begin(), vecRecursion.end());
      if (itFreed == vecFreed.end() || itRecursion == vecRecursion.end()) {
        EXPECT_EQ(vecFreed.size(), vecRecursion.size())
            << "the record and plain recursion's differ in length";
      } else {
        auto uDepthOf = [&vecNode](std::size_t uNode) {
          std::size_t uDepth = 0;
          for (; vecNode[uNode].uParent != kNotFreed; uNode = vecNode[uNode].uParent) ++uDepth;
          return uDepth;
        };
        const auto uAt = static_cast<std::size_t>(itFreed - vecFreed.begin());
        ADD_FAILURE() << "free " << uAt << " of " << vecFreed.size() << ": node " << itFreed->first
                      << " at depth " << uDepthOf(itFreed->first) << ", block " << itFreed->second
                      << "; plain recursion frees node " << itRecursion->first << " at depth "
                      << uDepthOf(itRecursion->first) << ", block " << itRecursion->second;
      }
      // Each node's blocks in order, and after every block of its descendants.
      std::vector<std::size_t> vecLastBelow(vecNode.size(), 0);
      std::size_t uOutOfOrder = 0;
      for (std::size_t u = vecNode.size(); u-- > 0;) {
        const Freed& node = vecNode[u];
        const bool boOwned = u == 0 && !boRemove;  // the root: no key, and the entry is its own block
        std::size_t uPrevious = vecLastBelow[u];
        bool boInOrder = true;
        for (const Block kind : {kText2, kText1, kId, kKey, kEntry}) {
          if (boOwned && kind == kKey) continue;
          ASSERT_NE(node.auAt[kind], kNotFreed) << "node " << u << ", block " << kind << " not freed";
          boInOrder &= node.auAt[kind] >= uPrevious;
          uPrevious = node.auAt[kind];
        }
        uOutOfOrder += boInOrder ? 0 : 1;
        if (node.uParent != kNotFreed)
          vecLastBelow[node.uParent] = std::max(vecLastBelow[node.uParent], uPrevious);
      }
      EXPECT_EQ(uOutOfOrder, 0u) << "of " << vecNode.size() << " nodes";
      EXPECT_EQ(vecFrees.size(), 5 * vecNode.size() - (boRemove ? 0 : 1));
    }
  }
}

#if !defined(_WIN32)
TEST(Depth, StackUseStopsGrowingPastTheRecursionLimit) {
  // Destruction recurses for the first levels of a subtree only, then
  // flattens the rest into a work list; removal is destruction inside the
  // module; the searches never recurse. Each takes as much stack for a
  // chain of 10^5 nodes as for one just past that limit.
  struct Operation {
    const char* szName;
    std::function<void(Node& root)> fn;
  };
  const Operation aOperation[] = {
      {"destroying the root", [](Node& root) { Node nodeTaken(std::move(root)); }},
      {"removing the chain", [](Node& root) { root.vNodeRemove("x"); }},
      {"a search that misses", [](Node& root) { EXPECT_EQ(root.pNodeFindRecursive("missing"), nullptr); }},
  };
  constexpr std::size_t kStack = 256 * 1024;
  for (const Operation& operation : aOperation) {
    SCOPED_TRACE(operation.szName);
    {
      // Once before measuring, deep enough for every path: the first call
      // of a function through the executable's PLT (a member, or the
      // standard library's for the work list) runs the dynamic linker's
      // resolver, on a deep stack.
      for (const std::size_t uDepth : {std::size_t{2}, std::size_t{1000}}) {
        Node root("root", "", "");
        nodeChainBuild(root, uDepth, "x");
        operation.fn(root);
      }
    }
    std::vector<std::size_t> vecUsed;
    const std::size_t auDepth[] = {1, 8, 32, 1000, 100000};
    for (const std::size_t uDepth : auDepth) {
      auto pRoot = std::make_unique<Node>("root", "", "");
      nodeChainBuild(*pRoot, uDepth, "x");
      vecUsed.push_back(uStackUsed(kStack, [&] {
        FreesDeferred frees;
        operation.fn(*pRoot);
      }));
    }
    // A chain a hundred times deeper takes no more stack, give or take what
    // the C library's malloc takes as its heap grows (the search allocates
    // its deeper blocks).
    EXPECT_LE(vecUsed[4], vecUsed[3] + 256);
    std::printf("%s, bytes of stack by depth:", operation.szName);
    for (std::size_t u = 0; u < vecUsed.size(); ++u) std::printf(" %zu: %zu", auDepth[u], vecUsed[u]);
    std::printf(" (a call's first 512 bytes are not seen)\n");
  }
}
#endif

// What the header promises for a search's path, in every layout: no
// allocation on trees up to kInlineLevels deep, and deeper at most
// kBytesPerLevel bytes a level.
constexpr std::size_t kInlineLevels = 256;
constexpr std::size_t kBytesPerLevel = 9;

TEST(Depth, SearchesAllocateNothingUpToTheInlineDepth) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  Node root("root", "", "");
  Node& last = nodeChainBuild(root, kInlineLevels, "x");
  last.strId = "last";
  AllocationScope scope;
  EXPECT_EQ(root.pNodeFindRecursive("last"), &last);
  EXPECT_EQ(root.pNodeFindRecursive("missing"), nullptr);
  EXPECT_EQ(root.pNodeOwnerFind("missing"), nullptr);
  EXPECT_EQ(scope.uCount(), 0u);
}

// Depths just past the points where storage that grows by doubling would
// reallocate (kInlineLevels + 2^k + a few), and just past the edges of the
// fixed blocks the path is kept in.
std::vector<std::size_t> vecDeepSearchDepths() {
  std::vector<std::size_t> vecDepth;
  for (std::size_t k = 0; k <= 13; ++k) vecDepth.push_back(kInlineLevels + (std::size_t{1} << k) + 3);
  for (std::size_t m = 2; m <= 5; ++m) vecDepth.push_back(m * kInlineLevels + 2);
  vecDepth.push_back(100000);
  return vecDepth;
}

TEST(Depth, DeepSearchKeepsItsPathWithinTheStatedBytesALevel) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  double dWorst = 0;
  std::size_t uWorstDepth = 0;
  for (std::size_t uDepth : vecDeepSearchDepths()) {
    SCOPED_TRACE(uDepth);
    Node root("root", "", "");
    nodeChainBuild(root, uDepth, "x");
    for (const bool boOwner : {false, true}) {
      AllocationScope scope;
      EXPECT_EQ(boOwner ? root.pNodeOwnerFind("missing") : root.pNodeFindRecursive("missing"), nullptr);
      // The first levels of a search go by recursion, on the stack: twice
      // the inline depth is past them.
      if (uDepth > 2 * kInlineLevels) {
        EXPECT_GT(scope.uCount(), 0u);
      }
      EXPECT_LE(scope.iPeakBytes(), static_cast<std::int64_t>(kBytesPerLevel * uDepth));
      EXPECT_EQ(scope.iLiveBytes(), 0);
      const double dPerLevel = static_cast<double>(scope.iPeakBytes()) / static_cast<double>(uDepth);
      if (dPerLevel > dWorst) {
        dWorst = dPerLevel;
        uWorstDepth = uDepth;
      }
    }
  }
  std::printf("deep search: at most %.2f bytes a level, at depth %zu\n", dWorst, uWorstDepth);
}

TEST(Depth, DeepSearchAllocatesOneBlockPerInlineDepthOfItsDeepestPath) {
  // Branches that cross the edges of the first block and of the heap blocks
  // above it again and again, the deepest last: the search keeps the blocks
  // it has climbed out of, so it allocates only as many as the deepest
  // path needs, kInlineLevels levels to a block.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  const std::size_t auBranch[] = {300, 600, 1000, 1000, 600, 300, 2000};
  Node root("root", "", "");
  std::size_t uDeepest = 0;
  for (std::size_t u = 0; u < std::size(auBranch); ++u) {
    nodeChainBuild(root.nodeAdd(std::string(1, static_cast<char>('a' + u)), "", ""), auBranch[u] - 1, "x");
    uDeepest = std::max(uDeepest, auBranch[u]);
  }
  // At the leaf of the deepest branch the path holds at most its
  // uDeepest - 1 ancestors (fewer: the first levels go by recursion).
  const std::size_t uBeyond = uDeepest - 1 - kInlineLevels;
  const std::size_t uBlocks = (uBeyond + kInlineLevels - 1) / kInlineLevels;
  for (const bool boOwner : {false, true}) {
    SCOPED_TRACE(boOwner ? "pNodeOwnerFind" : "pNodeFindRecursive");
    AllocationScope scope;
    EXPECT_EQ(boOwner ? root.pNodeOwnerFind("missing") : root.pNodeFindRecursive("missing"), nullptr);
    EXPECT_GT(scope.uCount(), 0u);
    EXPECT_LE(scope.uCount(), uBlocks);
    EXPECT_LE(scope.iPeakBytes(), static_cast<std::int64_t>(kBytesPerLevel * uDeepest));
    EXPECT_EQ(scope.iLiveBytes(), 0);
  }
  std::printf("a miss over branches of up to %zu levels: at most %zu blocks\n", uDeepest, uBlocks);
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
