// The tools of Tools.hpp: child-only lookup, the mutable search, paths,
// counts, copying, grafting and comparing, each against a recursive
// model or a fixed answer.
#include <olk/definition/Tools.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "AllocationCounter.hpp"
#include "TreeTesting.hpp"

namespace olk::test {
namespace {

using namespace std::string_literals;
using definition::boPathFind;
using definition::boTreeEqual;
using definition::nodeCopy;
using definition::nodeGraft;
using definition::nodeGraftCopy;
using definition::pNodeAtPath;
using definition::pNodeChildGet;
using definition::pNodeFind;
using definition::uSubtreeDepth;
using definition::uSubtreeNodes;
using definition::vItemSet;
using definition::vOutlinePrint;

const std::vector<std::string> kvecProbe = {"", "a", "b", "A", "ab", "\x80", "\xff", "a\0"s, "zz"};

// Random trees as the searches' tests grow them, with texts that tell the
// nodes apart.
Node nodeRandomTree(std::mt19937& rng, int iDepth) {
  Node root("root", "r1", "r2");
  vRandomTreeGrow(root, rng, iDepth);
  int i = 0;
  for (auto& step : definition::Walk(root)) {
    step.node().strText1 = "t" + std::to_string(i++);
    if (i % 3 == 0) step.node().strText2 = strLong('z') + std::to_string(i);
  }
  return root;
}

// The path of keys to the node that a recursive search finds, or false.
bool boModelPath(const Node& node, std::string_view svId, std::vector<std::string>& vecPath) {
  if (node.strId == svId) return true;
  const auto it = node.mapChildren.find(svId);
  if (it != node.mapChildren.end()) {
    vecPath.push_back(it->first);
    return true;
  }
  for (const auto& entry : node.mapChildren) {
    vecPath.push_back(entry.first);
    if (boModelPath(entry.second, svId, vecPath)) return true;
    vecPath.pop_back();
  }
  return false;
}

TEST(Tools, ChildLookupNeverAnswersWithTheNodeItself) {
  // A path down through children that carry their parent's identifier, as
  // "docs/docs" does.
  Node root("docs", "", "");
  Node& docs = root.nodeAdd("docs", "", "");
  Node& docs2 = docs.nodeAdd("docs", "", "");
  Node& other = docs.nodeAdd("other", "", "");
  EXPECT_EQ(pNodeChildGet(root, "docs"), &docs);
  EXPECT_EQ(pNodeChildGet(docs, "docs"), &docs2);
  EXPECT_EQ(pNodeChildGet(docs2, "docs"), nullptr);
  EXPECT_EQ(docs2.pNodeByIdGet("docs"), &docs2);  // the member answers with the node itself
  EXPECT_EQ(pNodeChildGet(static_cast<const Node&>(docs), "other"), &other);
  EXPECT_EQ(pNodeChildGet(root, "other"), nullptr);
}

TEST(Tools, PathsGoChildByChild) {
  Node root("a", "", "");
  Node& a = root.nodeAdd("a", "", "");
  Node& aa = a.nodeAdd("a", "", "");
  Node& empty = root.nodeAdd("", "", "");
  Node& emptyBelowA = a.nodeAdd("", "", "");
  Node& nul = a.nodeAdd("x\0y"s, "", "");
  Node& b = aa.nodeAdd("b", "", "");
  Node& bBelowEmpty = emptyBelowA.nodeAdd("b", "", "");
  Node& aBelowEmpty = empty.nodeAdd("a", "", "");
  struct Case {
    std::string strPath;
    char chSeparator;
    const Node* pExpected;
  };
  const Case aCase[] = {
      {"a", '/', &a},
      {"a/a", '/', &aa},
      {"a/a/b", '/', &b},
      {"a/a/a", '/', nullptr},  // no third "a": the node itself does not count
      {"", '/', &empty},
      {"/", '/', nullptr},  // the empty identifier twice
      {"a/", '/', &emptyBelowA},
      {"/a", '/', &aBelowEmpty},  // every separator stands between two identifiers
      {"a//b", '/', &bBelowEmpty},
      {"a//", '/', nullptr},
      {"a.a.b", '.', &b},
      {"a/a", '.', nullptr},  // one identifier "a/a"
      {"a\0x\0y"s, '\0', nullptr},
      {"a/x\0y"s, '/', &nul},
      {"b", '/', nullptr},
  };
  for (const Case& c : aCase) {
    SCOPED_TRACE(c.strPath);
    EXPECT_EQ(pNodeAtPath(root, c.strPath, c.chSeparator), c.pExpected);
    EXPECT_EQ(pNodeAtPath(static_cast<const Node&>(root), c.strPath, c.chSeparator), c.pExpected);
  }
  EXPECT_EQ(pNodeAtPath(root, {"a", "a", "b"}), &b);
  EXPECT_EQ(pNodeAtPath(root, std::vector<std::string>{"a", "x\0y"s}), &nul);
  EXPECT_EQ(pNodeAtPath(root, std::vector<std::string_view>{}), &root);
  EXPECT_EQ(pNodeAtPath(static_cast<const Node&>(root), {"a", "b"}), nullptr);
  // A text without a separator given is split at '/'.
  EXPECT_EQ(pNodeAtPath(root, "a/a/b"), &b);
  EXPECT_EQ(pNodeAtPath(root, std::string("a/a")), &aa);
  EXPECT_EQ(pNodeAtPath(static_cast<const Node&>(root), std::string_view("a//b")), &bBelowEmpty);
}

TEST(Tools, SearchesFromToolsMatchTheMembers) {
  // The mutable search is the member's answer, and the path the tools
  // find leads to it, on trees where identifiers repeat and some nodes
  // carry another identifier than their key.
  std::mt19937 rng(20231110);
  std::vector<std::string_view> vecPath;
  for (int iTree = 0; iTree < 300; ++iTree) {
    Node root = nodeRandomTree(rng, 6);
    for (const std::string& strId : kvecProbe) {
      SCOPED_TRACE("tree " + std::to_string(iTree) + ", '" + strId + "'");
      const Node* pFound = root.pNodeFindRecursive(strId);
      ASSERT_EQ(pNodeFind(root, strId), pFound);
      std::vector<std::string> vecModel;
      const bool boModel = boModelPath(root, strId, vecModel);
      ASSERT_EQ(boPathFind(root, strId, vecPath), pFound != nullptr);
      ASSERT_EQ(boModel, pFound != nullptr);
      ASSERT_EQ(std::vector<std::string>(vecPath.begin(), vecPath.end()), vecModel);
      if (pFound != nullptr) {
        ASSERT_EQ(pNodeAtPath(root, vecPath), pFound);
      }
    }
  }
  // The start node itself: an empty path.
  Node root("self", "", "");
  root.nodeAdd("child", "", "");
  vecPath = {"left over"};
  EXPECT_TRUE(boPathFind(root, "self", vecPath));
  EXPECT_TRUE(vecPath.empty());
  vecPath = {"left over"};
  EXPECT_FALSE(boPathFind(root, "missing", vecPath));
  EXPECT_TRUE(vecPath.empty());
}

TEST(Tools, PathFoundTakesOneAllocationForItsResult) {
  // A node 200 levels down, found among the children of its parent: one
  // allocation, exactly as large as the path, or none into a vector with
  // the room.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  Node root("root", "", "");
  Node* pNode = &root;
  for (int i = 0; i < 199; ++i) pNode = &pNode->nodeAdd("k" + std::to_string(i), "", "");
  pNode->nodeAdd("target", "", "");
  std::vector<std::string_view> vecPath;
  {
    AllocationScope scope;
    ASSERT_TRUE(boPathFind(root, "target", vecPath));
    EXPECT_EQ(scope.uCount(), 1u);
  }
  EXPECT_EQ(vecPath.size(), 200u);
  EXPECT_EQ(vecPath.capacity(), 200u);
  EXPECT_EQ(vecPath.back(), "target");
  AllocationScope scope;
  ASSERT_TRUE(boPathFind(root, "k198", vecPath));
  EXPECT_EQ(vecPath.size(), 199u);
  EXPECT_EQ(scope.uCount(), 0u);
}

std::size_t uModelNodes(const Node& node) {
  std::size_t u = 1;
  for (const auto& entry : node.mapChildren) u += uModelNodes(entry.second);
  return u;
}

std::size_t uModelDepth(const Node& node) {
  std::size_t u = 0;
  for (const auto& entry : node.mapChildren) u = std::max(u, 1 + uModelDepth(entry.second));
  return u;
}

TEST(Tools, CountsMatchRecursion) {
  std::mt19937 rng(99);
  for (int iTree = 0; iTree < 200; ++iTree) {
    const Node root = nodeRandomTree(rng, 7);
    ASSERT_EQ(uSubtreeNodes(root), uModelNodes(root));
    ASSERT_EQ(uSubtreeDepth(root), uModelDepth(root));
  }
  const Node single;
  EXPECT_EQ(uSubtreeNodes(single), 1u);
  EXPECT_EQ(uSubtreeDepth(single), 0u);
  Node wide("wide", "", "");
  for (int i = 0; i < 100000; ++i) wide.nodeAdd(std::to_string(i), "", "");
  wide.mapChildren.at("5").nodeAdd("below", "", "");
  EXPECT_EQ(uSubtreeNodes(wide), 100002u);
  EXPECT_EQ(uSubtreeDepth(wide), 2u);
}

TEST(Tools, CountAllocatesOnlyPast256Levels) {
  // uSubtreeNodes keeps the way back up as a walk does: nothing while the
  // nodes it has gone into below the start node are at most 256 (a chain
  // 257 levels deep), then one block for each further 256 levels of the
  // deepest path, kept until it returns.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  auto uBlocksFor = [](std::size_t uDeepest) -> std::size_t {
    const std::size_t uGoneInto = uDeepest > 1 ? uDeepest - 1 : 0;
    return uGoneInto <= 256 ? 0 : (uGoneInto - 256 + 255) / 256;
  };
  auto vChainBuild = [](Node& node, std::size_t uLength) {
    Node* pNode = &node;
    for (std::size_t u = 0; u < uLength; ++u) pNode = &pNode->nodeAdd("x", "", "");
  };
  for (const std::size_t uDepth : {std::size_t{1}, std::size_t{256}, std::size_t{257}, std::size_t{258},
                                   std::size_t{513}, std::size_t{514}, std::size_t{10000}}) {
    SCOPED_TRACE(uDepth);
    Node root("root", "", "");
    vChainBuild(root, uDepth);
    AllocationScope scope;
    EXPECT_EQ(uSubtreeNodes(root), uDepth + 1);
    EXPECT_EQ(scope.uCount(), uBlocksFor(uDepth));
    EXPECT_EQ(scope.iLiveBytes(), 0);
  }
  // Branches that cross the edges of the blocks again and again, the
  // deepest last: the blocks climbed out of are kept for the next descent.
  Node root("root", "", "");
  const std::size_t auBranch[] = {300, 600, 1000, 1000, 600, 300, 2000};
  std::size_t uNodes = 1;
  for (std::size_t u = 0; u < std::size(auBranch); ++u) {
    vChainBuild(root.nodeAdd(std::string(1, static_cast<char>('a' + u)), "", ""), auBranch[u] - 1);
    uNodes += auBranch[u];
  }
  AllocationScope scope;
  EXPECT_EQ(uSubtreeNodes(root), uNodes);
  EXPECT_EQ(scope.uCount(), uBlocksFor(2000));
  EXPECT_EQ(scope.iLiveBytes(), 0);
}

TEST(Tools, AnEmptyNodeIsATreeOfOne) {
  const Node empty;
  std::ostringstream os;
  vOutlinePrint(os, empty);
  EXPECT_EQ(os.str(), "\"\" \"\" \"\"\n");
  EXPECT_EQ(uSubtreeNodes(empty), 1u);
  EXPECT_EQ(uSubtreeDepth(empty), 0u);
  const Node copy = nodeCopy(empty);
  EXPECT_TRUE(boTreeEqual(copy, empty));
  EXPECT_FALSE(boTreeEqual(copy, Node("x", "", "")));
  std::vector<std::string_view> vecPath;
  EXPECT_TRUE(boPathFind(empty, "", vecPath));  // its own, empty, identifier
  EXPECT_TRUE(vecPath.empty());
  EXPECT_EQ(pNodeAtPath(empty, "", '/'), nullptr);  // no child filed under ""
}

TEST(Tools, CopyIsEqualAndSeparate) {
  std::mt19937 rng(7);
  for (int iTree = 0; iTree < 100; ++iTree) {
    Node root = nodeRandomTree(rng, 6);
    const std::vector<NodeState> vecBefore = vecTreeState(root);
    Node copy = nodeCopy(root);
    ASSERT_EQ(vecTreeState(root), vecBefore);
    ASSERT_TRUE(boTreeEqual(copy, root));
    ASSERT_TRUE(boTreeEqual(root, copy));
    // The same states but for the addresses, every one of them new.
    const std::vector<NodeState> vecCopy = vecTreeState(copy);
    ASSERT_EQ(vecCopy.size(), vecBefore.size());
    for (std::size_t u = 0; u < vecCopy.size(); ++u) {
      NodeState state = vecCopy[u];
      ASSERT_NE(state.pNode, vecBefore[u].pNode);
      state.pNode = vecBefore[u].pNode;
      ASSERT_EQ(state, vecBefore[u]);
    }
  }
}

TEST(Tools, CopyFreesWhatItMadeWhenAnAllocationFails) {
  // A chain past the first block of the walks' paths, with a leaf on every
  // level and some long strings: each allocation of the copy fails in turn.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  Node root("root", strLong('r'), "");
  Node* pNode = &root;
  for (int i = 0; i < 270; ++i) {
    pNode->nodeAdd("l" + std::to_string(i), "t", i % 30 == 0 ? strLong('u') : "");
    pNode = &pNode->nodeAdd(i % 40 == 0 ? strLong('n') + std::to_string(i) : "n" + std::to_string(i), "", "");
  }
  const std::vector<NodeState> vecBefore = vecTreeState(root);
  std::size_t uAllocations = 0;
  {
    AllocationScope scope;
    const Node copy = nodeCopy(root);
    uAllocations = scope.uCount();
  }
  std::size_t uFailures = 0;
  for (std::size_t uNth = 1;; ++uNth) {
    std::optional<Node> optCopy;
    bool boFailed = false;
    AllocationScope scope;
    {
      AllocationFailure failure(uNth);
      try {
        optCopy.emplace(nodeCopy(root));
      } catch (const std::bad_alloc&) {
        ASSERT_TRUE(failure.boFailed());
        boFailed = true;
      }
      ASSERT_EQ(failure.boFailed(), boFailed);
    }
    if (!boFailed) {
      ASSERT_TRUE(boTreeEqual(*optCopy, root));
      break;
    }
    ++uFailures;
    ASSERT_EQ(scope.iLiveBytes(), 0) << "allocation " << uNth;
    ASSERT_EQ(vecTreeState(root), vecBefore);
  }
  EXPECT_EQ(uFailures, uAllocations);
  EXPECT_GE(uAllocations, 2 * 270u);  // an entry a node at least
}

// The outline of a tree, to compare trees with a glance at the difference.
std::string strOutline(const Node& node) {
  std::ostringstream os;
  vOutlinePrint(os, node);
  return os.str();
}

// root, a, its child b with children c and a (a deeper "a"), and d.
Node nodeGraftFixture() {
  Node root("root", "r", "");
  Node& b = root.nodeAdd("a", "a1", "").nodeAdd("b", "b1", "");
  b.nodeAdd("c", "c1", "");
  b.nodeAdd("a", "deep", "").nodeAdd("y", "", "");
  root.nodeAdd("d", "d1", "");
  return root;
}

Node& nodeAt(Node& root, std::initializer_list<std::string_view> ids) { return *pNodeAtPath(root, ids); }

TEST(Tools, GraftFilesASubtreeUnderItsIdentifier) {
  const std::string strFixture = strOutline(nodeGraftFixture());
  struct Case {
    const char* szName;
    std::function<void(Node& root)> fnGraft;
    std::string strExpected;
  };
  const std::string strRoot = "\"root\" \"r\" \"\"\n";
  const std::string strD = "  \"d\" \"d1\" \"\"\n";
  const Case aCase[] = {
      {"moved in under a new identifier",
       [](Node& root) {
         Node node("e", "e1", "");
         node.nodeAdd("f", "", "");
         Node& e = nodeGraft(root, std::move(node));
         EXPECT_EQ(&e, &root.mapChildren.at("e"));
         EXPECT_TRUE(node.strId.empty() && !node.boHasChildren());
       },
       strRoot +
           "  \"a\" \"a1\" \"\"\n    \"b\" \"b1\" \"\"\n      \"a\" \"deep\" \"\"\n"
           "        \"y\" \"\" \"\"\n      \"c\" \"c1\" \"\"\n" +
           strD + "  \"e\" \"e1\" \"\"\n    \"f\" \"\" \"\"\n"},
      {"moved in over a child of that identifier, which keeps its address",
       [](Node& root) {
         const Node* pA = &root.mapChildren.at("a");
         Node node("a", "new", "");
         node.nodeAdd("x", "", "");
         EXPECT_EQ(&nodeGraft(root, std::move(node)), pA);
       },
       strRoot + "  \"a\" \"new\" \"\"\n    \"x\" \"\" \"\"\n" + strD},
      {"moved up from the subtree it replaces",
       [](Node& root) {
         nodeGraft(root, std::move(nodeAt(root, {"a", "b", "a"})));
       },
       strRoot + "  \"a\" \"deep\" \"\"\n    \"y\" \"\" \"\"\n" + strD},
      {"a copy from another tree",
       [](Node& root) {
         Node other = nodeGraftFixture();
         Node& copy = nodeGraftCopy(nodeAt(root, {"d"}), nodeAt(other, {"a", "b", "a"}));
         EXPECT_EQ(&copy, &root.mapChildren.at("d").mapChildren.at("a"));
       },
       strFixture + "    \"a\" \"deep\" \"\"\n      \"y\" \"\" \"\"\n"},
      {"a copy of a node from the subtree it replaces",
       [](Node& root) {
         nodeGraftCopy(root, nodeAt(root, {"a", "b", "a"}));
       },
       strRoot + "  \"a\" \"deep\" \"\"\n    \"y\" \"\" \"\"\n" + strD},
      {"a copy of the root below itself", [](Node& root) { nodeGraftCopy(nodeAt(root, {"d"}), root); },
       strFixture + "    \"root\" \"r\" \"\"\n" +
           [&] {
             std::string str;  // the fixture again, two levels down
             std::istringstream is(strFixture);
             std::string strLine;
             std::getline(is, strLine);
             while (std::getline(is, strLine)) str += "    " + strLine + "\n";
             return str;
           }()},
  };
  for (const Case& c : aCase) {
    SCOPED_TRACE(c.szName);
    Node root = nodeGraftFixture();
    c.fnGraft(root);
    EXPECT_EQ(strOutline(root), c.strExpected);
    for (const auto& step : definition::ConstWalk(root))
      if (step.uDepth() > 0) {
        EXPECT_EQ(step.svKey(), step.node().strId);
      }
  }
}

TEST(Tools, GraftRefusesANodeIntoItsOwnSubtree) {
  struct Case {
    const char* szName;
    std::function<void(Node& root)> fnGraft;
  };
  const Case aCase[] = {
      {"the root into itself", [](Node& root) { nodeGraft(root, std::move(root)); }},
      {"a child into itself",
       [](Node& root) { nodeGraft(nodeAt(root, {"a"}), std::move(nodeAt(root, {"a"}))); }},
      {"the root into its child", [](Node& root) { nodeGraft(nodeAt(root, {"a"}), std::move(root)); }},
      {"a node into its grandchild",
       [](Node& root) {
         nodeGraft(nodeAt(root, {"a", "b", "a"}), std::move(nodeAt(root, {"a"})));
       }},
  };
  for (const Case& c : aCase) {
    SCOPED_TRACE(c.szName);
    Node root = nodeGraftFixture();
    const std::vector<NodeState> vecBefore = vecTreeState(root);
    EXPECT_THROW(c.fnGraft(root), std::invalid_argument);
    EXPECT_EQ(vecTreeState(root), vecBefore);
  }
}

TEST(Tools, GraftLeavesBothSidesAsTheyWereWhenAnAllocationFails) {
  // Each allocation of each graft fails in turn: the parent's tree and the
  // node passed are as they were, addresses included, and nothing leaks.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  struct Case {
    const char* szName;
    bool boCopy;
    std::string strId;  // of the node grafted
  };
  const Case aCase[] = {
      {"moved in under a new long identifier", false, strLong('n')},
      {"moved in over a child", false, "a"},
      {"a copy under a new long identifier", true, strLong('n')},
      {"a copy over a child", true, "a"},
  };
  for (const Case& c : aCase) {
    SCOPED_TRACE(c.szName);
    std::size_t uFailures = 0;
    for (std::size_t uNth = 1;; ++uNth) {
      Node root = nodeGraftFixture();
      Node node(c.strId, strLong('t'), "");
      for (int i = 0; i < 20; ++i)
        node.nodeAdd(strLong('k') + std::to_string(i), "", "").nodeAdd("leaf", "", "");
      const std::vector<NodeState> vecRoot = vecTreeState(root), vecNode = vecTreeState(node);
      bool boFailed = false;
      AllocationScope scope;
      {
        AllocationFailure failure(uNth);
        try {
          if (c.boCopy)
            nodeGraftCopy(root, node);
          else
            nodeGraft(root, std::move(node));
        } catch (const std::bad_alloc&) {
          boFailed = true;
        }
        ASSERT_EQ(failure.boFailed(), boFailed);
      }
      if (!boFailed) {
        EXPECT_EQ(root.mapChildren.at(c.strId).mapChildren.size(), 20u);
        break;
      }
      ++uFailures;
      ASSERT_EQ(vecTreeState(root), vecRoot) << "allocation " << uNth;
      ASSERT_EQ(vecTreeState(node), vecNode) << "allocation " << uNth;
      ASSERT_EQ(scope.iLiveBytes(), 0) << "allocation " << uNth;
    }
    // Filing under a new identifier: the entry and its long key; over a
    // child, nothing. A copy first: its root's long strings, then for each
    // of the 20 children its entry, key and strId, and its leaf's entry.
    const bool boNew = c.strId != "a";
    const std::size_t uExpected = (c.boCopy ? (boNew ? 2 : 1) + 20 * 4 : 0) + (boNew ? 2 : 0);
    if (!kboCopyOnWrite) {
      EXPECT_EQ(uFailures, uExpected);
    }
  }
}

TEST(Tools, ItemSetGivesARootNewStrings) {
  Node root("root", "r1", "r2");
  root.nodeAdd("a", "", "");
  vItemSet(root, Item{"new", strLong('1'), "t2"});
  EXPECT_EQ(root.strId, "new");
  EXPECT_EQ(root.strText1, strLong('1'));
  EXPECT_EQ(root.strText2, "t2");
  EXPECT_EQ(root.mapChildren.size(), 1u);
  vItemSet(root, root);  // from itself
  EXPECT_EQ(root.strText1, strLong('1'));
  vItemSet(root, Item{root.strText2, root.strId, root.strText1});  // from its own strings, rotated
  EXPECT_EQ(root.strId, "t2");
  EXPECT_EQ(root.strText1, "new");
  EXPECT_EQ(root.strText2, strLong('1'));
  // Each of the three copies failing leaves the strings as they were.
  if (kboModuleAllocationsCounted && !kboCopyOnWrite) {
    const Item itemLong{strLong('a'), strLong('b'), strLong('c')};
    const std::vector<NodeState> vecBefore = vecTreeState(root);
    for (std::size_t uNth = 1; uNth <= 3; ++uNth) {
      AllocationFailure failure(uNth);
      EXPECT_THROW(vItemSet(root, itemLong), std::bad_alloc);
      ASSERT_TRUE(failure.boFailed());
      ASSERT_EQ(vecTreeState(root), vecBefore) << "allocation " << uNth;
    }
  }
}

TEST(Tools, EqualityTellsEveryDifference) {
  // One change at a time to a copy: each makes the trees unequal both ways.
  auto nodeBuild = [] {
    Node root("root", "r1", "r2");
    Node& a = root.nodeAdd("a", "a1", "a2");
    a.nodeAdd("b", "b1", "b2").nodeAdd("c", "", "");
    root.nodeAdd("d", "d1", "");
    return root;
  };
  const Node original = nodeBuild();
  EXPECT_TRUE(boTreeEqual(original, nodeBuild()));
  EXPECT_TRUE(boTreeEqual(original, original));
  struct Case {
    const char* szName;
    std::function<void(Node&)> fnChange;
  };
  const Case aCase[] = {
      {"the root's identifier", [](Node& n) { n.strId = "other"; }},
      {"the root's first text", [](Node& n) { n.strText1 += "x"; }},
      {"a second text deep down", [](Node& n) { n.mapChildren.at("a").mapChildren.at("b").strText2 = "B2"; }},
      {"an identifier behind its key", [](Node& n) { n.mapChildren.at("d").strId = "e"; }},
      {"a key",
       [](Node& n) {
         n.vNodeRemove("d");
         n.nodeAdd("e", "d1", "").strId = "d";
       }},
      {"an extra leaf", [](Node& n) { n.mapChildren.at("d").nodeAdd("x", "", ""); }},
      {"a leaf fewer", [](Node& n) { n.mapChildren.at("a").mapChildren.at("b").vNodeRemove("c"); }},
      {"a subtree one level up",
       [](Node& n) {
         n.mapChildren.at("a").mapChildren.at("b").vNodeRemove("c");
         n.mapChildren.at("a").nodeAdd("c", "", "");
       }},
      {"a leaf moved to the next branch",
       [](Node& n) {
         n.mapChildren.at("a").mapChildren.at("b").vNodeRemove("c");
         n.mapChildren.at("d").nodeAdd("c", "", "");
       }},
  };
  for (const Case& c : aCase) {
    SCOPED_TRACE(c.szName);
    Node changed = nodeBuild();
    c.fnChange(changed);
    EXPECT_FALSE(boTreeEqual(original, changed));
    EXPECT_FALSE(boTreeEqual(changed, original));
  }
}

}  // namespace
}  // namespace olk::test
