#ifndef OLK_DEFINITION_BENCH_SHAPES_HPP
#define OLK_DEFINITION_BENCH_SHAPES_HPP

// The shapes every benchmark works on: complete trees of fan-out 8 with
// 24-byte identifiers and two short texts, numbered level by level.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Trees.hpp"

namespace olk::bench {

inline constexpr std::size_t kFanOut = 8;
inline constexpr std::size_t kMaxNodes = 1000000;
inline constexpr std::string_view kText1 = "first text";
inline constexpr std::string_view kText2 = "second text";
inline constexpr std::string_view kText1b = "other text";
inline constexpr std::string_view kText2b = "other texts";

// Identifiers of 24 bytes, in the same order as their numbers.
inline const std::vector<std::string>& vecIds() {
  static const std::vector<std::string> vec = [] {
    std::vector<std::string> vecMade;
    vecMade.reserve(kMaxNodes + 1);
    char ach[32];
    for (std::size_t u = 0; u <= kMaxNodes; ++u) {
      std::snprintf(ach, sizeof ach, "definition-node-%08zu", u);
      vecMade.emplace_back(ach);
    }
    return vecMade;
  }();
  return vec;
}
inline const std::string kstrMissing = "definition-node-missing!";

inline std::size_t uParent(std::size_t u) { return (u - 1) / kFanOut; }

// A complete tree of uNodes nodes with fan-out kFanOut, numbered level by
// level: node u's parent is uParent(u). vecNode gets every node, root first.
template <class T>
void vBuild(typename T::NodeT& root, std::size_t uNodes, std::vector<typename T::NodeT*>& vecNode) {
  const auto& vecId = vecIds();
  vecNode.clear();
  vecNode.push_back(&root);
  for (std::size_t u = 1; u < uNodes; ++u)
    vecNode.push_back(&T::add(*vecNode[uParent(u)], vecId[u], kText1, kText2));
}

// The number of nodes in node u's subtree, in a tree of uNodes nodes.
inline std::size_t uSubtreeSize(std::size_t u, std::size_t uNodes) {
  std::size_t uCount = 0;
  for (std::size_t uFirst = u, uLast = u; uFirst < uNodes;
       uFirst = uFirst * kFanOut + 1, uLast = uLast * kFanOut + kFanOut)
    uCount += std::min(uLast, uNodes - 1) - uFirst + 1;
  return uCount;
}

// A tree built once, for the benchmarks that read or update it.
template <class T>
struct BuiltTree {
  typename T::NodeT root = T::rootMake();
  std::vector<typename T::NodeT*> vecNode;

  explicit BuiltTree(std::size_t uNodes) { vBuild<T>(root, uNodes, vecNode); }
  BuiltTree(const BuiltTree&) = delete;
  BuiltTree& operator=(const BuiltTree&) = delete;
};

}  // namespace olk::bench

#endif
