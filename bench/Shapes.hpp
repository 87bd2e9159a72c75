#ifndef OLK_DEFINITION_BENCH_SHAPES_HPP
#define OLK_DEFINITION_BENCH_SHAPES_HPP

// The shapes every benchmark works on, generated the same on every run:
//   complete-N  N nodes, fan-out 8, 24-byte identifiers numbered level by
//               level (10^3 to 10^6 nodes)
//   wide-W      a root with W children, each with 3 children of its own
//   skewed-N    N nodes whose fan-outs follow a heavy-tailed distribution
//               (for 10^5 nodes: 86% leaves, the widest node 2,502
//               children, 15 levels), identifiers of 4 to 48 bytes, about
//               half of them past the 15 bytes a std::string holds without
//               a heap buffer
// Every tree is built depth first, children in identifier order, as a host
// reading a file would; the other operations use the nodes in that order.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Trees.hpp"

namespace olk::bench {

inline const std::string kstrText1 = "first text";
inline const std::string kstrText2 = "second text";
inline const std::string kstrText1b = "other text";
inline const std::string kstrText2b = "other texts";
inline const std::string kstrMissing = "definition-node-missing!";

struct Shape {
  std::string strName;
  // Node u, in the order the tree is built: its identifier and, but for the
  // root (u = 0), the index of its parent, which comes before it.
  std::vector<std::string> vecId;
  std::vector<std::size_t> vecParent;
  std::size_t uDeep = 0;  // the node the deep searches look for: the last one made level by level
  std::vector<std::size_t> vecRootChildren;  // the root's children, in identifier order

  std::size_t uNodes() const { return vecId.size(); }
};

namespace detail {

// Turns a tree given level by level (parents before children) into a Shape
// built depth first, each node's children in identifier order.
inline Shape shapeFromLevels(std::string strName, const std::vector<std::size_t>& vecLevelParent,
                             std::vector<std::string> vecLevelId) {
  const std::size_t uNodes = vecLevelId.size();
  std::vector<std::vector<std::size_t>> vecChildren(uNodes);
  for (std::size_t u = 1; u < uNodes; ++u) vecChildren[vecLevelParent[u]].push_back(u);
  for (auto& vec : vecChildren)
    std::sort(vec.begin(), vec.end(),
              [&](std::size_t a, std::size_t b) { return vecLevelId[a] < vecLevelId[b]; });
  Shape shape;
  shape.strName = std::move(strName);
  shape.vecId.reserve(uNodes);
  shape.vecParent.reserve(uNodes);
  std::vector<std::size_t> vecIndex(uNodes);  // level order to build order
  std::vector<std::size_t> vecTodo{0};
  while (!vecTodo.empty()) {
    const std::size_t uLevel = vecTodo.back();
    vecTodo.pop_back();
    vecIndex[uLevel] = shape.vecId.size();
    shape.vecParent.push_back(uLevel == 0 ? 0 : vecIndex[vecLevelParent[uLevel]]);
    shape.vecId.push_back(std::move(vecLevelId[uLevel]));
    for (auto it = vecChildren[uLevel].rbegin(); it != vecChildren[uLevel].rend(); ++it)
      vecTodo.push_back(*it);
  }
  shape.uDeep = vecIndex[uNodes - 1];
  for (const std::size_t uLevel : vecChildren[0]) shape.vecRootChildren.push_back(vecIndex[uLevel]);
  return shape;
}

inline std::string strNumbered(std::size_t u) {
  char ach[48];
  std::snprintf(ach, sizeof ach, "definition-node-%08zu", u);
  return ach;
}

}  // namespace detail

inline Shape shapeComplete(std::size_t uNodes) {
  std::vector<std::size_t> vecParent(uNodes);
  std::vector<std::string> vecId(uNodes);
  vecId[0] = "root";
  for (std::size_t u = 1; u < uNodes; ++u) {
    vecParent[u] = (u - 1) / 8;
    vecId[u] = detail::strNumbered(u);
  }
  return detail::shapeFromLevels("complete-" + std::to_string(uNodes), vecParent, std::move(vecId));
}

inline Shape shapeWide(std::size_t uWidth) {
  const std::size_t uNodes = 1 + 4 * uWidth;
  std::vector<std::size_t> vecParent(uNodes);
  std::vector<std::string> vecId(uNodes);
  vecId[0] = "root";
  for (std::size_t u = 1; u < uNodes; ++u) {
    vecParent[u] = u <= uWidth ? 0 : 1 + (u - uWidth - 1) / 3;
    vecId[u] = detail::strNumbered(u);
  }
  return detail::shapeFromLevels("wide-" + std::to_string(uWidth), vecParent, std::move(vecId));
}

// Fan-outs k = floor(X) - 1 for X Pareto-distributed with index 1.2 (more
// than half are 0, one in a thousand over 300), made level by level from a
// fixed seed; a node that would end the tree too early gets one child.
inline Shape shapeSkewed(std::size_t uNodes) {
  std::mt19937_64 rng(20231110);
  auto dUniform = [&rng] { return static_cast<double>(rng() >> 11) * 0x1p-53; };
  std::vector<std::size_t> vecParent{0};
  std::vector<std::string> vecId{"root"};
  const char* const szDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (std::size_t uNext = 0; vecId.size() < uNodes; ++uNext) {
    auto uFanOut = static_cast<std::size_t>(std::floor(std::pow(1.0 - dUniform(), -1.0 / 1.2))) - 1;
    if (uNext + 1 == vecId.size()) uFanOut = std::max<std::size_t>(uFanOut, 1);
    uFanOut = std::min(uFanOut, uNodes - vecId.size());
    for (std::size_t k = 0; k < uFanOut; ++k) {
      // The node's number in base 36, then filler up to a length of 4 to 48.
      std::string str;
      for (std::size_t u = vecId.size(); u != 0; u /= 36) str.insert(str.begin(), szDigits[u % 36]);
      const double d = dUniform();
      const auto uLength = 4 + static_cast<std::size_t>(44 * d * d);
      if (str.size() + 1 < uLength) {
        str += '-';
        while (str.size() < uLength) str += static_cast<char>('a' + rng() % 26);
      }
      vecParent.push_back(uNext);
      vecId.push_back(std::move(str));
    }
  }
  return detail::shapeFromLevels("skewed-" + std::to_string(uNodes), vecParent, std::move(vecId));
}

// The shapes by name, each made once, when first asked for.
inline const std::vector<std::string>& vecShapeNames() {
  static const std::vector<std::string> vec = {"complete-1000",    "complete-10000", "complete-100000",
                                               "complete-1000000", "wide-1000",      "wide-20000",
                                               "skewed-100000"};
  return vec;
}

inline const Shape& shapeGet(const std::string& strName) {
  static std::mutex mutexShapes;  // the threads of a readers benchmark ask at once
  static std::map<std::string, std::unique_ptr<Shape>> mapShapes;
  const std::lock_guard<std::mutex> lock(mutexShapes);
  auto& pShape = mapShapes[strName];
  if (!pShape) {
    const auto uDash = strName.find('-');
    const std::string strKind = strName.substr(0, uDash);
    const std::size_t uCount = std::stoul(strName.substr(uDash + 1));
    if (strKind == "complete")
      pShape = std::make_unique<Shape>(shapeComplete(uCount));
    else if (strKind == "wide")
      pShape = std::make_unique<Shape>(shapeWide(uCount));
    else if (strKind == "skewed")
      pShape = std::make_unique<Shape>(shapeSkewed(uCount));
    else
      throw std::invalid_argument("no shape " + strName);
  }
  return *pShape;
}

// A tree of a shape: its root and a handle to every node, in build order.
template <class T>
struct BuiltTree {
  std::unique_ptr<typename T::Root> pRoot = T::rootMake();
  std::vector<typename T::Handle> vecHandle;

  BuiltTree() = default;
  explicit BuiltTree(const Shape& shape) { vBuild(shape); }
  BuiltTree(const BuiltTree&) = delete;
  BuiltTree& operator=(const BuiltTree&) = delete;

  // Adds every node of shape below the root, through hAdd, or through
  // hAppend when boBlind.
  void vBuild(const Shape& shape, bool boBlind = false) {
    vecHandle.assign(shape.uNodes(), typename T::Handle{});
    vecHandle[0] = T::hRoot(*pRoot);
    for (std::size_t u = 1; u < shape.uNodes(); ++u) {
      const auto hParent = vecHandle[shape.vecParent[u]];
      if constexpr (T::kboBlindAppend)
        vecHandle[u] = boBlind ? T::hAppend(hParent, shape.vecId[u], kstrText1, kstrText2)
                               : T::hAdd(hParent, shape.vecId[u], kstrText1, kstrText2);
      else
        vecHandle[u] = T::hAdd(hParent, shape.vecId[u], kstrText1, kstrText2);
    }
  }

  // Takes every handle afresh where building may have moved nodes.
  void vHandlesRefresh(const Shape& shape) {
    if constexpr (T::kboHandlesMove)
      for (std::size_t u = 1; u < shape.uNodes(); ++u)
        vecHandle[u] = T::hChild(vecHandle[shape.vecParent[u]], shape.vecId[u]);
  }
};

}  // namespace olk::bench

#endif
