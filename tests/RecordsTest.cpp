// The Item and Node records: construction, ordering of children, moves and
// destruction.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "AllocationCounter.hpp"
#include "TreeTesting.hpp"

namespace olk::test {
namespace {

using namespace std::string_literals;

// Checks what the two records hold, how children are keyed, what survives a move and what is
// freed. Trees are built through the constructor and nodeAdd, then read back through mapChildren
// and the lookup methods. The tests that count memory open an AllocationScope first and build
// their trees in an inner block, so the live bytes are read only after every node in it is gone.
// The helper here lists a node's direct child keys in map order, so one comparison checks both
// content and order.
std::vector<std::string> vecKeys(const Node& node) {
  std::vector<std::string> vec;
  for (const auto& entry : node.mapChildren) vec.push_back(entry.first);
  return vec;
}

TEST(Records, DefaultNodeIsEmpty) {
  const Node node;
  EXPECT_EQ(node.strId, "");
  EXPECT_EQ(node.strText1, "");
  EXPECT_EQ(node.strText2, "");
  EXPECT_TRUE(node.mapChildren.empty());
  EXPECT_FALSE(node.boHasChildren());
}

TEST(Records, NodeFromViewsCopiesThem) {
  // The s suffix keeps all 11 bytes; converted from a plain literal, the string would end at the
  // nul, after "id".
  std::string strId = "id\0with nul"s;
  std::string strText = strLong('t');
  const Node node(strId, strText, "");
  // Changing the sources after construction would show through if the node had kept views of them.
  strId[0] = 'X';
  strText[1] = 'X';
  EXPECT_EQ(node.strId, "id\0with nul"s);
  EXPECT_EQ(node.strText1, strLong('t'));
  EXPECT_EQ(node.strText2, "");
  EXPECT_FALSE(node.boHasChildren());

  const Node nodeEmpty("", "", "");
  EXPECT_EQ(nodeEmpty.strId, "");
  EXPECT_FALSE(nodeEmpty.boHasChildren());
}

TEST(Records, ConstructionThatRunsOutOfMemoryLeavesNothing) {
  // Each of the three strings' buffers failing in turn: std::bad_alloc,
  // and whatever the constructor made before it is freed.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  // These sources are built before the scope and the failure, so their own buffers are neither
  // counted as live nor made to fail.
  const std::string strId = strLong('i'), strText1 = strLong('a'), strText2 = strLong('b');
  for (std::size_t uNth = 1; uNth <= 3; ++uNth) {
    SCOPED_TRACE(uNth);
    AllocationScope scope;
    {
      AllocationFailure failure(uNth);
      EXPECT_THROW(Node(strId, strText1, strText2), std::bad_alloc);
      // Shows that the planned failure was reached, so the constructor did ask for at least uNth
      // buffers.
      EXPECT_TRUE(failure.boFailed());
    }
    EXPECT_EQ(scope.iLiveBytes(), 0);
  }
}

TEST(Records, TooLongViewIsALengthError) {
  // The size alone is out of range: the bytes behind it are never read.
  const char ch = 'x';
  // One more than the longest length a std::string can have; ch only gives the view a valid
  // address.
  const std::string_view svHuge(&ch, std::string().max_size() + 1);
  for (int iField = 0; iField < 3; ++iField) {
    try {
      // One field is too long on each pass and the others are empty, so each field's length check
      // is met on its own.
      const Node node(iField == 0 ? svHuge : "", iField == 1 ? svHuge : "", iField == 2 ? svHuge : "");
      ADD_FAILURE() << "no exception for field " << iField;
    } catch (const std::length_error& error) {
      EXPECT_STREQ(error.what(), "string too long");
    }
  }
}

TEST(Records, ChildrenAreOrderedByUnsignedBytes) {
  Node root;
  const std::vector<std::string> vecFiled = {"b",    "a",     "ab",   "B", "z",   "\x80",
                                             "\xff", "a\0b"s, "a\0"s, "",  "\x7f"};
  for (const std::string& strId : vecFiled) root.nodeAdd(strId, "", "");
  // A prefix sorts before its extensions, and a nul byte counts: "a", "a\0", "a\0b", then "ab",
  // since 0 is below 'b'. With signed bytes "\x80" would be -128 and come first among the
  // non-empty keys, not after "\x7f".
  const std::vector<std::string> vecExpected = {"",  "B", "a",    "a\0"s, "a\0b"s, "ab",
                                                "b", "z", "\x7f", "\x80", "\xff"};
  EXPECT_EQ(vecKeys(root), vecExpected);
  // The map key and the child's strId are separate strings that must agree.
  for (const auto& entry : root.mapChildren) EXPECT_EQ(entry.first, entry.second.strId);
}

TEST(Records, ItemIsAPlainCopyableValue) {
  static_assert(std::is_copy_constructible_v<Item> && std::is_copy_assignable_v<Item>);
  static_assert(!std::is_copy_constructible_v<Node> && !std::is_copy_assignable_v<Node>);
  static_assert(std::is_nothrow_move_constructible_v<Node> && std::is_nothrow_move_assignable_v<Node>);
  static_assert(std::is_nothrow_destructible_v<Node>);
  static_assert(std::is_base_of_v<Item, Node>);
  // The transparent std::less<> lets a lookup compare a string_view directly, without building a
  // std::string that could throw.
  static_assert(std::is_same_v<Node::MapChildren, std::map<std::string, Node, std::less<>>>);
  static_assert(std::is_same_v<decltype(Node::mapChildren), Node::MapChildren>);
  // The members that throw nothing say so.
  static_assert(noexcept(std::declval<const Node&>().boHasChildren()));
  static_assert(noexcept(std::declval<Node&>().pNodeByIdGet(std::declval<std::string_view>())));
  static_assert(noexcept(std::declval<Node&>().vNodeRemove(std::declval<std::string_view>())));

  Node node("id", "one", "two");
  node.nodeAdd("child", "", "");
  const Item item = node;  // the Item part alone
  EXPECT_EQ(item.strId, "id");
  EXPECT_EQ(item.strText1, "one");
  EXPECT_EQ(item.strText2, "two");
}

TEST(Records, MoveTakesOverTheTreeWithoutMovingChildren) {
  Node node("root", strLong('a'), "t2");
  Node& child = node.nodeAdd("c", "", "");
  Node& grandchild = child.nodeAdd("g", "", "");

  Node nodeMoved(std::move(node));
  EXPECT_EQ(nodeMoved.strId, "root");
  EXPECT_EQ(nodeMoved.strText1, strLong('a'));
  // Comparing addresses, not contents, proves that the map's nodes changed owner and references to
  // children stay valid.
  EXPECT_EQ(nodeMoved.pNodeByIdGet("c"), &child);
  EXPECT_EQ(nodeMoved.pNodeFindRecursive("g"), &grandchild);
  // The node moved from is left empty, its short identifier included.
  EXPECT_EQ(node.strId, "");
  EXPECT_EQ(node.strText1, "");
  EXPECT_EQ(node.strText2, "");
  EXPECT_FALSE(node.boHasChildren());

  Node nodeAssigned("old", "", "");
  nodeAssigned.nodeAdd("gone", strLong('g'), "");
  nodeAssigned = std::move(nodeMoved);
  EXPECT_EQ(nodeAssigned.strId, "root");
  EXPECT_EQ(nodeAssigned.pNodeByIdGet("c"), &child);
  EXPECT_EQ(nodeAssigned.pNodeByIdGet("gone"), nullptr);
}

TEST(Records, MoveAssignFromADescendantKeepsItsSubtree) {
  AllocationScope scope;
  {
    Node root("root", strLong('r'), "");
    Node& child = root.nodeAdd("c", "c1", "c2");
    Node& grandchild = child.nodeAdd("g", "", "");
    child.nodeAdd(strLong('h'), strLong('i'), "");
    root.nodeAdd(strLong('s'), strLong('t'), "").nodeAdd(strLong('u'), "", "");
    // The source lies inside the target's own tree, so its contents must be taken out before the
    // old children are destroyed. The reference child dangles afterwards; grandchild stays valid.
    root = std::move(child);  // child's old place is freed with root's old tree
    EXPECT_EQ(root.strId, "c");
    EXPECT_EQ(root.strText1, "c1");
    // The two are "g" and the long 'h' key; the sibling under 's' went with the old tree.
    ASSERT_EQ(root.mapChildren.size(), 2u);
    EXPECT_EQ(root.pNodeByIdGet("g"), &grandchild);
    EXPECT_EQ(root.pNodeByIdGet(strLong('h'))->strText1, strLong('i'));
  }
  if (kboModuleAllocationsCounted) {
    EXPECT_EQ(scope.iLiveBytes(), 0);  // the old tree was freed, not lost
  }
}

TEST(Records, ItemAndNodeTakeTheSizesOfTheirLayout) {
  // The sizes a host sees on 64-bit systems, as the README gives them for
  // each standard library it names.
  if (sizeof(void*) != 8) GTEST_SKIP() << "the sizes are given for 64-bit systems";
#if defined(_LIBCPP_VERSION)
  EXPECT_EQ(sizeof(Item), 72u);
  // Three strings of 24 bytes make 72, and the map adds 24.
  EXPECT_EQ(sizeof(Node), 96u);
#elif defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
  EXPECT_EQ(sizeof(Item), 96u);
#if defined(_GLIBCXX_DEBUG)
  EXPECT_EQ(sizeof(Node), 168u);
#else
  // Three strings of 32 bytes make 96, and the map adds 48; the debug map above takes 24 more.
  EXPECT_EQ(sizeof(Node), 144u);
#endif
#else
  GTEST_SKIP() << "no sizes are given for this standard library's layout";
#endif
}

TEST(Records, DestroyingARootFreesEverything) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  AllocationScope scope;
  {
    Node root("root", strLong('r'), strLong('s'));
    Node* pNode = &root;
    // The same key can repeat because each node goes under a new parent, giving a chain 300 deep.
    for (int i = 0; i < 300; ++i) pNode = &pNode->nodeAdd(strLong('k'), strLong('x'), "");
    for (int i = 0; i < 50; ++i) root.nodeAdd(std::to_string(i), strLong('y'), "").nodeAdd("leaf", "", "");
    // Guards the final check: zero would also be read if nothing had been counted.
    EXPECT_GT(scope.iLiveBytes(), 0);
  }
  EXPECT_EQ(scope.iLiveBytes(), 0);
}

}  // namespace
}  // namespace olk::test
