#ifndef OLK_DEFINITION_ENTRY_PATH_HPP
#define OLK_DEFINITION_ENTRY_PATH_HPP

// The way back up from a node deep in a tree, for the code that walks trees
// without recursion: the module's searches and the walk of Walk.hpp. Inline
// code that each side compiles for itself; nothing of it crosses the
// module's boundary.

#include <olk/definition/Node.hpp>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

// Below C++17 Node.hpp gives the one error that says so.
#if OLK_DEFINITION_CPLUSPLUS >= 201703L

namespace olk::definition::detail {

// The map entry of each ancestor of the node a walk is at, one a level, in
// a stack of blocks of kPerBlock levels. The first block lives in the path
// itself, so that a walk through an ordinary tree allocates nothing; deeper
// levels go to heap blocks, each linked to the one below and the one above.
// A block that the walk climbs out of is kept for its next descent and
// freed with the path: a path allocates one block for each kPerBlock levels
// of the deepest way it has held beyond the first block, and never more;
// 2 KiB and two links a block, at most 9 bytes a level.
//
// A level is kept as the map's iterator where that is a plain pointer, as
// in the release builds of libstdc++ and libc++. Where it is larger
// (libstdc++'s debug iterators take 40 bytes and register with their map),
// a level is kept as a pointer to the entry, and turned back into an
// iterator by looking its key up in the map it lies in: the same 8 bytes a
// level in every layout, for one lookup each time a walk climbs a level.
template <class MapT>  // Node::MapChildren, or const Node::MapChildren
class EntryPath {
 public:
  using Iter =
      std::conditional_t<std::is_const_v<MapT>, typename MapT::const_iterator, typename MapT::iterator>;
  using Entry = std::remove_reference_t<decltype(*std::declval<Iter>())>;
  static constexpr bool kboIterKept = sizeof(Iter) == sizeof(void*) && std::is_trivially_copyable_v<Iter>;
  using Slot = std::conditional_t<kboIterKept, Iter, Entry*>;
  static constexpr std::size_t kPerBlock = 256;

  EntryPath() noexcept = default;  // a slot is written before it is read
  EntryPath(const EntryPath&) = delete;
  EntryPath& operator=(const EntryPath&) = delete;
  ~EntryPath() {
    Block* pblock = blockFirst.pblockAbove;
    while (pblock != nullptr) {
      Block* const pblockAbove = pblock->pblockAbove;
      delete pblock;
      pblock = pblockAbove;
    }
  }

  [[nodiscard]] bool boEmpty() const noexcept { return uUsed == 0; }

  // Keeps the entry it points at as the new top level. Throws
  // std::bad_alloc only when it needs a block it has not made before.
  void vPush(const Iter& it) {
    if (uUsed == kPerBlock) vBlockEnter();
    if constexpr (kboIterKept)
      ::new (pblockTop->pvSlot(uUsed)) Slot(it);
    else
      ::new (pblockTop->pvSlot(uUsed)) Slot(&*it);
    ++uUsed;
  }

  // Takes the top level off; the path must not be empty.
  Slot slotPop() noexcept {
    const Slot slot = pblockTop->slot(--uUsed);
    if (uUsed == 0 && pblockTop != &blockFirst) {
      pblockTop = pblockTop->pblockBelow;
      uUsed = kPerBlock;
    }
    return slot;
  }

  // The top level; the path must not be empty.
  [[nodiscard]] const Slot& slotTop() const noexcept { return pblockTop->slot(uUsed - 1); }

  // The entry a level holds.
  static Entry& entryOf(const Slot& slot) noexcept { return *slot; }

  // The iterator of a level again, in map, the map whose entry it is.
  static Iter itOf(MapT& map, const Slot& slot) noexcept {
    if constexpr (kboIterKept) {
      (void)map;
      return slot;
    } else {
      return map.find(slot->first);
    }
  }

  // Calls fn with each level's entry, from the bottom of the path up.
  template <class Fn>
  void vForEach(Fn&& fn) const {
    for (const Block* pblock = &blockFirst;; pblock = pblock->pblockAbove) {
      const std::size_t uIn = pblock == pblockTop ? uUsed : kPerBlock;
      for (std::size_t u = 0; u < uIn; ++u) fn(entryOf(pblock->slot(u)));
      if (pblock == pblockTop) return;
    }
  }

 private:
  struct Block {
    Block* pblockBelow = nullptr;
    Block* pblockAbove = nullptr;                                 // kept for the next descent, or null
    alignas(Slot) unsigned char aSlot[kPerBlock * sizeof(Slot)];  // left uninitialised

    void* pvSlot(std::size_t u) noexcept { return aSlot + u * sizeof(Slot); }
    [[nodiscard]] const Slot& slot(std::size_t u) const noexcept {
      return *std::launder(reinterpret_cast<const Slot*>(aSlot + u * sizeof(Slot)));
    }
  };

  // Moves to the block above the full top one, made now if the path has
  // not been this deep before.
  void vBlockEnter() {
    if (pblockTop->pblockAbove == nullptr) {
      auto* const pblock = new Block;
      pblock->pblockBelow = pblockTop;
      pblockTop->pblockAbove = pblock;
    }
    pblockTop = pblockTop->pblockAbove;
    uUsed = 0;
  }

  Block blockFirst;
  Block* pblockTop = &blockFirst;
  std::size_t uUsed = 0;  // levels in *pblockTop; 0 only in blockFirst
};

}  // namespace olk::definition::detail

#endif  // C++17 or later

#endif
