// Lookup among a node and its children, depth-first search and owner search.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "AllocationCounter.hpp"
#include "TreeTesting.hpp"

namespace olk::test {
namespace {

using namespace std::string_literals;

// The searches as plain recursion over the children in map order: the order
// the module must reproduce.
const Node* pModelFind(const Node& node, std::string_view svId) {
  // The node itself is compared before its children, so a child filed under the same identifier as
  // its parent is never the first match.
  if (node.strId == svId) return &node;
  const auto it = node.mapChildren.find(svId);
  if (it != node.mapChildren.end()) return &it->second;
  // The branches are searched whole, one after the other, and the first match ends the search. The
  // call compares entry.second's own strId first, which is how a child renamed behind its key is
  // still found.
  for (const auto& entry : node.mapChildren)
    if (const Node* pFound = pModelFind(entry.second, svId)) return pFound;
  return nullptr;
}

// Follows the order of pModelFind but returns the node at which the match was made: the node
// itself for its own identifier, the parent for a child's key. A child whose strId no longer
// equals its key is therefore its own owner.
const Node* pModelOwner(const Node& node, std::string_view svId) {
  if (node.strId == svId || node.mapChildren.count(svId) != 0) return &node;
  for (const auto& entry : node.mapChildren)
    if (const Node* pFound = pModelOwner(entry.second, svId)) return pFound;
  return nullptr;
}

TEST(Lookup, OwnIdentifierFindsTheNodeItself) {
  Node root("root", "", "");
  Node& child = root.nodeAdd("c", "", "");
  child.nodeAdd("g", "", "");
  for (Node* pNode : {&root, &child}) {
    SCOPED_TRACE(pNode->strId);
    EXPECT_EQ(pNode->pNodeByIdGet(pNode->strId), pNode);
    EXPECT_EQ(pNode->pNodeFindRecursive(pNode->strId), pNode);
    EXPECT_EQ(pNode->pNodeOwnerFind(pNode->strId), pNode);
  }
}

TEST(Lookup, DirectChildrenOnlyForByIdGet) {
  Node root("root", "", "");
  Node& child = root.nodeAdd("c", "", "");
  Node& grandchild = child.nodeAdd("g", "", "");
  EXPECT_EQ(root.pNodeByIdGet("c"), &child);
  EXPECT_EQ(root.pNodeByIdGet("g"), nullptr);
  EXPECT_EQ(root.pNodeFindRecursive("g"), &grandchild);
  EXPECT_EQ(root.pNodeOwnerFind("g"), &child);
}

TEST(Lookup, NoMatchIsNull) {
  Node root("root", "", "");
  Node& a = root.nodeAdd("a", "", "");
  a.nodeAdd("b", "", "");
  // "A" and "b " differ from existing identifiers only by case or a trailing blank, and the empty
  // string is carried by no node here, so a loose comparison would show up.
  for (const char* szId : {"A", "x", "", "b "}) {
    SCOPED_TRACE(szId);
    EXPECT_EQ(root.pNodeByIdGet(szId), nullptr);
    EXPECT_EQ(root.pNodeFindRecursive(szId), nullptr);
    EXPECT_EQ(root.pNodeOwnerFind(szId), nullptr);
  }
  Node& leaf = a.mapChildren.at("b");
  EXPECT_EQ(leaf.pNodeFindRecursive("a"), nullptr);
  EXPECT_EQ(leaf.pNodeOwnerFind("root"), nullptr);
}

TEST(Lookup, EmptyIdentifierIsAnOrdinaryIdentifier) {
  Node root;  // its own identifier is empty
  EXPECT_EQ(root.pNodeByIdGet(""), &root);
  Node parent("p", "", "");
  Node& empty = parent.nodeAdd("a", "", "").nodeAdd("", "", "");
  EXPECT_EQ(parent.pNodeByIdGet(""), nullptr);
  EXPECT_EQ(parent.pNodeFindRecursive(""), &empty);
  EXPECT_EQ(parent.pNodeOwnerFind(""), &parent.mapChildren.at("a"));
}

TEST(Lookup, DepthFirstOrderDecidesBetweenBranches) {
  // 'x' below 'a'/'c' at depth 3 wins over 'x' directly below 'b' at depth 2.
  Node root("root", "", "");
  Node& c = root.nodeAdd("a", "", "").nodeAdd("c", "", "");
  Node& xDeep = c.nodeAdd("x", "deep", "");
  root.nodeAdd("b", "", "").nodeAdd("x", "shallow", "");
  EXPECT_EQ(root.pNodeFindRecursive("x"), &xDeep);
  EXPECT_EQ(root.pNodeOwnerFind("x"), &c);
  // A direct child is found before anything deeper.
  Node& xDirect = root.nodeAdd("x", "direct", "");
  EXPECT_EQ(root.pNodeFindRecursive("x"), &xDirect);
  EXPECT_EQ(root.pNodeOwnerFind("x"), &root);
}

TEST(Lookup, ANodeWhoseIdentifierDiffersFromItsKeyIsFoundByIdentifier) {
  // Callers may change strId through the public field; the searches compare
  // each node's own identifier as well as the keys below it.
  Node root("root", "", "");
  Node& a = root.nodeAdd("a", "", "");
  a.nodeAdd("deep", "", "").nodeAdd("renamed", "", "");
  Node& b = root.nodeAdd("b", "", "");
  b.strId = "renamed";
  // Two nodes now match. Branch "a" comes before "b" in map order, so the one three levels down
  // wins until "deep" is removed.
  EXPECT_EQ(root.pNodeFindRecursive("renamed"), &a.mapChildren.at("deep").mapChildren.at("renamed"));
  a.vNodeRemove("deep");
  EXPECT_EQ(root.pNodeFindRecursive("renamed"), &b);
  EXPECT_EQ(root.pNodeOwnerFind("renamed"), &b);
  // pNodeByIdGet looks at root's own identifier and at its children's keys. The key of the renamed
  // child is still "b", so nothing matches.
  EXPECT_EQ(root.pNodeByIdGet("renamed"), nullptr);
}

TEST(Lookup, LookupsAllocateNothing) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  Node root("root", "", "");
  for (int i = 0; i < 50; ++i) {
    // The number at the end keeps the keys apart where the letter repeats, as for 0 and 26, which
    // both begin with 'A'.
    Node& child = root.nodeAdd(strLong(static_cast<char>('A' + i % 26)) + std::to_string(i), "", "");
    for (int j = 0; j < 5; ++j) child.nodeAdd(std::to_string(j), "", "").nodeAdd(strLong('x'), "", "");
  }
  // Built before the scope opens, so that their own allocations are not counted.
  const std::string strMissing = strLong('q'), strDeep = strLong('x');
  AllocationScope scope;
  EXPECT_EQ(root.pNodeByIdGet(strMissing), nullptr);
  // A missing identifier takes the search through all 551 nodes: the root, 50 children, 250 below
  // them and 250 at the bottom.
  EXPECT_EQ(root.pNodeFindRecursive(strMissing), nullptr);
  EXPECT_EQ(root.pNodeOwnerFind(strMissing), nullptr);
  EXPECT_NE(root.pNodeFindRecursive(strDeep), nullptr);
  EXPECT_EQ(scope.uCount(), 0u);
}

TEST(Lookup, IdentifiersOfEveryLengthAreFoundByUnsignedBytes) {
  // Identifiers of 1 to 24 bytes, each a run of 'm' but for one byte, at any
  // place, on either side of 0x80: the searches compare them several bytes
  // at a time, the lookups and nodeAdd byte by byte, and all must agree
  // with the map's order.
  std::vector<std::string> vecIds;
  // 'm' is none of the four bytes, so each length, place and byte give a different identifier: the
  // lengths add up to 111, which makes 444.
  for (const std::size_t uLength : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 24u})
    for (std::size_t uAt = 0; uAt < uLength; ++uAt)
      for (const char ch : {'\x00', '\x7f', '\x80', '\xff'}) {
        std::string str(uLength, 'm');
        str[uAt] = ch;
        vecIds.push_back(str);
      }
  std::shuffle(vecIds.begin(), vecIds.end(), std::mt19937(20231110));
  Node root("root", "", "");
  Node& parent = root.nodeAdd("parent", "", "");
  for (const std::string& strId : vecIds) parent.nodeAdd(strId, "", "");
  std::vector<std::string> vecSorted = vecIds;
  // std::string orders by unsigned bytes, so "\x80" comes after "m" even where char is signed.
  std::sort(vecSorted.begin(), vecSorted.end());
  std::vector<std::string> vecKeys;
  for (const auto& entry : parent.mapChildren) vecKeys.push_back(entry.first);
  ASSERT_EQ(vecKeys, vecSorted);
  for (const std::string& strId : vecIds) {
    SCOPED_TRACE(testing::PrintToString(strId));
    const Node* pChild = &parent.mapChildren.at(strId);
    EXPECT_EQ(parent.pNodeByIdGet(strId), pChild);
    EXPECT_EQ(root.pNodeFindRecursive(strId), pChild);
    EXPECT_EQ(root.pNodeOwnerFind(strId), &parent);
    // Near misses: the last byte replaced, and one byte added. No stored identifier contains 0x01,
    // so neither can match.
    for (const std::string& strOther : {strId.substr(0, strId.size() - 1) + '\x01', strId + '\x01'}) {
      EXPECT_EQ(root.pNodeFindRecursive(strOther), nullptr);
      EXPECT_EQ(root.pNodeOwnerFind(strOther), nullptr);
    }
  }
}

TEST(Lookup, SearchesMatchTheRecursiveModelAndAgree) {
  std::mt19937 rng(20231110);
  // "a\0" needs the s suffix: as a plain literal it would end at the zero byte and repeat "a".
  const std::vector<std::string> vecProbe = {"", "a", "b", "A", "ab", "\x80", "\xff", "a\0"s, "zz"};
  for (int iTree = 0; iTree < 300; ++iTree) {
    Node root("root", "", "");
    vRandomTreeGrow(root, rng, 6);
    for (const std::string& strId : vecProbe) {
      const Node* pFound = root.pNodeFindRecursive(strId);
      Node* pOwner = root.pNodeOwnerFind(strId);
      ASSERT_EQ(pFound, pModelFind(root, strId)) << "tree " << iTree;
      ASSERT_EQ(pOwner, pModelOwner(root, strId)) << "tree " << iTree;
      ASSERT_EQ(pOwner == nullptr, pFound == nullptr);
      if (pOwner) {
        // The owner has to lead to the match in one step, as the node itself or as a child by key.
        ASSERT_EQ(pOwner->pNodeByIdGet(strId), pFound);
      }
    }
  }
}

}  // namespace
}  // namespace olk::test
