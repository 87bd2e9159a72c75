#ifndef OLK_DEFINITION_TOOLS_HPP
#define OLK_DEFINITION_TOOLS_HPP

// The tools every host needs beside the seven members: child-only lookup,
// a search for a node the host may change, paths of identifiers, counts,
// copying, grafting and comparing, and (Outline.hpp) printing and reading
// back. All inline code in the host, built on the walk of Walk.hpp: none
// recurses, so each works at any depth on any stack. Each allocates only
// what its result needs plus what a walk does (nothing within 256 levels,
// one block of 2 KiB for each further 256). Those that return a node or a
// view into a tree refuse a temporary tree at compile time.

#include <olk/definition/EntryPath.hpp>
#include <olk/definition/Node.hpp>
#include <olk/definition/Outline.hpp>
#include <olk/definition/Walk.hpp>

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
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
// A child of a temporary would be freed with it: look into a named node.
const Node* pNodeChildGet(const Node&& nodeTemporary, std::string_view svId) = delete;

// node.pNodeFindRecursive(svId), as a node the caller may change.
[[nodiscard]] inline Node* pNodeFind(Node& node, std::string_view svId) {
  return const_cast<Node*>(std::as_const(node).pNodeFindRecursive(svId));
}
// A node of a temporary would be freed with it: search a named node.
Node* pNodeFind(const Node&& nodeTemporary, std::string_view svId) = delete;

namespace detail {
template <class NodeT, class It>
NodeT* pNodeDown(NodeT& node, It it, It itEnd) noexcept {
  NodeT* pNode = &node;
  for (; it != itEnd && pNode != nullptr; ++it) pNode = pNodeChildGet(*pNode, std::string_view(*it));
  return pNode;
}

// Whether Range is a range of identifiers: its elements convert to
// std::string_view (a text's, chars, do not).
template <class Range, class = void>
inline constexpr bool kboIdRange = false;
template <class Range>
inline constexpr bool kboIdRange<Range, std::void_t<decltype(std::begin(std::declval<const Range&>()))>> =
    std::is_convertible_v<decltype(*std::begin(std::declval<const Range&>())), std::string_view>;

template <class NodeT>
inline constexpr bool kboNode = std::is_same_v<std::remove_const_t<NodeT>, Node>;
}  // namespace detail

// The node reached from node child by child, each filed under the next
// identifier of ids (any range of what converts to std::string_view), or
// null where one is missing. No identifiers: node itself.
template <class NodeT, class Range,
          class = std::enable_if_t<detail::kboNode<NodeT> && detail::kboIdRange<Range>>>
[[nodiscard]] NodeT* pNodeAtPath(NodeT& node, const Range& ids) noexcept {
  return detail::pNodeDown(node, std::begin(ids), std::end(ids));
}
template <class NodeT, class = std::enable_if_t<detail::kboNode<NodeT>>>
[[nodiscard]] NodeT* pNodeAtPath(NodeT& node, std::initializer_list<std::string_view> ids) noexcept {
  return detail::pNodeDown(node, ids.begin(), ids.end());
}

// The same for the identifiers of the text svPath, split at each
// chSeparator ('/' unless given). Every separator stands between two
// identifiers, so a text with n separators names n + 1 of them, exactly:
// with '/', "a/b" is {"a", "b"}, "" is {""} (the child filed under the
// empty identifier), "a//b" is {"a", "", "b"}, "/a" is {"", "a"}, "a/" is
// {"a", ""}. A text always names a child or a descendant: node itself is
// pNodeAtPath(node, {}).
template <class NodeT, class = std::enable_if_t<detail::kboNode<NodeT>>>
[[nodiscard]] NodeT* pNodeAtPath(NodeT& node, std::string_view svPath, char chSeparator = '/') noexcept {
  NodeT* pNode = &node;
  for (;;) {
    const std::size_t uEnd = svPath.find(chSeparator);
    pNode = pNodeChildGet(*pNode, svPath.substr(0, uEnd));
    if (pNode == nullptr || uEnd == std::string_view::npos) return pNode;
    svPath.remove_prefix(uEnd + 1);
  }
}
// A node of a temporary would be freed with it: go down a named node.
template <class... Args>
const Node* pNodeAtPath(const Node&& nodeTemporary, Args&&... args) = delete;
const Node* pNodeAtPath(const Node&& nodeTemporary, std::initializer_list<std::string_view> ids) = delete;

// The keys from node down to the node that node.pNodeFindRecursive(svId)
// finds, found by the same search in the same order: true with vecPath
// holding them (none when that is node itself), or false with vecPath
// empty. Views into the tree's keys. Allocates at most once for vecPath,
// and not at all where it has the room. Throws std::bad_alloc.
inline bool boPathFind(const Node& node, std::string_view svId, std::vector<std::string_view>& vecPath) {
  vecPath.clear();
  for (ConstWalk walk(node); !walk.boDone(); walk.boNext()) {
    const Node& nodeAt = walk.node();
    const bool boSelf = nodeAt.strId == svId;
    const auto it = boSelf ? nodeAt.mapChildren.end() : nodeAt.mapChildren.find(svId);
    if (boSelf || it != nodeAt.mapChildren.end()) {
      vecPath.reserve(walk.uDepth() + (boSelf ? 0 : 1));
      walk.vPathForEach([&vecPath](std::string_view svKey) { vecPath.push_back(svKey); });
      if (!boSelf) vecPath.emplace_back(it->first);
      return true;
    }
  }
  return false;
}
// Views into a temporary would outlive it: search a named node.
bool boPathFind(const Node&& nodeTemporary, std::string_view svId,
                std::vector<std::string_view>& vecPath) = delete;

// The nodes of node's subtree, node itself included.
[[nodiscard]] inline std::size_t uSubtreeNodes(const Node& node) {
  // A node's children are counted at once, mapChildren.size(), so only the
  // nodes with children are gone into; the others, most nodes of most
  // trees, are passed over in their parent's map. The way back up is a
  // walk's path (no recursion, no allocation within 256 levels): the
  // entries of the nodes gone into below node, one a level.
  using MapChildren = const Node::MapChildren;
  using Path = detail::EntryPath<MapChildren>;
  std::size_t uNodes = 1 + node.mapChildren.size();
  Path path;
  MapChildren* pmapAt = &node.mapChildren;
  Path::Iter it = pmapAt->begin();
  for (;;) {
    // Each child's entry and its map lie in lines of their own: both are
    // asked for before either is read, so that their misses overlap.
    for (; it != pmapAt->end(); ++it) {
      detail::vPrefetch(&*it);
      detail::vPrefetch(&it->second.mapChildren);
      if (!it->second.mapChildren.empty()) break;
    }
    if (it != pmapAt->end()) {
      path.vPush(it);  // a block past 256 levels, before any change
      pmapAt = &it->second.mapChildren;
      uNodes += pmapAt->size();
      it = pmapAt->begin();
      continue;
    }
    if (path.boEmpty()) return uNodes;
    const Path::Slot slot = path.slotPop();
    pmapAt = path.boEmpty() ? &node.mapChildren : &Path::entryOf(path.slotTop()).second.mapChildren;
    it = Path::itOf(*pmapAt, slot);
    ++it;
  }
}

// The levels below node of its deepest descendant: 0 without children.
[[nodiscard]] inline std::size_t uSubtreeDepth(const Node& node) {
  std::size_t uDeepest = 0;
  ConstWalk walk(node);
  do uDeepest = walk.uDepth() > uDeepest ? walk.uDepth() : uDeepest;
  while (walk.boNext());
  return uDeepest;
}

// A deep copy of node's subtree as a new root: node's strings, and below it
// every key, identifier, text and child in the same order. Throws
// std::bad_alloc, having freed what it made; node is only read.
[[nodiscard]] inline Node nodeCopy(const Node& node) {
  using MapChildren = Node::MapChildren;
  using PathFrom = detail::EntryPath<const MapChildren>;
  using PathTo = detail::EntryPath<MapChildren>;
  Node nodeRoot;
  static_cast<Item&>(nodeRoot) = static_cast<const Item&>(node);
  // The children of *pmapFrom are copied in order, each made whole in a new
  // entry at the end of *pmapTo; a child with children of its own is
  // descended into at once. The two paths keep the entries of the
  // ancestors of those children, one a level, in the original and in the
  // copy, so that each node of the original is read once and no level
  // costs a frame. (A ConstWalk of the original costs more: it keeps what
  // its steps offer and a copy needs not.)
  PathFrom pathFrom;
  PathTo pathTo;
  const MapChildren* pmapFrom = &node.mapChildren;
  MapChildren* pmapTo = &nodeRoot.mapChildren;
  auto itFrom = pmapFrom->begin();
  for (;;) {
    if (itFrom != pmapFrom->end()) {
      const Node& nodeFrom = itFrom->second;
      const auto itTo = pmapTo->emplace_hint(
          pmapTo->end(), std::piecewise_construct, std::forward_as_tuple(itFrom->first),
          std::forward_as_tuple(std::string_view(nodeFrom.strId), std::string_view(nodeFrom.strText1),
                                std::string_view(nodeFrom.strText2)));
      if (nodeFrom.mapChildren.empty()) {
        ++itFrom;
        continue;
      }
      pathFrom.vPush(itFrom);
      pathTo.vPush(itTo);
      pmapFrom = &nodeFrom.mapChildren;
      pmapTo = &itTo->second.mapChildren;
      itFrom = pmapFrom->begin();
      continue;
    }
    // The children of a level are done: back to the parent's next sibling.
    if (pathFrom.boEmpty()) return nodeRoot;
    const auto slotFrom = pathFrom.slotPop();
    (void)pathTo.slotPop();
    pmapFrom =
        pathFrom.boEmpty() ? &node.mapChildren : &PathFrom::entryOf(pathFrom.slotTop()).second.mapChildren;
    pmapTo = pathTo.boEmpty() ? &nodeRoot.mapChildren : &PathTo::entryOf(pathTo.slotTop()).second.mapChildren;
    itFrom = std::next(PathFrom::itOf(*pmapFrom, slotFrom));
  }
}

namespace detail {
// Files node, moved in, under its strId in nodeParent, replacing the child
// filed there; node may lie in that child's subtree.
inline Node& nodeFile(Node& nodeParent, Node&& node) {
  Node::MapChildren& mapChildren = nodeParent.mapChildren;
  const auto it = mapChildren.lower_bound(node.strId);
  if (it != mapChildren.end() && it->first == node.strId) {
    it->second = std::move(node);  // cannot fail
    return it->second;
  }
  if (mapChildren.size() == mapChildren.max_size()) throw std::length_error("map/set too long");
  // The key is made before the node is moved: if it or the entry cannot
  // be, node is left as it was.
  std::string strKey = node.strId;
  return mapChildren
      .emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(std::move(strKey)),
                    std::forward_as_tuple(std::move(node)))
      ->second;
}
}  // namespace detail

// Files node, moved in with its subtree, under its own strId among
// nodeParent's children, replacing (and freeing) the child filed there, and
// returns it. node is left empty; it may be a root, a node of another tree
// or of this one (a filed node moved out leaves an empty node filed under
// its key, for vNodeRemove on its parent; in the subtree replaced, it goes
// with that subtree). Throws std::invalid_argument for a
// node that is nodeParent or one of its ancestors (it would come to own
// itself), which it checks with a walk of node's subtree; std::bad_alloc,
// std::length_error ("map/set too long"). On any exception nodeParent and
// node are as they were.
inline Node& nodeGraft(Node& nodeParent, Node&& node) {
  if (&node == &nodeParent) throw std::invalid_argument("nodeGraft: a node cannot be grafted into itself");
  if (!node.mapChildren.empty()) {
    for (ConstWalk walk(node); !walk.boDone(); walk.boNext())
      if (&walk.node() == &nodeParent)
        throw std::invalid_argument("nodeGraft: a node cannot be grafted into its own subtree");
  }
  return detail::nodeFile(nodeParent, std::move(node));
}
// A node is moved in: write std::move(node), or graft a copy with nodeGraftCopy.
Node& nodeGraft(Node& nodeParent, const Node& node) = delete;

// Files a copy of node's subtree under node's strId among nodeParent's
// children, replacing the child filed there, and returns it. node is only
// read; it may be anywhere, in the subtree replaced or above nodeParent
// included. Throws std::bad_alloc or std::length_error ("map/set too
// long"), and then nodeParent is as it was.
inline Node& nodeGraftCopy(Node& nodeParent, const Node& node) {
  return detail::nodeFile(nodeParent, nodeCopy(node));
}

// Sets node's strId, strText1 and strText2 to item's, keeping its children:
// for a root, whose strings are the host's own. (A filed child's strId is
// its key: update its texts through its parent's nodeAdd.) item may be
// node itself. Throws std::bad_alloc, and then node is as it was.
inline void vItemSet(Node& node, const Item& item) {
  Item itemNew = item;
  node.strId.swap(itemNew.strId);
  node.strText1.swap(itemNew.strText1);
  node.strText2.swap(itemNew.strText2);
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
