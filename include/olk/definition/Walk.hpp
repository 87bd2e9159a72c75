#ifndef OLK_DEFINITION_WALK_HPP
#define OLK_DEFINITION_WALK_HPP

// A depth-first walk of a subtree, without recursion: inline code in the
// host, at any depth, on any stack. At each step it tells the node, its
// parent, its key, its depth and the keys down to it.

#include <olk/definition/EntryPath.hpp>
#include <olk/definition/Node.hpp>

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Below C++17 Node.hpp gives the one error that says so.
#if OLK_DEFINITION_CPLUSPLUS >= 201703L

namespace olk::definition {

namespace detail {
// Asks the processor for the cache line at pv ahead of a read of it; a
// hint only, nothing where the compiler has no way to give it.
inline void vPrefetch(const void* pv) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(pv);
#else
  (void)pv;
#endif
}
}  // namespace detail

// The steps a walk stops at: each node before its subtree (kPre, the order
// in which the searches visit nodes), each node after its subtree (kPost),
// or both, every node twice (kPreAndPost).
enum class WalkOrder : unsigned char { kPre = 1, kPost = 2, kPreAndPost = 3 };

// A walk of the subtree of a node, depth first: the node, then the subtree
// of each child in identifier order, the order of pNodeFindRecursive. The
// walk is the cursor, as std::filesystem::recursive_directory_iterator is:
// it is at one step at a time, tells the node, its key and its depth, and
// can be told to skip the node's subtree or to leave its level. It is also
// a range of its own steps, each of them the walk itself:
//
//   for (const auto& step : ConstWalk(root))
//     std::cout << std::string(2 * step.uDepth(), ' ') << step.svKey() << '\n';
//
// Stack: the walk's object (about 2 KiB) and nothing more at any depth.
// Allocation: none within 256 levels of the start node; deeper, one block
// of 2 KiB for each further 256 levels of the deepest path it has taken,
// kept until the walk ends (EntryPath.hpp). Only boNext() allocates, and
// the constructor, which takes the first step, with kPost.
//
// The walk holds iterators into the maps from the start node down to the
// node it is at. Every change to the tree leaves it valid except removing,
// or moving a node into or out of, that node or one of its ancestors below
// the start node (their entries would go), and destroying the start node.
// Children that the node it is at gets at its pre step are walked: the next
// step goes into them. Children it gets at its post step are not: its
// subtree has been walked. An entry filed anywhere the walk has still to
// reach (below a later sibling, say) is walked, one filed where it has been
// is not. A mutable walk may therefore call nodeAdd anywhere, and
// vNodeRemove on any node for a child other than the node it is at and its
// ancestors: at a node's post step, on that node, for any child.
//
// A walk refuses a temporary node at compile time: it would outlive it.
//
// One walk is used by one thread at a time; any number of const walks may
// read one tree together, as searches may.
template <class NodeT>  // Node, or const Node
class BasicWalk {
  static_assert(std::is_same_v<std::remove_const_t<NodeT>, Node>, "a walk goes through Node");
  using MapT = std::conditional_t<std::is_const_v<NodeT>, const Node::MapChildren, Node::MapChildren>;
  using Path = detail::EntryPath<MapT>;
  using Iter = typename Path::Iter;

 public:
  // One step as a value: the node, its parent, key, depth and whether it
  // is the post step, as the walk told them there. It stays valid while
  // the node does, whatever the walk does next.
  class Step {
   public:
    Step(const BasicWalk& walk) noexcept  // implicit: *it converts to the iterator's value_type
        : pNodeAt(&walk.node()),
          pNodeUp(walk.pNodeParent()),
          svKeyAt(walk.svKey()),
          uDepthAt(walk.uDepth()),
          boLeft(walk.boLeaving()) {}
    [[nodiscard]] NodeT& node() const noexcept { return *pNodeAt; }
    [[nodiscard]] NodeT* pNodeParent() const noexcept { return pNodeUp; }
    [[nodiscard]] std::string_view svKey() const noexcept { return svKeyAt; }
    [[nodiscard]] std::size_t uDepth() const noexcept { return uDepthAt; }
    [[nodiscard]] bool boLeaving() const noexcept { return boLeft; }

   private:
    NodeT* pNodeAt;
    NodeT* pNodeUp;
    std::string_view svKeyAt;
    std::size_t uDepthAt;
    bool boLeft;
  };

  // An input iterator over the steps of a walk. *it is the walk itself, at
  // the step; its value_type is Step, so that *it++ (the step before the
  // increment) and algorithms that copy values work. C++20's
  // std::input_iterator and std::ranges::input_range hold.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Step;
    using difference_type = std::ptrdiff_t;
    using pointer = BasicWalk*;
    using reference = BasicWalk&;

    // What it++ returns: the step the iterator was at.
    class Postfix {
     public:
      [[nodiscard]] const Step& operator*() const noexcept { return step; }
      const Step* operator->() const noexcept { return &step; }

     private:
      friend class Iterator;
      explicit Postfix(const BasicWalk& walk) noexcept : step(walk) {}
      Step step;
    };

    Iterator() noexcept = default;  // the end of every walk
    BasicWalk& operator*() const noexcept { return *pWalk; }
    BasicWalk* operator->() const noexcept { return pWalk; }
    Iterator& operator++() {
      if (!pWalk->boNext()) pWalk = nullptr;
      return *this;
    }
    Postfix operator++(int) {
      Postfix postfix(*pWalk);
      ++*this;
      return postfix;
    }
    friend bool operator==(const Iterator& it1, const Iterator& it2) noexcept {
      return it1.pWalk == it2.pWalk;
    }
    friend bool operator!=(const Iterator& it1, const Iterator& it2) noexcept {
      return it1.pWalk != it2.pWalk;
    }

   private:
    friend class BasicWalk;
    explicit Iterator(BasicWalk* pWalkAt) noexcept : pWalk(pWalkAt) {}
    BasicWalk* pWalk = nullptr;
  };

  // A walk of nodeStart's subtree, at its first step: nodeStart itself, or
  // with kPost the first node without children. May throw std::bad_alloc
  // with kPost only.
  explicit BasicWalk(NodeT& nodeStart, WalkOrder order = WalkOrder::kPre)
      : pNodeStart(&nodeStart),
        pNodeAt(&nodeStart),
        uOrder(static_cast<unsigned char>(order)),
        uState(order == WalkOrder::kPre ? 0 : kuNotPreOnly) {
    if ((uOrder & kuPre) == 0) (void)boNext();
  }

  // Refused: a walk of a temporary would read a freed tree; a mutable walk
  // of a const node would change it.
  BasicWalk(Node&& nodeTemporary, WalkOrder order = WalkOrder::kPre) = delete;        // walk a named node
  BasicWalk(const Node&& nodeTemporary, WalkOrder order = WalkOrder::kPre) = delete;  // walk a named node
  template <class T, std::enable_if_t<std::is_same_v<T, const Node> && !std::is_const_v<NodeT>, int> = 0>
  BasicWalk(T& nodeConst, WalkOrder order = WalkOrder::kPre) = delete;  // a const node: take a ConstWalk

  BasicWalk(const BasicWalk&) = delete;
  BasicWalk& operator=(const BasicWalk&) = delete;

  // The node the walk is at.
  [[nodiscard]] NodeT& node() const noexcept { return *pNodeAt; }

  // The key the node is filed under in its parent's children; at the start
  // node, which the walk has no key for, its own strId.
  [[nodiscard]] std::string_view svKey() const noexcept {
    return uDepthAt == 0 ? std::string_view(pNodeStart->strId) : std::string_view(itAt->first);
  }

  // The same key as a string of the tree's.
  [[nodiscard]] const std::string& strKey() const noexcept {
    return uDepthAt == 0 ? pNodeStart->strId : itAt->first;
  }

  // Levels below the start node: 0 at the start node, 1 at its children.
  [[nodiscard]] std::size_t uDepth() const noexcept { return uDepthAt; }

  // Whether this is the node's post step, after its subtree.
  [[nodiscard]] bool boLeaving() const noexcept { return (uState & kuLeft) != 0; }

  // Whether the walk has passed its last step.
  [[nodiscard]] bool boDone() const noexcept { return (uState & kuFinished) != 0; }

  // At a node's pre step: the next step does not go into its subtree (with
  // kPreAndPost, the node's post step comes next); at a post step it does
  // nothing. As recursive_directory_iterator's disable_recursion_pending().
  void vSubtreeSkip() noexcept { uState |= kuSkip; }

  // Leaves the node's level: the walk goes on as if the node had no
  // children and no later siblings. Every pre step taken still gets its
  // post step where the order has them, the node's own included; then come
  // the parent's post step or the parent's next sibling. At the start node
  // it ends the walk (after the start node's post step, in such an order).
  // As recursive_directory_iterator's pop(), but it takes effect at the next
  // step, so that it can be called in a range-for.
  void vLevelLeave() noexcept { uState |= kuSkip | kuLevelLeft; }

  // Moves to the next step: true, or false once the walk has passed its
  // last one. Throws std::bad_alloc only when the walk goes deeper than it
  // has been, more than 256 levels below the start node, and the block it
  // needs cannot be had; the walk stays usable, and the next call tries
  // that step again (with kPre at the step it was at; with kPost perhaps
  // some levels further down on its way to the next one).
  bool boNext() {
    if (uState != 0) return boStep();
    // The usual step of a walk in pre order, asked for nothing: into the
    // node's first child, else on to the next sibling of the node or of
    // its nearest ancestor that has one. The step after reads the new
    // node's entry (to go on to its sibling) and its map (for its
    // children), which lie in lines of their own: both are asked for
    // here, so that their misses overlap with each other and with the
    // host's work at this step.
    if (!pNodeAt->mapChildren.empty()) {
      vDescend();
      vLinesAsk();
      return true;
    }
    while (uDepthAt != 0) {
      if (++itAt != pmapAt->end()) {
        pNodeAt = &itAt->second;
        vLinesAsk();
        return true;
      }
      vClimb();
    }
    uState = kuLeft | kuFinished;
    return false;
  }

  // The parent of the node the walk is at; null at the start node.
  [[nodiscard]] NodeT* pNodeParent() const noexcept {
    if (uDepthAt < 2) return uDepthAt == 0 ? nullptr : pNodeStart;
    return &Path::entryOf(path.slotTop()).second;
  }

  // Calls fn(std::string_view) with each key from the start node down to
  // the node the walk is at, that node's own last; not at the start node.
  // Views into the tree's keys. Allocates nothing; O(depth).
  template <class Fn>
  void vPathForEach(Fn&& fn) const {
    if (uDepthAt > 1) path.vForEach([&fn](const auto& entry) { fn(std::string_view(entry.first)); });
    if (uDepthAt > 0) fn(std::string_view(itAt->first));
  }

  // Appends to str the keys from the start node down, joined by
  // svSeparator: "a/b/c" for a node three levels down, nothing at the start
  // node. Allocates only if str lacks the capacity, at most once.
  void vPathAppend(std::string& str, std::string_view svSeparator) const {
    std::size_t uLength = uDepthAt == 0 ? 0 : (uDepthAt - 1) * svSeparator.size();
    vPathForEach([&uLength](std::string_view svKey) { uLength += svKey.size(); });
    if (str.capacity() - str.size() < uLength) str.reserve(str.size() + uLength);  // never a shrink
    bool boFirst = true;
    vPathForEach([&](std::string_view svKey) {
      if (!boFirst) str.append(svSeparator);
      boFirst = false;
      str.append(svKey);
    });
  }

  // The keys from the start node down to the node the walk is at: empty at
  // the start node. Views into the tree's keys; one allocation, none at the
  // start node.
  [[nodiscard]] std::vector<std::string_view> vecPath() const {
    std::vector<std::string_view> vec;
    vec.reserve(uDepthAt);
    vPathForEach([&vec](std::string_view svKey) { vec.push_back(svKey); });
    return vec;
  }

  // The steps from the one the walk is at; each is the walk itself.
  Iterator begin() noexcept { return Iterator(boDone() ? nullptr : this); }
  Iterator end() noexcept { return Iterator(); }

 private:
  static constexpr unsigned char kuPre = static_cast<unsigned char>(WalkOrder::kPre);
  static constexpr unsigned char kuPost = static_cast<unsigned char>(WalkOrder::kPost);
  // The bits of uState.
  static constexpr unsigned char kuLeft = 1;  // at the node's post step: its subtree has been walked
  static constexpr unsigned char kuSkip = 2;  // the next step does not go into the node's subtree
  static constexpr unsigned char kuLevelLeft =
      4;  // the step after the node's subtree skips its later siblings
  static constexpr unsigned char kuFinished = 8;     // past the last step
  static constexpr unsigned char kuNotPreOnly = 16;  // the walk stops at post steps: never the usual step

  // Into the first child of the node the walk is at, which has children.
  void vDescend() {
    if (uDepthAt > 0) path.vPush(itAt);  // the only step that may throw, before any change
    pmapAt = &pNodeAt->mapChildren;
    itAt = pmapAt->begin();
    pNodeAt = &itAt->second;
    ++uDepthAt;
  }

  // Asks for the lines of the entry the walk is at and of its node's map,
  // below the start node, ahead of the next step's reads of them.
  void vLinesAsk() const noexcept {
    detail::vPrefetch(&*itAt);
    detail::vPrefetch(&pNodeAt->mapChildren);
  }

  // Back up to the parent of the node the walk is at, below the start node.
  void vClimb() noexcept {
    if (--uDepthAt == 0) {
      pNodeAt = pNodeStart;
      return;
    }
    const typename Path::Slot slot = path.slotPop();
    pmapAt = path.boEmpty() ? &pNodeStart->mapChildren : &Path::entryOf(path.slotTop()).second.mapChildren;
    itAt = Path::itOf(*pmapAt, slot);
    pNodeAt = &itAt->second;
  }

  // Any step, in any order, with whatever the host asked for at this one.
  bool boStep() {
    if ((uState & kuFinished) != 0) return false;
    // A skip applies at the pre step it was asked at only.
    bool boSkipNow = (uState & (kuSkip | kuLeft)) == kuSkip;
    uState = static_cast<unsigned char>(uState & ~kuSkip);
    for (;;) {
      if ((uState & kuLeft) == 0) {
        // The pre step of the node: into its children, unless told not to.
        const bool boInto = !boSkipNow && !pNodeAt->mapChildren.empty();
        boSkipNow = false;
        if (boInto) {
          vDescend();
          if ((uOrder & kuPre) != 0) return true;
          continue;
        }
        uState |= kuLeft;
        if ((uOrder & kuPost) != 0) return true;
      }
      // The node's subtree has been walked: on to its next sibling.
      if (uDepthAt == 0) {
        uState |= kuFinished;
        return false;
      }
      if ((uState & kuLevelLeft) == 0) {
        if (++itAt != pmapAt->end()) {
          pNodeAt = &itAt->second;
          uState = static_cast<unsigned char>(uState & ~kuLeft);
          if ((uOrder & kuPre) != 0) return true;
          continue;
        }
      }
      uState = static_cast<unsigned char>(uState & ~kuLevelLeft);
      // Or back up to its parent, whose subtree has been walked too.
      vClimb();
      if ((uOrder & kuPost) != 0) return true;
    }
  }

  // The node the walk is at is pNodeAt; below the start node it is the
  // entry itAt of *pmapAt, and path holds the entries of its ancestors
  // below the start node, uDepthAt - 1 of them.
  Path path;
  NodeT* pNodeStart;
  NodeT* pNodeAt;
  MapT* pmapAt = nullptr;
  Iter itAt{};
  std::size_t uDepthAt = 0;
  unsigned char uOrder;
  unsigned char uState;  // kuLeft, ...: 0 exactly when the next step may be the usual one
};

// A walk that may change the nodes it reaches.
using Walk = BasicWalk<Node>;
// A walk that reads only.
using ConstWalk = BasicWalk<const Node>;

}  // namespace olk::definition

#endif  // C++17 or later

#endif
