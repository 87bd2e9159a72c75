// The walk: its steps in every order against a recursive model, skipping a
// subtree and leaving a level, changes to the tree while it walks, and what
// it allocates by depth.
#include <olk/definition/Walk.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "AllocationCounter.hpp"
#include "TreeTesting.hpp"

namespace olk::test {
namespace {

using definition::ConstWalk;
using definition::Walk;
using definition::WalkOrder;

// One step as a test sees it: with the node's parent and its path, the
// keys from the start node joined by '/'.
struct Step {
  bool boLeaving;
  std::size_t uDepth;
  std::string strKey;
  const Node* pNode;
  const Node* pParent;
  std::string strPath;

  bool operator==(const Step& other) const {
    return boLeaving == other.boLeaving && uDepth == other.uDepth && strKey == other.strKey &&
           pNode == other.pNode && pParent == other.pParent && strPath == other.strPath;
  }
  friend std::ostream& operator<<(std::ostream& os, const Step& step) {
    return os << (step.boLeaving ? "post " : "pre ") << step.uDepth << " '" << step.strPath << "'";
  }
};

// The step a walk is at, as every accessor tells it: the walk's own, a
// copy of the step as the iterator's value, and the three forms of the
// path, which must agree.
template <class WalkT>
Step stepOf(const WalkT& walk) {
  const typename WalkT::Step value = walk;
  EXPECT_EQ(&value.node(), &walk.node());
  EXPECT_EQ(value.pNodeParent(), walk.pNodeParent());
  EXPECT_EQ(value.svKey(), walk.svKey());
  EXPECT_EQ(value.uDepth(), walk.uDepth());
  EXPECT_EQ(value.boLeaving(), walk.boLeaving());
  std::string strPath;
  walk.vPathAppend(strPath, "/");
  std::vector<std::string_view> vecKeys;
  walk.vPathForEach([&vecKeys](std::string_view svKey) { vecKeys.push_back(svKey); });
  EXPECT_EQ(walk.vecPath(), vecKeys);
  EXPECT_EQ(vecKeys.size(), walk.uDepth());
  if (!vecKeys.empty()) {
    EXPECT_EQ(vecKeys.back(), walk.svKey());
  }
  return {walk.boLeaving(), walk.uDepth(),      std::string(walk.svKey()),
          &walk.node(),     walk.pNodeParent(), strPath};
}

// What a host asks of the walk at a step.
enum class Action { kNone, kSkip, kLeave };
using Policy = std::function<Action(const Step&)>;

// The steps as plain recursion takes them; true when the level is left.
bool boModelWalk(const Node& node, const std::string& strKey, std::size_t uDepth, WalkOrder order,
                 const Policy& policy, std::vector<Step>& vecSteps, const Node* pParent,
                 const std::string& strPath) {
  const bool boPre = order != WalkOrder::kPost, boPost = order != WalkOrder::kPre;
  bool boSkip = false, boLeave = false;
  if (boPre) {
    vecSteps.push_back({false, uDepth, strKey, &node, pParent, strPath});
    const Action action = policy(vecSteps.back());
    boSkip = action != Action::kNone;
    boLeave = action == Action::kLeave;
  }
  if (!boSkip) {
    for (const auto& entry : node.mapChildren)
      if (boModelWalk(entry.second, entry.first, uDepth + 1, order, policy, vecSteps, &node,
                      uDepth == 0 ? entry.first : strPath + "/" + entry.first))
        break;
  }
  if (boPost) {
    vecSteps.push_back({true, uDepth, strKey, &node, pParent, strPath});
    boLeave |= policy(vecSteps.back()) == Action::kLeave;
  }
  return boLeave;
}

std::vector<Step> vecModelSteps(const Node& root, WalkOrder order, const Policy& policy) {
  std::vector<Step> vecSteps;
  boModelWalk(root, root.strId, 0, order, policy, vecSteps, nullptr, "");
  return vecSteps;
}

// The steps of the walk, acting on each as policy says, through a range-for.
template <class WalkT, class NodeT>
std::vector<Step> vecWalkSteps(NodeT& root, WalkOrder order, const Policy& policy) {
  std::vector<Step> vecSteps;
  for (auto& step : WalkT(root, order)) {
    vecSteps.push_back(stepOf(step));
    const Action action = policy(vecSteps.back());
    if (action == Action::kSkip) step.vSubtreeSkip();
    if (action == Action::kLeave) step.vLevelLeave();
  }
  return vecSteps;
}

constexpr WalkOrder kaOrder[] = {WalkOrder::kPre, WalkOrder::kPost, WalkOrder::kPreAndPost};

const char* szOrderName(WalkOrder order) {
  return order == WalkOrder::kPre ? "pre" : order == WalkOrder::kPost ? "post" : "pre and post";
}

TEST(Walk, StepsMatchRecursionInEveryOrderWithSkipsAndLeaves) {
  // Random trees with repeated identifiers and a few nodes renamed behind
  // their keys; at each step the policy skips or leaves by a hash of where
  // the walk is, so that every combination comes up, at the start node too.
  std::mt19937 rng(4711);
  struct Case {
    const char* szName;
    Policy policy;
  };
  const Case aCase[] = {
      {"no action", [](const Step&) { return Action::kNone; }},
      {"skip some",
       [](const Step& s) {
         return (s.uDepth * 7 + s.strKey.size()) % 3 == 0 ? Action::kSkip : Action::kNone;
       }},
      {"leave some",
       [](const Step& s) {
         return (s.uDepth * 5 + s.strKey.size()) % 4 == 1 ? Action::kLeave : Action::kNone;
       }},
      {"both",
       [](const Step& s) {
         const std::size_t u = (s.uDepth * 3 + s.strKey.size() + (s.boLeaving ? 1 : 0)) % 5;
         return u == 0 ? Action::kSkip : u == 1 ? Action::kLeave : Action::kNone;
       }},
      {"leave at the start node",
       [](const Step& s) { return s.uDepth == 0 ? Action::kLeave : Action::kNone; }},
      {"skip at the start node", [](const Step& s) { return s.uDepth == 0 ? Action::kSkip : Action::kNone; }},
  };
  for (int iTree = 0; iTree < 200; ++iTree) {
    Node root("root", "", "");
    vRandomTreeGrow(root, rng, 5);
    for (const Case& c : aCase) {
      for (const WalkOrder order : kaOrder) {
        SCOPED_TRACE(std::string(c.szName) + ", " + szOrderName(order) + ", tree " + std::to_string(iTree));
        const std::vector<Step> vecExpected = vecModelSteps(root, order, c.policy);
        ASSERT_EQ((vecWalkSteps<ConstWalk>(static_cast<const Node&>(root), order, c.policy)), vecExpected);
        ASSERT_EQ((vecWalkSteps<Walk>(root, order, c.policy)), vecExpected);
      }
    }
  }
}

TEST(Walk, SingleNodeAndWideNode) {
  Node single("only", "", "");
  for (const WalkOrder order : kaOrder) {
    SCOPED_TRACE(szOrderName(order));
    ConstWalk walk(single, order);
    EXPECT_EQ(&walk.node(), &single);
    EXPECT_EQ(walk.svKey(), "only");
    EXPECT_EQ(walk.uDepth(), 0u);
    EXPECT_EQ(walk.boLeaving(), order == WalkOrder::kPost);
    EXPECT_EQ(std::distance(walk.begin(), walk.end()), order == WalkOrder::kPreAndPost ? 2 : 1);
    EXPECT_TRUE(walk.boDone());
    EXPECT_FALSE(walk.boNext());
    EXPECT_EQ(walk.begin(), walk.end());
  }
  Node wide("wide", "", "");
  for (int i = 0; i < 100000; ++i) wide.nodeAdd(std::to_string(i), "", "");
  std::size_t uSteps = 0;
  auto it = wide.mapChildren.begin();
  for (const auto& step : ConstWalk(wide)) {
    if (step.uDepth() == 1) {
      ASSERT_EQ(&step.node(), &it->second);
      ++it;
    }
    ++uSteps;
  }
  EXPECT_EQ(uSteps, 100001u);
  EXPECT_EQ(it, wide.mapChildren.end());
}

TEST(Walk, KeyAndPathAreTheKeysNotTheIdentifiers) {
  Node root("root", "", "");
  Node& a = root.nodeAdd("a", "", "");
  Node& b = a.nodeAdd("b", "", "");
  b.strId = "renamed";
  ConstWalk walk(root);
  EXPECT_TRUE(walk.vecPath().empty());
  ASSERT_TRUE(walk.boNext() && walk.boNext());
  EXPECT_EQ(&walk.node(), &b);
  EXPECT_EQ(walk.svKey(), "b");
  EXPECT_EQ(walk.vecPath(), (std::vector<std::string_view>{"a", "b"}));
}

TEST(Walk, MutableWalkChangesTheNodesItReaches) {
  static_assert(std::is_same_v<decltype(std::declval<Walk&>().node()), Node&>);
  static_assert(std::is_same_v<decltype(std::declval<ConstWalk&>().node()), const Node&>);
  Node root("root", "", "");
  root.nodeAdd("a", "", "").nodeAdd("b", "", "");
  root.nodeAdd("c", "", "");
  // Children added at a node's pre step are walked; others ahead of the
  // walk are walked too; a later sibling removed before the walk gets there
  // is not.
  std::vector<std::string> vecSeen;
  for (auto& step : Walk(root)) {
    Node& node = step.node();
    vecSeen.emplace_back(step.svKey());
    node.strText1 = "seen";
    if (step.svKey() == "a") node.nodeAdd("added", "", "");
    if (step.svKey() == "b") {
      root.nodeAdd("d", "", "");
      root.vNodeRemove("c");
    }
  }
  EXPECT_EQ(vecSeen, (std::vector<std::string>{"root", "a", "added", "b", "d"}));
  EXPECT_EQ(root.mapChildren.at("a").mapChildren.at("added").strText1, "seen");

  // Freeing bottom up: at each node's post step its children go.
  for (auto& step : Walk(root, WalkOrder::kPost)) {
    Node& node = step.node();
    while (!node.mapChildren.empty()) {
      ASSERT_FALSE(node.mapChildren.begin()->second.boHasChildren());
      node.vNodeRemove(node.mapChildren.begin()->first);
    }
  }
  EXPECT_FALSE(root.boHasChildren());
}

TEST(Walk, ChildrenAddedAtAPreStepAreWalkedAndAtAPostStepAreNot) {
  // At its pre step a node's subtree is still ahead of the walk; at its
  // post step it is behind it.
  struct Case {
    WalkOrder order;
    bool boAtPost;  // add at the post step of "a", else at its pre step
    std::vector<std::string> vecExpected;
  };
  const Case aCase[] = {
      {WalkOrder::kPre, false, {"pre root", "pre a", "pre added", "pre z"}},
      {WalkOrder::kPreAndPost,
       false,
       {"pre root", "pre a", "pre added", "post added", "post a", "pre z", "post z", "post root"}},
      {WalkOrder::kPreAndPost, true, {"pre root", "pre a", "post a", "pre z", "post z", "post root"}},
      {WalkOrder::kPost, true, {"post a", "post z", "post root"}},
  };
  for (const Case& c : aCase) {
    SCOPED_TRACE(std::string(szOrderName(c.order)) +
                 (c.boAtPost ? ", at the post step" : ", at the pre step"));
    Node root("root", "", "");
    root.nodeAdd("a", "", "");
    root.nodeAdd("z", "", "");
    std::vector<std::string> vecSeen;
    for (auto& step : Walk(root, c.order)) {
      vecSeen.push_back((step.boLeaving() ? "post " : "pre ") + std::string(step.svKey()));
      if (step.svKey() == "a" && step.boLeaving() == c.boAtPost) step.node().nodeAdd("added", "", "");
    }
    EXPECT_EQ(vecSeen, c.vecExpected);
    EXPECT_EQ(root.mapChildren.at("a").mapChildren.count("added"), 1u);
  }
}

TEST(Walk, IteratorMeetsTheInputIteratorRequirements) {
  using Iterator = ConstWalk::Iterator;
  using Traits = std::iterator_traits<Iterator>;
  static_assert(std::is_same_v<Traits::iterator_category, std::input_iterator_tag>);
  static_assert(std::is_same_v<Traits::value_type, ConstWalk::Step>);
  static_assert(std::is_same_v<Traits::reference, ConstWalk&>);
  static_assert(std::is_convertible_v<decltype(*std::declval<Iterator&>()), Traits::value_type>);
  static_assert(std::is_convertible_v<decltype(*std::declval<Iterator&>()++), Traits::value_type>);
  static_assert(std::is_copy_constructible_v<ConstWalk::Step> && std::is_copy_assignable_v<ConstWalk::Step>);
  static_assert(std::is_same_v<decltype(std::declval<Walk::Step&>().node()), Node&>);
  Node root("root", "", "");
  root.nodeAdd("a", "", "").nodeAdd("b", "", "");
  root.nodeAdd("c", "", "");
  // *it++ is the step before the increment; it is then at the next one.
  ConstWalk walk(root, WalkOrder::kPreAndPost);
  Iterator it = walk.begin();
  std::vector<Step> vecSteps;
  while (it != walk.end()) {
    const Node* pNodeBefore = &it->node();
    const ConstWalk::Step step = *it++;
    EXPECT_EQ(&step.node(), pNodeBefore);
    vecSteps.push_back(
        {step.boLeaving(), step.uDepth(), std::string(step.svKey()), &step.node(), step.pNodeParent(), ""});
  }
  EXPECT_TRUE(walk.boDone());
  std::vector<Step> vecExpected =
      vecModelSteps(root, WalkOrder::kPreAndPost, [](const Step&) { return Action::kNone; });
  for (Step& step : vecExpected) step.strPath.clear();
  EXPECT_EQ(vecSteps, vecExpected);
  // Algorithms that copy the values: the steps as a vector.
  ConstWalk walkAgain(root);
  const std::vector<ConstWalk::Step> vecValues(walkAgain.begin(), walkAgain.end());
  ASSERT_EQ(vecValues.size(), 4u);
  EXPECT_EQ(vecValues[2].svKey(), "b");
  EXPECT_EQ(vecValues[2].pNodeParent(), &root.mapChildren.at("a"));
  EXPECT_EQ(vecValues[0].pNodeParent(), nullptr);
}

TEST(Walk, ParentAndPathCostNoAllocation) {
  // At the end of a chain of 200: one allocation for vecPath, exactly as
  // large as the path, none for the rest, and none for vPathAppend into a
  // string that has the room.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  Node root("root", "", "");
  Node* pNode = &root;
  for (int i = 0; i < 200; ++i) pNode = &pNode->nodeAdd("k" + std::to_string(i), "", "");
  ConstWalk walk(root);
  while (walk.uDepth() < 200) ASSERT_TRUE(walk.boNext());
  std::string strPath;
  strPath.reserve(4096);
  std::size_t uKeys = 0;
  {
    AllocationScope scope;
    EXPECT_EQ(walk.pNodeParent()->strId, "k198");
    walk.vPathForEach([&uKeys](std::string_view) { ++uKeys; });
    walk.vPathAppend(strPath, "/");
    const ConstWalk::Step step = walk;
    EXPECT_EQ(step.pNodeParent(), walk.pNodeParent());
    EXPECT_EQ(scope.uCount(), 0u);
  }
  EXPECT_EQ(uKeys, 200u);
  EXPECT_EQ(strPath.substr(0, 9), "k0/k1/k2/");
  EXPECT_EQ(strPath.size(), 10 * 2 + 90 * 3 + 100 * 4 + 199u);  // keys of 2, 3 and 4 bytes, 199 separators
  {
    AllocationScope scope;
    const std::vector<std::string_view> vecPath = walk.vecPath();
    EXPECT_EQ(scope.uCount(), 1u);
    EXPECT_EQ(vecPath.size(), 200u);
    EXPECT_EQ(vecPath.capacity(), 200u);
    std::string strFresh;
    walk.vPathAppend(strFresh, "/");
    EXPECT_EQ(strFresh, strPath);
    EXPECT_EQ(scope.uCount(), 2u);
  }
  ConstWalk walkAtStart(root);
  AllocationScope scope;
  EXPECT_TRUE(walkAtStart.vecPath().empty());
  std::string strNone;
  walkAtStart.vPathAppend(strNone, "/");
  EXPECT_EQ(strNone, "");
  EXPECT_EQ(scope.uCount(), 0u);
}

// A chain of uLength nodes below root, each filed under "x".
Node& nodeChainBuild(Node& root, std::size_t uLength) {
  Node* pNode = &root;
  for (std::size_t u = 0; u < uLength; ++u) pNode = &pNode->nodeAdd("x", "", "");
  return *pNode;
}

// What the header says a walk allocates: nothing while it keeps at most
// 256 ancestors below the start node beside the node it is at, then one
// block for each further 256 levels of its deepest path.
std::size_t uBlocksFor(std::size_t uDeepest) {
  const std::size_t uKept = uDeepest > 1 ? uDeepest - 1 : 0;
  return uKept <= 256 ? 0 : (uKept - 256 + 255) / 256;
}

TEST(Walk, AllocatesOneBlockForEach256LevelsBeyondTheFirst) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  for (const std::size_t uDepth :
       {std::size_t{1}, std::size_t{256}, std::size_t{257}, std::size_t{258}, std::size_t{513},
        std::size_t{514}, std::size_t{769}, std::size_t{770}, std::size_t{10000}}) {
    SCOPED_TRACE(uDepth);
    Node root("root", "", "");
    nodeChainBuild(root, uDepth);
    for (const WalkOrder order : kaOrder) {
      AllocationScope scope;
      std::size_t uSteps = 0;
      for (const auto& step : ConstWalk(root, order)) uSteps += step.uDepth() <= uDepth ? 1 : 0;
      EXPECT_EQ(uSteps, (uDepth + 1) * (order == WalkOrder::kPreAndPost ? 2 : 1));
      EXPECT_EQ(scope.uCount(), uBlocksFor(uDepth)) << szOrderName(order);
      EXPECT_EQ(scope.iLiveBytes(), 0);
      EXPECT_LE(scope.iPeakBytes(), static_cast<std::int64_t>(9 * uDepth));
    }
  }
  // Branches that cross the edges of the blocks again and again, the
  // deepest last: the walk keeps the blocks it climbs out of.
  Node root("root", "", "");
  const std::size_t auBranch[] = {300, 600, 1000, 1000, 600, 300, 2000};
  for (std::size_t u = 0; u < std::size(auBranch); ++u)
    nodeChainBuild(root.nodeAdd(std::string(1, static_cast<char>('a' + u)), "", ""), auBranch[u] - 1);
  AllocationScope scope;
  for (const auto& step : ConstWalk(root)) (void)step;
  EXPECT_EQ(scope.uCount(), uBlocksFor(2000));
  EXPECT_EQ(scope.iLiveBytes(), 0);
}

TEST(Walk, ExhaustedMemoryLeavesTheWalkUsable) {
  // Each step, and with kPost the constructor, made again with its first,
  // second, ... allocation failing until it succeeds: the walk then takes
  // the steps an undisturbed walk takes.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  Node root("root", "", "");
  nodeChainBuild(root, 600);
  for (const WalkOrder order : kaOrder) {
    SCOPED_TRACE(szOrderName(order));
    std::size_t uFailures = 0;
    auto vRetried = [&uFailures](const std::function<void()>& fn) {
      for (std::size_t uNth = 1;; ++uNth) {
        AllocationFailure failure(uNth);
        try {
          fn();
          return;
        } catch (const std::bad_alloc&) {
          ASSERT_TRUE(failure.boFailed());
          ++uFailures;
        }
      }
    };
    std::optional<ConstWalk> optWalk;
    vRetried([&] { optWalk.emplace(root, order); });
    ConstWalk& walk = *optWalk;
    std::vector<Step> vecSteps;
    while (!walk.boDone()) {
      vecSteps.push_back(stepOf(walk));
      const std::size_t uDepthBefore = walk.uDepth();
      vRetried([&] {
        try {
          walk.boNext();
        } catch (const std::bad_alloc&) {
          if (order == WalkOrder::kPre) {
            EXPECT_EQ(walk.uDepth(), uDepthBefore);
          }
          throw;
        }
      });
    }
    EXPECT_EQ(uFailures, uBlocksFor(600));
    EXPECT_EQ(vecSteps, vecModelSteps(root, order, [](const Step&) { return Action::kNone; }));
  }
}

}  // namespace
}  // namespace olk::test
