#ifndef OLK_DEFINITION_TOOLS_HPP
#define OLK_DEFINITION_TOOLS_HPP

// The tools every host needs beside the seven members: child-only lookup,
// a search for a node the host may change, paths of identifiers, counts,
// printing, copying and comparing. All inline code in the host, built on
// the walk of Walk.hpp: none recurses, so each works at any depth on any
// stack. Each allocates only what its result needs plus what a walk does
// (nothing within 256 levels, one block of 2 KiB for each further 256).

#include <olk/definition/EntryPath.hpp>
#include <olk/definition/Node.hpp>
#include <olk/definition/Walk.hpp>

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// Below C++17 Node.hpp gives the one error that says so.
#if OLK_DEFINITION_CPLUSPLUS >= 201703L

namespace olk::definition {

// The child of node filed under svId, or null; never node itself. Use it to
// go down a tree: pNodeByIdGet answers with node itself when svId is node's
// own identifier, which a child may carry too ("docs/docs").
[[nodiscard]] inline Node* pNodeChildGet(Node& node, std::string_view svId) noexcept {
  const auto it = node.mapChildren.find(svId);
  return it == node.mapChildren.end() ? nullptr : &it->second;
}
[[nodiscard]] inline const Node* pNodeChildGet(const Node& node, std::string_view svId) noexcept {
  const auto it = node.mapChildren.find(svId);
  return it == node.mapChildren.end() ? nullptr : &it->second;
}

// node.pNodeFindRecursive(svId), as a node the caller may change.
[[nodiscard]] inline Node* pNodeFind(Node& node, std::string_view svId) {
  return const_cast<Node*>(std::as_const(node).pNodeFindRecursive(svId));
}

namespace detail {
template <class NodeT, class It>
NodeT* pNodeDown(NodeT& node, It it, It itEnd) noexcept {
  NodeT* pNode = &node;
  for (; it != itEnd && pNode != nullptr; ++it) pNode = pNodeChildGet(*pNode, std::string_view(*it));
  return pNode;
}
}  // namespace detail

// The node reached from node child by child, each filed under the next
// identifier of ids (any range of what converts to std::string_view), or
// null where one is missing. No identifiers: node itself.
template <class NodeT, class Range,
          class = std::enable_if_t<std::is_same_v<std::remove_const_t<NodeT>, Node>>>
[[nodiscard]] NodeT* pNodeAtPath(NodeT& node, const Range& ids) noexcept {
  return detail::pNodeDown(node, std::begin(ids), std::end(ids));
}
template <class NodeT, class = std::enable_if_t<std::is_same_v<std::remove_const_t<NodeT>, Node>>>
[[nodiscard]] NodeT* pNodeAtPath(NodeT& node, std::initializer_list<std::string_view> ids) noexcept {
  return detail::pNodeDown(node, ids.begin(), ids.end());
}

// The same for the identifiers of svPath, split at each chSeparator: a text
// with n separators names n + 1 identifiers, so with '/' "a/b" is {"a", "b"},
// "" the child filed under the empty identifier, "a/" that child of "a".
template <class NodeT, class = std::enable_if_t<std::is_same_v<std::remove_const_t<NodeT>, Node>>>
[[nodiscard]] NodeT* pNodeAtPath(NodeT& node, std::string_view svPath, char chSeparator) noexcept {
  NodeT* pNode = &node;
  for (;;) {
    const std::size_t uEnd = svPath.find(chSeparator);
    pNode = pNodeChildGet(*pNode, svPath.substr(0, uEnd));
    if (pNode == nullptr || uEnd == std::string_view::npos) return pNode;
    svPath.remove_prefix(uEnd + 1);
  }
}

// The keys from node down to the node that node.pNodeFindRecursive(svId)
// finds, found by the same search in the same order: true with vecPath
// holding them (none when that is node itself), or false with vecPath
// empty. Views into the tree's keys. Throws std::bad_alloc.
inline bool boPathFind(const Node& node, std::string_view svId, std::vector<std::string_view>& vecPath) {
  vecPath.clear();
  for (ConstWalk walk(node); !walk.boDone(); walk.boNext()) {
    const Node& nodeAt = walk.node();
    const bool boSelf = nodeAt.strId == svId;
    const auto it = boSelf ? nodeAt.mapChildren.end() : nodeAt.mapChildren.find(svId);
    if (boSelf || it != nodeAt.mapChildren.end()) {
      vecPath = walk.vecPath();
      if (!boSelf) vecPath.emplace_back(it->first);
      return true;
    }
  }
  return false;
}

// The nodes of node's subtree, node itself included.
[[nodiscard]] inline std::size_t uSubtreeNodes(const Node& node) {
  std::size_t uNodes = 0;
  ConstWalk walk(node);
  do ++uNodes;
  while (walk.boNext());
  return uNodes;
}

// The levels below node of its deepest descendant: 0 without children.
[[nodiscard]] inline std::size_t uSubtreeDepth(const Node& node) {
  std::size_t uDeepest = 0;
  ConstWalk walk(node);
  do uDeepest = walk.uDepth() > uDeepest ? walk.uDepth() : uDeepest;
  while (walk.boNext());
  return uDeepest;
}

// Writes sv in double quotes: printable ASCII bytes as they are, but \" and
// \\, and every other byte as \xHH (two hexadecimal digits), so that any
// identifier or text reads back unambiguously.
inline void vQuotedWrite(std::ostream& os, std::string_view sv) {
  static constexpr char kszHex[] = "0123456789abcdef";
  os.put('"');
  std::size_t uRun = 0;  // printable bytes not yet written
  for (std::size_t u = 0; u < sv.size(); ++u) {
    const auto uByte = static_cast<unsigned char>(sv[u]);
    if (uByte >= 0x20 && uByte < 0x7f && uByte != '"' && uByte != '\\') continue;
    os.write(sv.data() + uRun, static_cast<std::streamsize>(u - uRun));
    const char achEscape[4] = {'\\', 'x', kszHex[uByte >> 4], kszHex[uByte & 0xf]};
    if (uByte == '"' || uByte == '\\')
      os.write(achEscape + 0, 1).put(static_cast<char>(uByte));
    else
      os.write(achEscape, 4);
    uRun = u + 1;
  }
  os.write(sv.data() + uRun, static_cast<std::streamsize>(sv.size() - uRun));
  os.put('"');
}

// Levels that vOutlinePrint shows by indentation alone.
inline constexpr std::size_t kOutlineIndentLevels = 32;

// Writes node's subtree as an outline, in the walk's order, a line a node:
// its strId, strText1 and strText2, each as vQuotedWrite writes it, after
// two spaces for each level below node. Lines deeper than
// kOutlineIndentLevels levels are indented as at that level and begin with
// their level in brackets, "[40] ", so that the outline of a tree of any
// depth takes space in proportion to its nodes. Throws what the stream
// throws, and std::bad_alloc.
inline void vOutlinePrint(std::ostream& os, const Node& node) {
  static constexpr char kszSpaces[] = "                                                                ";
  static_assert(sizeof(kszSpaces) - 1 == 2 * kOutlineIndentLevels);
  for (ConstWalk walk(node); !walk.boDone(); walk.boNext()) {
    const std::size_t uDepth = walk.uDepth();
    const std::size_t uLevels = uDepth < kOutlineIndentLevels ? uDepth : kOutlineIndentLevels;
    os.write(kszSpaces, static_cast<std::streamsize>(2 * uLevels));
    if (uDepth > kOutlineIndentLevels) os << '[' << uDepth << "] ";
    const Node& nodeAt = walk.node();
    vQuotedWrite(os, nodeAt.strId);
    os.put(' ');
    vQuotedWrite(os, nodeAt.strText1);
    os.put(' ');
    vQuotedWrite(os, nodeAt.strText2);
    os.put('\n');
  }
}

// A deep copy of node's subtree as a new root: node's strings, and below it
// every key, identifier, text and child in the same order. Throws
// std::bad_alloc, having freed what it made; node is only read.
[[nodiscard]] inline Node nodeCopy(const Node& node) {
  Node nodeRoot;
  static_cast<Item&>(nodeRoot) = static_cast<const Item&>(node);
  // A walk of the original, and the way down the copy to the node made
  // last: its entries below the root, one a level, as a walk keeps them.
  // Each node of the original is read once, and its copy filed under the
  // copy of its parent, at the end of its children.
  using MapChildren = Node::MapChildren;
  detail::EntryPath<MapChildren> pathTo;
  Node* pNodeTo = &nodeRoot;
  std::size_t uDepthTo = 0;  // the level of *pNodeTo
  ConstWalk walk(node);
  while (walk.boNext()) {
    for (; uDepthTo >= walk.uDepth(); --uDepthTo) {
      (void)pathTo.slotPop();
      pNodeTo = pathTo.boEmpty() ? &nodeRoot : &decltype(pathTo)::entryOf(pathTo.slotTop()).second;
    }
    MapChildren& mapTo = pNodeTo->mapChildren;
    const auto it = mapTo.emplace_hint(mapTo.end(), std::piecewise_construct,
                                       std::forward_as_tuple(walk.strKey()), std::forward_as_tuple());
    static_cast<Item&>(it->second) = static_cast<const Item&>(walk.node());
    pathTo.vPush(it);
    pNodeTo = &it->second;
    ++uDepthTo;
  }
  return nodeRoot;
}

// Whether the two subtrees are equal: the same strings at their roots, and
// below them the same keys, identifiers, texts and children in the same
// order. Throws std::bad_alloc.
[[nodiscard]] inline bool boTreeEqual(const Node& node1, const Node& node2) {
  ConstWalk walk1(node1);
  ConstWalk walk2(node2);
  for (;;) {
    const Node& nodeAt1 = walk1.node();
    const Node& nodeAt2 = walk2.node();
    if (nodeAt1.mapChildren.size() != nodeAt2.mapChildren.size() || walk1.svKey() != walk2.svKey() ||
        nodeAt1.strId != nodeAt2.strId || nodeAt1.strText1 != nodeAt2.strText1 ||
        nodeAt1.strText2 != nodeAt2.strText2)
      return false;
    // Every node so far has as many children as its counterpart: the two
    // walks take the same steps.
    walk2.boNext();
    if (!walk1.boNext()) return true;
  }
}

}  // namespace olk::definition

#endif  // C++17 or later

#endif
