// Adding, updating and removing children: results, addresses, aliasing
// arguments, allocation counts and the state left by a failed call.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "AllocationCounter.hpp"
#include "TreeTesting.hpp"

namespace olk::test {
namespace {

using namespace std::string_literals;

TEST(Add, FilesANewChildAndReturnsIt) {
  Node root("root", "", "");
  Node& child = root.nodeAdd("a", "x", "y");
  EXPECT_TRUE(root.boHasChildren());
  EXPECT_EQ(child.strId, "a");
  EXPECT_EQ(child.strText1, "x");
  EXPECT_EQ(child.strText2, "y");
  EXPECT_FALSE(child.boHasChildren());
  ASSERT_EQ(root.mapChildren.size(), 1u);
  EXPECT_EQ(&root.mapChildren.begin()->second, &child);
}

TEST(Add, ExistingIdentifierUpdatesTextsInPlace) {
  for (bool boItem : {false, true}) {
    SCOPED_TRACE(boItem ? "Item" : "views");
    Node root("root", "", "");
    Node& child = root.nodeAdd("a", "x", "y");
    Node& grandchild = child.nodeAdd("g", "1", "2");
    root.nodeAdd("b", "", "");
    Node& updated = boItem ? root.nodeAdd(Item{"a", "p", "q"}) : root.nodeAdd("a", "p", "q");
    EXPECT_EQ(&updated, &child);
    EXPECT_EQ(child.strId, "a");
    EXPECT_EQ(child.strText1, "p");
    EXPECT_EQ(child.strText2, "q");
    EXPECT_EQ(child.pNodeByIdGet("g"), &grandchild);
    EXPECT_EQ(grandchild.strText1, "1");
    EXPECT_EQ(root.mapChildren.size(), 2u);
  }
}

TEST(Add, ItemFilesANewChild) {
  Node root;
  const Item item{strLong('i'), "t1", strLong('t')};
  Node& child = root.nodeAdd(item);
  EXPECT_EQ(child.strId, item.strId);
  EXPECT_EQ(child.strText1, "t1");
  EXPECT_EQ(child.strText2, item.strText2);
  EXPECT_EQ(root.mapChildren.begin()->first, item.strId);
}

TEST(Add, IdentifiersAreExactBytes) {
  Node root("k", "", "");
  Node& same = root.nodeAdd("k", "below", "");  // a child may carry its parent's identifier
  Node& upper = root.nodeAdd("A", "upper", "");
  Node& lower = root.nodeAdd("a", "lower", "");
  Node& empty = root.nodeAdd("", "", "");
  Node& nul = root.nodeAdd("a\0"s, "nul", "");
  EXPECT_EQ(root.mapChildren.size(), 5u);
  EXPECT_NE(&same, &root);
  EXPECT_EQ(same.strText1, "below");
  EXPECT_NE(&upper, &lower);
  EXPECT_NE(&lower, &nul);
  EXPECT_EQ(&root.mapChildren.begin()->second, &empty);
  EXPECT_EQ(root.strText1, "");
}

TEST(Add, CallsChainDownAPath) {
  Node root;
  Node& leaf = root.nodeAdd("a", "", "").nodeAdd("b", "", "").nodeAdd("c", "leaf", "");
  EXPECT_EQ(&root.mapChildren.at("a").mapChildren.at("b").mapChildren.at("c"), &leaf);
  EXPECT_EQ(root.nodeAdd("a", "", "").nodeAdd("b", "", "").nodeAdd("c", "", "").strText1, "");
  EXPECT_EQ(root.mapChildren.at("a").mapChildren.size(), 1u);
}

// Arguments that point into the tree, into the child being updated too. The
// expected strings are worked out from a copy taken before the call.
TEST(Add, ArgumentsMayPointIntoTheTree) {
  struct Case {
    const char* szName;
    std::function<Node&(Node& parent, Node& child, Node& sibling)> fnCall;
    std::function<Item(const Item& child, const Item& sibling, const Item& parent)> fnExpected;
  };
  const std::vector<Case> vecCase = {
      {"swap texts",
       [](Node& p, Node& c, Node&) -> Node& { return p.nodeAdd(c.strId, c.strText2, c.strText1); },
       [](const Item& c, const Item&, const Item&) {
         return Item{c.strId, c.strText2, c.strText1};
       }},
      {"rotate id and texts",
       [](Node& p, Node& c, Node&) -> Node& { return p.nodeAdd(c.strId, c.strText2, c.strId); },
       [](const Item& c, const Item&, const Item&) {
         return Item{c.strId, c.strText2, c.strId};
       }},
      {"text from its own middle",
       [](Node& p, Node& c, Node&) -> Node& {
         return p.nodeAdd(c.strId, std::string_view(c.strText1).substr(3, 20), c.strText2);
       },
       [](const Item& c, const Item&, const Item&) {
         return Item{c.strId, c.strText1.substr(3, 20), c.strText2};
       }},
      {"both texts from the other",
       [](Node& p, Node& c, Node&) -> Node& { return p.nodeAdd(c.strId, c.strText2, c.strText2); },
       [](const Item& c, const Item&, const Item&) {
         return Item{c.strId, c.strText2, c.strText2};
       }},
      {"the child as its own item", [](Node& p, Node& c, Node&) -> Node& { return p.nodeAdd(c); },
       [](const Item& c, const Item&, const Item&) { return c; }},
      {"texts of a sibling",
       [](Node& p, Node& c, Node& s) -> Node& { return p.nodeAdd(c.strId, s.strText1, s.strText2); },
       [](const Item& c, const Item& s, const Item&) {
         return Item{c.strId, s.strText1, s.strText2};
       }},
      {"the parent as item, filed below itself", [](Node& p, Node&, Node&) -> Node& { return p.nodeAdd(p); },
       [](const Item&, const Item&, const Item& p) { return p; }},
      {"texts from a strId renamed behind its key",
       [](Node& p, Node& c, Node&) -> Node& {
         const std::string strKey = c.strId;
         c.strId = strKey.substr(1) + "!";  // as long as the key: the update fits in place
         return p.nodeAdd(strKey, c.strId, std::string_view(c.strId).substr(2));
       },
       [](const Item& c, const Item&, const Item&) {
         const std::string strRenamed = c.strId.substr(1) + "!";
         return Item{c.strId, strRenamed, strRenamed.substr(2)};
       }},
  };
  for (const Case& testCase : vecCase) {
    for (const bool boLong : {false, true}) {
      SCOPED_TRACE(std::string(testCase.szName) + (boLong ? ", long texts" : ", short texts"));
      const std::size_t uLength = boLong ? 60 : 12;
      Node parent(strLong('P', uLength), strLong('Q', uLength), "");
      Node& child = parent.nodeAdd(strLong('c', uLength), strLong('x', uLength), strLong('y', uLength + 5));
      Node& sibling = parent.nodeAdd("s", strLong('s', uLength + 9), "short");
      const Item itemChild = child, itemSibling = sibling, itemParent = parent;
      const Item itemExpected = testCase.fnExpected(itemChild, itemSibling, itemParent);

      const Node& result = testCase.fnCall(parent, child, sibling);
      EXPECT_EQ(result.strId, itemExpected.strId);
      EXPECT_EQ(result.strText1, itemExpected.strText1);
      EXPECT_EQ(result.strText2, itemExpected.strText2);
      EXPECT_EQ(parent.mapChildren.at(result.strId).strId, result.strId);
      EXPECT_EQ(sibling.strText1, itemSibling.strText1);
      EXPECT_EQ(parent.strId, itemParent.strId);
    }
  }
}

TEST(AddAllocations, NewChildCostsItsEntryAndItsLongStrings) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  // Copy-on-write strings have no small-string buffer: there every
  // non-empty string costs one, the identifier two (key and strId).
  struct Case {
    std::string strId, strText1, strText2;
    std::size_t uExpected, uExpectedCopyOnWrite;
  };
  // The small-string buffer's capacity: 15 bytes with libstdc++, 22 with
  // libc++, none for copy-on-write strings. Strings that fill it cost no
  // buffer; one byte more costs one.
  const std::size_t uBuffer = std::string().capacity();
#if defined(_LIBCPP_VERSION)
  EXPECT_EQ(uBuffer, 22u);
#else
  EXPECT_EQ(uBuffer, kboCopyOnWrite ? 0u : 15u);
#endif
  const std::vector<Case> vecCase = {
      {std::string(uBuffer, 'i'), std::string(uBuffer, 'a'), std::string(uBuffer, 'b'), 1, 1},
      {std::string(uBuffer + 1, 'i'), "t1", "t2", 3, 5},
      {"short", std::string(uBuffer + 1, 'a'), "", 2, 4},
      {"short", "t1", "t2", 1, 5},                  // the map entry alone
      {"", "", "", 1, 1},                           // the same with empty strings
      {strLong('i'), "t1", "t2", 3, 5},             // the key and strId each hold the long id
      {"short", strLong('a'), strLong('b'), 3, 5},  // one buffer for each long text
      {strLong('i'), strLong('a'), strLong('b'), 5, 5},
      {"short", "", "", 1, 3},
  };
  for (const Case& testCase : vecCase) {
    for (const bool boItem : {false, true}) {
      SCOPED_TRACE(testCase.strId + (boItem ? " (Item)" : " (views)"));
      Node root("root", "", "");
      root.nodeAdd("m", "", "");
      const Item item{testCase.strId, testCase.strText1, testCase.strText2};
      AllocationScope scope;
      if (boItem)
        root.nodeAdd(item);
      else
        root.nodeAdd(testCase.strId, testCase.strText1, testCase.strText2);
      EXPECT_EQ(scope.uCount(), kboCopyOnWrite ? testCase.uExpectedCopyOnWrite : testCase.uExpected);
    }
  }
}

TEST(AddAllocations, UpdateThatFitsAllocatesNothing) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  Node root("root", "", "");
  Node& child = root.nodeAdd(strLong('i'), strLong('a', 80), strLong('b', 80));
  child.nodeAdd("grandchild", "", "");
  const std::string strId = child.strId;
  const std::string strC = strLong('c', 80), strD = strLong('d', 30), strF = strLong('f', 200);
  const Item item{strId, strLong('e', 50), "short"};
  {
    AllocationScope scope;
    root.nodeAdd(strId, strC, strD);
    root.nodeAdd(item);
    root.nodeAdd(strId, "short", item.strText1);
    EXPECT_EQ(scope.uCount(), 0u);
  }
  EXPECT_EQ(child.strText1, "short");
  EXPECT_EQ(child.strText2, item.strText1);
  {
    AllocationScope scope;
    root.nodeAdd(strId, strF, "");  // one buffer grows
    EXPECT_EQ(scope.uCount(), 1u);
  }
  EXPECT_EQ(child.strText1, strF);
  EXPECT_EQ(child.mapChildren.size(), 1u);
}

TEST(AddAllocations, UpdatedStringsCopyAsCheaplyAsFreshOnes) {
  // After an update written in place, copying the child's strings costs
  // what copying strings of the same values costs: under copy-on-write
  // nothing, as a copy shares the buffer, unless the update marked the
  // buffer as never to be shared again (writing through a string's
  // non-const data() or begin() does). With a host's copy held through
  // the update, and without.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  for (const bool boHostCopy : {false, true}) {
    SCOPED_TRACE(boHostCopy ? "a host's copy held" : "no copy held");
    Node root("root", "", "");
    Node& child = root.nodeAdd(strLong('i'), strLong('a', 80), strLong('b', 80));
    std::optional<Item> optHeld;
    if (boHostCopy) optHeld = static_cast<const Item&>(child);
    root.nodeAdd(child.strId, strLong('c', 80), strLong('d', 80));  // the same lengths
    const Item itemFresh = itemOwnCopy(child);
    std::size_t uFresh = 0, uUpdated = 0;
    {
      AllocationScope scope;
      const Item itemCopy = itemFresh;
      uFresh = scope.uCount();
    }
    {
      AllocationScope scope;
      const Item itemCopy = static_cast<const Item&>(child);
      uUpdated = scope.uCount();
      EXPECT_EQ(itemCopy.strText1, strLong('c', 80));
    }
    EXPECT_EQ(uUpdated, uFresh);
  }
}

TEST(AddAllocations, TextsThatReadEachOtherCostACopyOnlyInACycle) {
  // Texts of the child itself, 40 bytes each, so that every copy needs the
  // heap: the update writes them in an order in which each is read before
  // it is overwritten, and copies one only where they read each other.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  struct Case {
    const char* szName;
    std::function<Node&(Node& parent, Node& child)> fnCall;
    std::function<Item(const Item& child)> fnExpected;
    std::size_t uAllocations;
  };
  const Case aCase[] = {
      {"the second text from the first, the first emptied",
       [](Node& p, Node& c) -> Node& { return p.nodeAdd(c.strId, "", c.strText1); },
       [](const Item& c) {
         return Item{c.strId, "", c.strText1};
       },
       0},
      {"the first text from the second, the second emptied",
       [](Node& p, Node& c) -> Node& { return p.nodeAdd(c.strId, c.strText2, ""); },
       [](const Item& c) {
         return Item{c.strId, c.strText2, ""};
       },
       0},
      {"both texts from the first",
       [](Node& p, Node& c) -> Node& { return p.nodeAdd(c.strId, c.strText1, c.strText1); },
       [](const Item& c) {
         return Item{c.strId, c.strText1, c.strText1};
       },
       0},
      {"the texts swapped",
       [](Node& p, Node& c) -> Node& { return p.nodeAdd(c.strId, c.strText2, c.strText1); },
       [](const Item& c) {
         return Item{c.strId, c.strText2, c.strText1};
       },
       1},
      {"the texts swapped, a short one copied",
       [](Node& p, Node& c) -> Node& {
         return p.nodeAdd(c.strId, std::string_view(c.strText2).substr(0, 3), c.strText1);
       },
       [](const Item& c) {
         return Item{c.strId, c.strText2.substr(0, 3), c.strText1};
       },
       kboCopyOnWrite ? 1 : 0},
  };
  for (const Case& testCase : aCase) {
    SCOPED_TRACE(testCase.szName);
    Node parent("parent", "", "");
    Node& child = parent.nodeAdd(strLong('i', 30), strLong('a', 40), strLong('b', 40));
    const Item itemExpected = itemOwnCopy(testCase.fnExpected(child));
    AllocationScope scope;
    Node& result = testCase.fnCall(parent, child);
    EXPECT_EQ(scope.uCount(), testCase.uAllocations);
    EXPECT_EQ(&result, &child);
    EXPECT_EQ(child.strId, itemExpected.strId);
    EXPECT_EQ(child.strText1, itemExpected.strText1);
    EXPECT_EQ(child.strText2, itemExpected.strText2);
  }
}

// One way to call nodeAdd: which overload, on which identifier.
struct AddPath {
  const char* szName;
  bool boItem;
  bool boExisting;
};
constexpr AddPath kaPath[] = {
    {"views, new child", false, false},
    {"views, existing child", false, true},
    {"Item, new child", true, false},
    {"Item, existing child", true, true},
};

// A tree with long strings, so that every copy needs the heap.
void vFixtureBuild(Node& root) {
  Node& a = root.nodeAdd(strLong('a'), strLong('1', 20), strLong('2', 20));
  a.nodeAdd("a-child", strLong('3'), "");
  root.nodeAdd(strLong('m'), "m1", "m2").nodeAdd(strLong('n'), "", strLong('4'));
  root.nodeAdd(strLong('z'), "", "");
}

// Runs fnAdd with its first allocation failing, then its second, and so on
// until it succeeds; after each failure the tree below root must be exactly
// as it was, and the call that succeeds must return a child holding
// itemExpected. Returns the number of failures.
std::size_t uFailEachAllocation(Node& root, const std::function<Node&()>& fnAdd, const Item& itemExpected) {
  const std::vector<NodeState> vecBefore = vecTreeState(root);
  for (std::size_t uNth = 1;; ++uNth) {
    Node* pResult = nullptr;
    bool boThrew = false;
    {
      AllocationFailure failure(uNth);
      try {
        pResult = &fnAdd();
      } catch (const std::bad_alloc&) {
        boThrew = true;
      }
      EXPECT_EQ(boThrew, failure.boFailed()) << "allocation " << uNth;
    }
    if (!boThrew) {
      EXPECT_NE(pResult, nullptr);
      if (pResult != nullptr) {
        EXPECT_EQ(pResult->strId, itemExpected.strId);
        EXPECT_EQ(pResult->strText1, itemExpected.strText1);
        EXPECT_EQ(pResult->strText2, itemExpected.strText2);
      }
      return uNth - 1;
    }
    EXPECT_EQ(vecTreeState(root), vecBefore) << "after failing allocation " << uNth;
    if (::testing::Test::HasFailure()) return uNth;
  }
}

TEST(AddFailure, EveryFailedAllocationLeavesTheTreeAsItWas) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  for (const AddPath& path : kaPath) {
    SCOPED_TRACE(path.szName);
    Node root("root", "", "");
    vFixtureBuild(root);
    const Item item{path.boExisting ? strLong('a') : strLong('b'), strLong('5', 90), strLong('6', 90)};
    const std::size_t uFailures = uFailEachAllocation(
        root,
        [&]() -> Node& {
          return path.boItem ? root.nodeAdd(item) : root.nodeAdd(item.strId, item.strText1, item.strText2);
        },
        item);
    EXPECT_GE(uFailures, path.boExisting ? 2u : 5u);
    std::printf("%s: %zu failed allocations, the tree checked after each\n", path.szName, uFailures);
  }
}

TEST(AddFailure, BuffersSharedWithTheHostAreCopiedBeforeAnyChange) {
  // Copy-on-write strings share their buffers with the host's copies, so
  // even an update whose values fit has to copy each buffer it writes, and
  // may fail there. Other layouts have nothing to copy and cannot fail.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  Node root("root", "", "");
  vFixtureBuild(root);
  Node& child = root.mapChildren.at(strLong('a'));
  const Item itemHeld = child;  // the host's copy
  const Item item{child.strId, strLong('7', 20), strLong('8', 20)};
  const std::size_t uFailures = uFailEachAllocation(
      root, [&]() -> Node& { return root.nodeAdd(item.strId, item.strText1, item.strText2); }, item);
  EXPECT_EQ(uFailures, kboCopyOnWrite ? 2u : 0u);
  EXPECT_EQ(itemHeld.strText1, strLong('1', 20));
  EXPECT_EQ(itemHeld.strText2, strLong('2', 20));
}

TEST(AddFailure, UpdatesThatOutgrowSomeBuffersChangeNothingWhenTheyFail) {
  // An existing child whose texts fill 20-byte buffers: whichever texts
  // must grow, a failure there leaves the ones that fit untouched too.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  struct Case {
    const char* szName;
    std::size_t uText1, uText2, uGrowing;
  };
  const Case aCase[] = {
      {"first text grows", 90, 10, 1},
      {"second text grows", 10, 90, 1},
      {"both grow", 90, 90, 2},
  };
  for (const Case& testCase : aCase) {
    SCOPED_TRACE(testCase.szName);
    Node root("root", "", "");
    vFixtureBuild(root);
    const Item item{strLong('a'), strLong('5', testCase.uText1), strLong('6', testCase.uText2)};
    const std::size_t uFailures = uFailEachAllocation(
        root, [&]() -> Node& { return root.nodeAdd(item.strId, item.strText1, item.strText2); }, item);
    EXPECT_GE(uFailures, testCase.uGrowing);
  }
}

TEST(AddFailure, ViewsAtTheSizeLimitLeaveTheTreeAsItWas) {
  // One byte past the largest string is a length error, found before any
  // byte is read; the largest string itself is an allocation failure. The
  // views point at a short buffer: only a lookup reads from one, no further
  // than the shorter of view and key.
  const std::string strBacking(64, 'x');
  const std::size_t uMax = std::string().max_size();
  for (const std::size_t uSize : {uMax + 1, uMax}) {
    const std::string_view svHuge(strBacking.data(), uSize);
    for (const bool boExisting : {false, true}) {
      for (int iField = 0; iField < 3; ++iField) {
        SCOPED_TRACE((uSize > uMax ? "max_size() + 1, " : "max_size(), ") +
                     std::string(boExisting ? "existing child, field " : "new child, field ") +
                     std::to_string(iField));
        Node root("root", "", "");
        vFixtureBuild(root);
        const std::vector<NodeState> vecBefore = vecTreeState(root);
        const std::string strId = boExisting ? strLong('m') : "new";
        try {
          root.nodeAdd(iField == 0 ? svHuge : strId, iField == 1 ? svHuge : "t1",
                       iField == 2 ? svHuge : "t2");
          ADD_FAILURE() << "no exception";
        } catch (const std::length_error& error) {
          EXPECT_GT(uSize, uMax) << "a length error for a string of max_size() bytes";
          EXPECT_STREQ(error.what(), "string too long");
        } catch (const std::bad_alloc&) {
          EXPECT_EQ(uSize, uMax);
        }
        EXPECT_EQ(vecTreeState(root), vecBefore);
      }
    }
  }
}

TEST(Remove, RemovesAChildWithItsSubtreeOnly) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  Node root("root", "", "");
  Node& before = root.nodeAdd("0", "", "");
  Node& after = root.nodeAdd("b", "", "");
  Node& afterChild = after.nodeAdd("b1", "", "");
  const std::vector<NodeState> vecKept = vecTreeState(root);
  AllocationScope scope;
  Node& a = root.nodeAdd("a", strLong('a'), "");
  for (int i = 0; i < 20; ++i)
    a.nodeAdd(std::to_string(i), strLong('x'), "").nodeAdd("deeper", strLong('y'), "");

  root.vNodeRemove("a");
  EXPECT_EQ(root.mapChildren.size(), 2u);
  EXPECT_EQ(root.pNodeFindRecursive("deeper"), nullptr);
  EXPECT_EQ(vecTreeState(root), vecKept);  // siblings untouched, at the same addresses
  EXPECT_EQ(root.pNodeByIdGet("0"), &before);
  EXPECT_EQ(after.pNodeByIdGet("b1"), &afterChild);
  EXPECT_EQ(scope.iLiveBytes(), 0);
}

TEST(Remove, OnlyADirectChildIsRemoved) {
  // Names that no direct child carries: a missing one, the node's own, a grandchild's.
  for (const char* szId : {"missing", "root", "g", "A", ""}) {
    SCOPED_TRACE(szId);
    Node root("root", "", "");
    root.nodeAdd("a", "", "").nodeAdd("g", "", "");
    root.nodeAdd("b", "", "");
    const std::vector<NodeState> vecBefore = vecTreeState(root);
    root.vNodeRemove(szId);
    EXPECT_EQ(vecTreeState(root), vecBefore);
  }
}

TEST(Remove, AllocatesNothingWhateverTheIdentifier) {
  // Every allocation fails while the removals run: vNodeRemove raises
  // nothing, so one that allocated would end the program.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  Node root("root", "", "");
  root.nodeAdd(strLong('c'), "", "").nodeAdd(strLong('g'), strLong('x'), "");
  root.nodeAdd("short", strLong('s'), "");
  for (const std::string& strId : {strLong('c'), std::string("short"), strLong('m'), strLong('g')}) {
    SCOPED_TRACE(strId);
    AllocationScope scope;
    AllocationFailure failure(1);
    root.vNodeRemove(strId);
    EXPECT_FALSE(failure.boFailed());
    EXPECT_EQ(scope.uCount(), 0u);
  }
  EXPECT_FALSE(root.boHasChildren());
}

TEST(Remove, IdentifierMayPointIntoTheRemovedChild) {
  Node root;
  Node& child = root.nodeAdd(strLong('c'), "", "");
  child.nodeAdd(strLong('g'), "", "");
  root.nodeAdd("other", "", "");
  root.vNodeRemove(child.strId);
  EXPECT_EQ(root.mapChildren.size(), 1u);
  root.vNodeRemove("other");
  EXPECT_FALSE(root.boHasChildren());
}

}  // namespace
}  // namespace olk::test
