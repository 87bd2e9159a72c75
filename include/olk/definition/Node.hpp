#ifndef OLK_DEFINITION_NODE_HPP
#define OLK_DEFINITION_NODE_HPP

// The definitions need C++17 (std::string_view, nested namespaces). Below
// it they are left out, so that this one error comes first. Microsoft's
// compiler reports its standard in _MSVC_LANG, not __cplusplus.
#if defined(_MSVC_LANG)
#define OLK_DEFINITION_CPLUSPLUS _MSVC_LANG
#else
#define OLK_DEFINITION_CPLUSPLUS __cplusplus
#endif
#if OLK_DEFINITION_CPLUSPLUS < 201703L
#error \
    "OlkDefinition needs C++17 or later: compile the host with -std=c++17 (/std:c++17 for Microsoft's compiler) or a later standard"
#else

#include <olk/definition/Export.hpp>
#include <olk/definition/Layout.hpp>

#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace olk::definition {

// An identifier and two texts, apart from any tree. Identifiers are byte
// strings compared by length and bytes; the texts are never interpreted.
struct Item {
  std::string strId;
  std::string strText1;
  std::string strText2;
};

// A definition node: an Item and the children it owns. A Node is the root of
// the tree below it; destroying it frees that whole tree.
//
// Invariants, which nodeAdd and vNodeRemove keep:
// - mapChildren is ordered by unsigned byte comparison, shorter first on a
//   common prefix; each identifier occurs at most once among one node's
//   children.
// - every child is filed under a key equal to its own strId. A host that
//   writes a filed child's strId, or moves a node into or out of a filed
//   child (which gives it another strId, or an empty one), breaks this one:
//   the child stays filed under its key, where lookups find it, and the
//   searches find it by its strId as well; the next nodeAdd under its key
//   sets strId to the key again.
// - a filed child keeps its address until it is removed or its parent is
//   destroyed: references and pointers returned here stay valid until then.
//
// A host may assign strText1 and strText2 of any node directly, and all
// three strings of a root (vItemSet of Tools.hpp sets them from an Item).
// A filed child's strId is its key, and its mapChildren is changed through
// nodeAdd, vNodeRemove and the tools (nodeGraft): writing either breaks
// the invariants above.
//
// A tree may be read by any number of threads at once; a call that changes
// it, or the destruction of one of its nodes, needs the tree to itself.
class Node : public Item {
 public:
  using MapChildren = std::map<std::string, Node, std::less<>>;

  // The direct children, filed by identifier. Walk it freely; change it only
  // through nodeAdd and vNodeRemove, which keep the invariants above.
  MapChildren mapChildren;

  // Three empty strings, no children.
  Node() = default;

  // Copies of the three views, no children. Throws std::length_error
  // ("string too long") for a view longer than a std::string can hold, or
  // std::bad_alloc.
  Node(std::string_view svId, std::string_view svText1, std::string_view svText2)
      : Item{std::string(svLengthChecked(svId)), std::string(svLengthChecked(svText1)),
             std::string(svLengthChecked(svText2))} {}

  // Takes over the three strings and the children; node is left empty.
  Node(Node&& node) noexcept : Item(std::move(node)), mapChildren(std::move(node.mapChildren)) {}

  // Takes over node's strings and children and frees the old ones. node may
  // be a descendant of this node. It must not be an ancestor: this node
  // would then take over the subtree it is part of, and own itself.
  Node& operator=(Node&& node) noexcept {
    Node nodeTaken(std::move(node));
    strId.swap(nodeTaken.strId);
    strText1.swap(nodeTaken.strText1);
    strText2.swap(nodeTaken.strText2);
    mapChildren.swap(nodeTaken.mapChildren);
    return *this;
  }

  // A node is never copied: a silent deep copy of a tree would be a trap.
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // Frees the subtree: each node after all its descendants, its strText2,
  // strText1 and strId in that order, then its key and its entry. Allocates
  // nothing and uses a fixed amount of stack whatever the depth of the tree
  // (see kReleaseDepth): the first kReleaseDepth levels are freed by
  // recursion, deeper nodes through a work list, in the same order.
  ~Node() {
    if (!mapChildren.empty()) vDescendantsRelease(mapChildren, 0);
  }

  // True when this node has at least one child.
  [[nodiscard]] OLK_DEFINITION_API bool boHasChildren() const noexcept;

  // Files a child under svId with the two texts, or, if one is filed there
  // already, replaces its texts and keeps its children and its address.
  // Returns the child. The views may point into this tree, even into the
  // child itself. Throws std::length_error ("string too long", "map/set too
  // long") or std::bad_alloc, and then leaves the tree as it was.
  OLK_DEFINITION_API Node& nodeAdd(std::string_view svId, std::string_view svText1, std::string_view svText2);

  // The same, with the identifier and texts of item; item may be a node of
  // this tree, the child itself included.
  OLK_DEFINITION_API Node& nodeAdd(const Item& item);

  // This node if svId is its own identifier, else the child filed under svId,
  // else null. Looks no deeper; allocates nothing.
  [[nodiscard]] OLK_DEFINITION_API Node* pNodeByIdGet(std::string_view svId) noexcept;

  // The first node of this subtree that pNodeByIdGet(svId) would yield,
  // searching depth first: at each node its own identifier and its direct
  // children, then each child's subtree in identifier order. Null if none.
  // Descends by recursion for the first levels, then in a loop that keeps
  // its path in blocks of 256 levels, the first of them on the stack: at
  // most 6 KiB of stack at any depth in an optimised build (7 KiB with
  // libstdc++'s debug containers), and on trees up to 256 levels deep no
  // allocation. Deeper it keeps the rest of its path on the heap, in blocks
  // that it keeps until it returns, so at most 9 bytes for each level of the
  // deepest path it follows, and may throw std::bad_alloc, its only
  // exception. The same in every layout (EntryPath.hpp).
  [[nodiscard]] OLK_DEFINITION_API const Node* pNodeFindRecursive(std::string_view svId) const;

  // The first node of this subtree, in the order of pNodeFindRecursive, for
  // which pNodeByIdGet(svId) yields a node: the owner of svId, or the node
  // itself when svId is its own identifier. Null if none. Allocation and
  // exceptions as for pNodeFindRecursive.
  [[nodiscard]] OLK_DEFINITION_API Node* pNodeOwnerFind(std::string_view svId);

  // Removes the child filed under svId with its whole subtree; does nothing
  // if no direct child is filed there. References into the removed subtree
  // become invalid, all others stay valid.
  OLK_DEFINITION_API void vNodeRemove(std::string_view svId) noexcept;

 private:
  // Levels that destruction descends by recursion before it flattens the
  // rest of a subtree into a work list: 32, or 8 with libstdc++'s debug
  // containers. Measured, a level takes 64 bytes of stack (clang++ -O2), 128
  // (g++ -O3) or 160 (g++ -O2) in a host, 176 in the module's vNodeRemove
  // (g++ -O2 with its hardening), about 400 with the debug containers: at
  // most about 6 KiB at any depth. AddressSanitizer's frames are larger:
  // about 14 KiB at -O1 and 22 KiB at -O0 (clang++ 14).
  static constexpr unsigned kReleaseDepth = sizeof(MapChildren::iterator) == sizeof(void*) ? 32 : 8;

  // Work-list order for destruction: every entry is equivalent, so inserting
  // at the end costs no comparison of keys.
  struct Unordered {
    bool operator()(const std::string&, const std::string&) const noexcept { return false; }
  };
  using MapPending = std::multimap<std::string, Node, Unordered>;

  static std::string_view svLengthChecked(std::string_view sv) {
    if (sv.size() > std::string().max_size()) throw std::length_error("string too long");
    return sv;
  }

  // Frees every node of mapNodes with its subtree, leaving mapNodes empty.
  // Entries go one at a time from the back, each right after its subtree:
  // the order of plain recursive destruction, which on trees larger than
  // the cache keeps the allocator's work as cheap as that recursion does.
  // Erasing them one at a time rebalances the map after each, which plain
  // recursion (std::map's own destructor) does not; libstdc++'s clear()
  // frees in the same order without that, but runs ~Node on each entry, so
  // it is used only where no entry has children: a small map of leaves,
  // checked in one pass that its clear() then finds in the cache. (Freeing
  // all subtrees first and then the entries with clear() gives the blocks
  // back in another order, and clearing larger maps of leaves touches each
  // entry twice: measured, either makes destroying the skewed tree of 10^5
  // nodes 1.3 to 1.6 times as slow, though both run fewer instructions.)
  // The recursion stops after kReleaseDepth levels.
  static void vDescendantsRelease(MapChildren& mapNodes, unsigned uDepth) noexcept {
    if (boSmallLeaves(mapNodes)) {
      mapNodes.clear();
      return;
    }
    while (!mapNodes.empty()) {
      const auto it = std::prev(mapNodes.end());
      MapChildren& mapBelow = it->second.mapChildren;
      if (!mapBelow.empty()) {
        if (uDepth < kReleaseDepth)
          vDescendantsRelease(mapBelow, uDepth + 1);
        else
          vSubtreesFlatten(mapBelow);
      }
      mapNodes.erase(it);
    }
  }

  // Whether mapNodes holds at most kuSmallLeaves entries, none with
  // children. libc++'s clear() frees each entry after both its neighbours
  // in the tree of entries, not from the back, so there no map is cleared.
#if defined(_LIBCPP_VERSION)
  static constexpr MapChildren::size_type kuSmallLeaves = 0;
#else
  static constexpr MapChildren::size_type kuSmallLeaves = 8;
#endif
  static bool boSmallLeaves(const MapChildren& mapNodes) noexcept {
    if (mapNodes.size() > kuSmallLeaves) return false;
    for (const auto& entry : mapNodes)
      if (!entry.second.mapChildren.empty()) return false;
    return true;
  }

  // Frees every node of mapNodes with its subtree, leaving mapNodes empty,
  // without recursion and without allocating: the map entries themselves
  // move, as node handles, through a work list. The last entry of the list
  // is freed once it has no children left; until then its children go to
  // the end of the list after it. So each node is freed after all its
  // descendants, in the order of the recursion above.
  static void vSubtreesFlatten(MapChildren& mapNodes) noexcept {
    MapPending mapPending;
    auto vTake = [&mapPending](MapChildren& mapFrom) noexcept {
      while (!mapFrom.empty()) mapPending.insert(mapPending.end(), mapFrom.extract(mapFrom.begin()));
    };
    vTake(mapNodes);
    while (!mapPending.empty()) {
      const auto itLast = std::prev(mapPending.end());
      MapChildren& mapBelow = itLast->second.mapChildren;
      if (mapBelow.empty())
        mapPending.erase(itLast);
      else
        vTake(mapBelow);
    }
  }
};

}  // namespace olk::definition

// The catch-all for any setting that Layout.hpp does not name: the sizes
// and alignments of Item and Node that the module was built with, compared
// once every named setting matches, Node's once Item's do.
#if !defined(OLK_DEFINITION_LAYOUT_PROBE)
namespace olk::definition::layout {
inline constexpr bool kboItemMatches =
    sizeof(Item) == OLK_DEFINITION_MODULE_SIZEOF_ITEM && alignof(Item) == OLK_DEFINITION_MODULE_ALIGNOF_ITEM;
inline constexpr bool kboNodeMatches =
    sizeof(Node) == OLK_DEFINITION_MODULE_SIZEOF_NODE && alignof(Node) == OLK_DEFINITION_MODULE_ALIGNOF_NODE;
}  // namespace olk::definition::layout

// clang-format off
static_assert(!olk::definition::layout::kboSettingsMatch || olk::definition::layout::kboItemMatches,
              "OlkDefinition: Item is laid out differently in this host than in the module (size "
              OLK_DEFINITION_STR(OLK_DEFINITION_MODULE_SIZEOF_ITEM) ", alignment "
              OLK_DEFINITION_STR(OLK_DEFINITION_MODULE_ALIGNOF_ITEM) " there); " OLK_DEFINITION_HOW_TO_FIX);
static_assert(!olk::definition::layout::kboSettingsMatch || !olk::definition::layout::kboItemMatches ||
                  olk::definition::layout::kboNodeMatches,
              "OlkDefinition: Node is laid out differently in this host than in the module (size "
              OLK_DEFINITION_STR(OLK_DEFINITION_MODULE_SIZEOF_NODE) ", alignment "
              OLK_DEFINITION_STR(OLK_DEFINITION_MODULE_ALIGNOF_NODE) " there); " OLK_DEFINITION_HOW_TO_FIX);
// clang-format on
#endif

#endif  // C++17 or later

#endif
