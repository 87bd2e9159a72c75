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

// One step as a test sees it.
struct Step {
  bool boLeaving;
  std::size_t uDepth;
  std::string strKey;
  const Node* pNode;

  bool operator==(const Step& other) const {
    return boLeaving == other.boLeaving && uDepth == other.uDepth && strKey == other.strKey &&
           pNode == other.pNode;
  }
  friend std::ostream& operator<<(std::ostream& os, const Step& step) {
    return os << (step.boLeaving ? "post " : "pre ") << step.uDepth << " '" << step.strKey << "'";
  }
};

// What a host asks of the walk at a step.
enum class Action { kNone, kSkip, kLeave };
using Policy = std::function<Action(const Step&)>;

// The steps as plain recursion takes them; true when the level is left.
bool boModelWalk(const Node& node, const std::string& strKey, std::size_t uDepth, WalkOrder order,
                 const Policy& policy, std::vector<Step>& vecSteps) {
  const bool boPre = order != WalkOrder::kPost, boPost = order != WalkOrder::kPre;
  bool boSkip = false, boLeave = false;
  if (boPre) {
    vecSteps.push_back({false, uDepth, strKey, &node});
    const Action action = policy(vecSteps.back());
    boSkip = action != Action::kNone;
    boLeave = action == Action::kLeave;
  }
  if (!boSkip) {
    for (const auto& entry : node.mapChildren)
      if (boModelWalk(entry.second, entry.first, uDepth + 1, order, policy, vecSteps)) break;
  }
  if (boPost) {
    vecSteps.push_back({true, uDepth, strKey, &node});
    boLeave |= policy(vecSteps.back()) == Action::kLeave;
  }
  return boLeave;
}

std::vector<Step> vecModelSteps(const Node& root, WalkOrder order, const Policy& policy) {
  std::vector<Step> vecSteps;
  boModelWalk(root, root.strId, 0, order, policy, vecSteps);
  return vecSteps;
}

// The steps of the walk, acting on each as policy says, through a range-for.
template <class WalkT, class NodeT>
std::vector<Step> vecWalkSteps(NodeT& root, WalkOrder order, const Policy& policy) {
  std::vector<Step> vecSteps;
  for (auto& step : WalkT(root, order)) {
    vecSteps.push_back({step.boLeaving(), step.uDepth(), std::string(step.svKey()), &step.node()});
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
      vecSteps.push_back({walk.boLeaving(), walk.uDepth(), std::string(walk.svKey()), &walk.node()});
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
