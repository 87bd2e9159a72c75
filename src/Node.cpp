#include <olk/definition/Node.hpp>

#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace olk::definition {
namespace {

using MapChildren = Node::MapChildren;

#if defined(__GNUC__)
#define OLK_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define OLK_ALWAYS_INLINE inline
#endif

// True when str and sv hold the same bytes. The last bytes are compared
// first: identifiers that share a long prefix and differ at the end, as
// numbered ones do, are then told apart without a call to memcmp.
OLK_ALWAYS_INLINE bool boSameBytes(const std::string& str, std::string_view sv) noexcept {
  if (str.size() != sv.size()) return false;
  if (sv.empty()) return true;
  return str.back() == sv.back() && std::char_traits<char>::compare(str.data(), sv.data(), sv.size()) == 0;
}

// The node itself when svId is its identifier, else its child filed under
// svId, else null. Inlined: the searches call it once for every node.
OLK_ALWAYS_INLINE const Node* pSelfOrChild(const Node& node, std::string_view svId) noexcept {
  if (boSameBytes(node.strId, svId)) return &node;
  if (node.mapChildren.empty()) return nullptr;
  const auto it = node.mapChildren.find(svId);
  return it == node.mapChildren.end() ? nullptr : &it->second;
}

// A string's whole buffer, terminator included.
struct Span {
  const char* pBegin;
  const char* pEnd;
};

Span spanOf(const std::string& str) noexcept { return {str.data(), str.data() + str.capacity() + 1}; }

// True when sv may read bytes of the buffer span.
bool boReads(std::string_view sv, Span span) noexcept {
  const std::less<> lt;
  return !sv.empty() && lt(sv.data(), span.pEnd) && lt(span.pBegin, sv.data() + sv.size());
}

// The update of vItemReplace when some value needs a bigger buffer or reads
// from a string written before it. Each value marked in abFresh, which marks
// every value that does not fit or reads from another of the three strings,
// is copied into a fresh string before the first string changes; what is
// left runs in place and cannot fail. The strings from uFirst on are
// written: 1 leaves strId alone. A fresh string is constructed, not
// assigned: libc++ refuses to grow a string to exactly max_size() bytes
// with a length error of its own ("basic_string"), where constructing one
// asks the allocator for the buffer and fails as every library does.
void vItemReplaceCareful(Item& item, const std::string_view (&asvNew)[3], const bool (&abFresh)[3],
                         std::size_t uFirst) {
  std::string* const apstr[3] = {&item.strId, &item.strText1, &item.strText2};
  std::string astrFresh[3];
  for (std::size_t u = uFirst; u < 3; ++u)
    if (abFresh[u]) astrFresh[u] = std::string(asvNew[u]);  // not assign: see below
  for (std::size_t u = uFirst; u < 3; ++u) {
    if (abFresh[u])
      apstr[u]->swap(astrFresh[u]);
    else
      apstr[u]->assign(asvNew[u].data(), asvNew[u].size());
  }
}

// Copy-on-write strings (libstdc++ with _GLIBCXX_USE_CXX11_ABI=0) share one
// buffer among copies and copy it on the first write to it, which may fail,
// even where the value fits. Writing through begin() takes that copy now,
// before any value changes, so that from here on each string's buffer and
// capacity are its own, as they always are in the standard layout.
#if defined(__GLIBCXX__) && !_GLIBCXX_USE_CXX11_ABI
constexpr bool kboCopyOnWrite = true;
#else
constexpr bool kboCopyOnWrite = false;
#endif

inline void vBuffersOwn([[maybe_unused]] Item& item, [[maybe_unused]] bool boIdSame) {
  if constexpr (kboCopyOnWrite) {
    if (!boIdSame) (void)item.strId.begin();
    (void)item.strText1.begin();
    (void)item.strText2.begin();
  }
}

// Writes sv into the buffer str holds, which sv fits. A value of the same
// length, the usual case for an identifier, is moved over the old bytes,
// which assign would do only after more checks.
OLK_ALWAYS_INLINE void vAssignInPlace(std::string& str, std::string_view sv) {
  if (str.size() == sv.size())
    std::char_traits<char>::move(str.data(), sv.data(), sv.size());
  else
    str.assign(sv.data(), sv.size());
}

// Writes the values into the buffers the strings hold, in the order strId
// (unless boIdKept), strText1, strText2. The caller has made sure that each
// fits and that no value reads from a string written before it; then this
// cannot fail and allocates nothing.
OLK_ALWAYS_INLINE void vItemAssignInPlace(Item& item, std::string_view svId, std::string_view svText1,
                                          std::string_view svText2, bool boIdKept) {
  if (!boIdKept) vAssignInPlace(item.strId, svId);
  vAssignInPlace(item.strText1, svText1);
  vAssignInPlace(item.strText2, svText2);
}

// Gives the three strings of item the three values, all or none. In the
// common case each value fits the buffer its string holds, and the strings
// are assigned in place, which cannot fail and allocates nothing. They are
// written in the order strId, strText1, strText2, each value read while its
// own string is written, so that a value may read from its own string or a
// later one, but not from one written before it.
//
// strId usually equals svId already, the key it was found under. In the
// standard layout it is rewritten in place all the same: on a tree larger
// than the cache, comparing it first would wait for a read of its heap
// buffer, where a write does not make the processor wait. Copy-on-write
// strings compare it and leave it alone, since a write there may first copy
// a buffer the host shares; so does the update that needs more care below.
void vItemReplace(Item& item, std::string_view svId, std::string_view svText1, std::string_view svText2) {
  if constexpr (!kboCopyOnWrite) {
    const Span spanId = spanOf(item.strId);
    if (svId.size() <= item.strId.capacity() && svText1.size() <= item.strText1.capacity() &&
        svText2.size() <= item.strText2.capacity() && !boReads(svText1, spanId) &&
        !boReads(svText2, spanId) && !boReads(svText2, spanOf(item.strText1))) {
      vItemAssignInPlace(item, svId, svText1, svText2, false);
      return;
    }
  }
  const bool boIdSame = item.strId == svId;
  vBuffersOwn(item, boIdSame);
  const bool boFits = (boIdSame || svId.size() <= item.strId.capacity()) &&
                      svText1.size() <= item.strText1.capacity() &&
                      svText2.size() <= item.strText2.capacity();
  if (boFits && !boReads(svText2, spanOf(item.strText1)) &&
      (boIdSame || (!boReads(svText1, spanOf(item.strId)) && !boReads(svText2, spanOf(item.strId))))) {
    vItemAssignInPlace(item, svId, svText1, svText2, boIdSame);
    return;
  }
  const Span spanId = spanOf(item.strId), spanText1 = spanOf(item.strText1),
             spanText2 = spanOf(item.strText2);
  const bool abFresh[3] = {!boIdSame && (svId.size() > item.strId.capacity() || boReads(svId, spanText1) ||
                                         boReads(svId, spanText2)),
                           svText1.size() > item.strText1.capacity() ||
                               (!boIdSame && boReads(svText1, spanId)) || boReads(svText1, spanText2),
                           svText2.size() > item.strText2.capacity() ||
                               (!boIdSame && boReads(svText2, spanId)) || boReads(svText2, spanText1)};
  vItemReplaceCareful(item, {svId, svText1, svText2}, abFresh, boIdSame ? 1 : 0);
}

// The ancestors of the entry a search is at, one iterator a level, each in
// its parent's children: a stack of blocks of kBlockBytes (256 iterators in
// a standard build). The first block lives in the object itself, so that a
// search through an ordinary tree allocates nothing; deeper levels go to
// heap blocks, each linked to the one below. The path is never copied or
// held twice, so it costs its iterators and one link per block: 2056 bytes
// for every 256 levels below the first 256. One emptied block is kept for
// the next descent, so that a search going up and down across a block's
// edge does not allocate each time. Iterators are built and destroyed in
// their slots, as libstdc++'s debug containers need of theirs.
class Path {
 public:
  using Iter = MapChildren::const_iterator;
  static constexpr std::size_t kBlockBytes = 2048;
  static constexpr std::size_t kPerBlock = kBlockBytes / sizeof(Iter);
  static_assert(kPerBlock > 0);

  Path() noexcept = default;  // a slot is written before it is read
  Path(const Path&) = delete;
  Path& operator=(const Path&) = delete;
  ~Path() {
    if constexpr (std::is_trivially_destructible_v<Iter>) {
      while (pblockTop != &blockFirst) {
        Block* const pblock = pblockTop;
        pblockTop = pblock->pblockBelow;
        delete pblock;
      }
    } else {
      while (!boEmpty()) (void)itPop();
    }
    delete pblockSpare;
  }

  [[nodiscard]] bool boEmpty() const noexcept { return uUsed == 0; }

  void vPush(const Iter& it) {
    if (uUsed == kPerBlock) vBlockEnter();
    ::new (pblockTop->pvSlot(uUsed)) Iter(it);
    ++uUsed;
  }

  Iter itPop() noexcept {
    Iter& itSlot = pblockTop->slot(--uUsed);
    auto it = itSlot;
    itSlot.~Iter();
    if (uUsed == 0 && pblockTop != &blockFirst) vBlockLeave();
    return it;
  }

  [[nodiscard]] const Iter& itTop() const noexcept { return pblockTop->slot(uUsed - 1); }

 private:
  struct Block {
    Block* pblockBelow;
    alignas(Iter) unsigned char aSlot[kPerBlock * sizeof(Iter)];

    void* pvSlot(std::size_t u) noexcept { return aSlot + u * sizeof(Iter); }
    Iter& slot(std::size_t u) noexcept { return *std::launder(static_cast<Iter*>(pvSlot(u))); }
  };

  // Moves to a new block above the full top one; may throw std::bad_alloc.
  void vBlockEnter() {
    Block* pblock = pblockSpare != nullptr ? pblockSpare : new Block;
    pblockSpare = nullptr;
    pblock->pblockBelow = pblockTop;
    pblockTop = pblock;
    uUsed = 0;
  }

  // Moves down from the emptied top block and keeps it for the next descent,
  // freeing the block kept before, if any.
  void vBlockLeave() noexcept {
    Block* const pblockEmptied = pblockTop;
    pblockTop = pblockEmptied->pblockBelow;
    uUsed = kPerBlock;
    delete pblockSpare;
    pblockSpare = pblockEmptied;
  }

  Block blockFirst;
  Block* pblockTop = &blockFirst;
  std::size_t uUsed = 0;  // iterators in *pblockTop; 0 only in blockFirst
  Block* pblockSpare = nullptr;
};

// Visits nodeStart and then its subtree depth first, children in identifier
// order, and returns the first non-null answer of visit.
template <class Visit>
const Node* pDepthFirst(const Node& nodeStart, Visit visit) {
  if (const Node* pFound = visit(nodeStart)) return pFound;
  if (nodeStart.mapChildren.empty()) return nullptr;
  Path path;
  const MapChildren* pmapLevel = &nodeStart.mapChildren;  // the children it runs through
  auto it = pmapLevel->begin();
  for (;;) {
    const Node& node = it->second;
    if (const Node* pFound = visit(node)) return pFound;
    if (!node.mapChildren.empty()) {
      path.vPush(it);
      pmapLevel = &node.mapChildren;
      it = pmapLevel->begin();
      continue;
    }
    while (++it == pmapLevel->end()) {
      if (path.boEmpty()) return nullptr;
      it = path.itPop();
      pmapLevel = path.boEmpty() ? &nodeStart.mapChildren : &path.itTop()->second.mapChildren;
    }
  }
}

}  // namespace

bool Node::boHasChildren() const noexcept { return !mapChildren.empty(); }

Node& Node::nodeAdd(std::string_view svId, std::string_view svText1, std::string_view svText2) {
  svLengthChecked(svId);
  svLengthChecked(svText1);
  svLengthChecked(svText2);
  auto it = mapChildren.lower_bound(svId);
  if (it != mapChildren.end() && it->first == svId) {
    vItemReplace(it->second, svId, svText1, svText2);
    return it->second;
  }
  if (mapChildren.size() >= mapChildren.max_size()) throw std::length_error("map/set too long");
  // The entry is built whole, key and node, before it is linked in.
  it = mapChildren.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(svId),
                                std::forward_as_tuple(svId, svText1, svText2));
  return it->second;
}

Node& Node::nodeAdd(const Item& item) { return nodeAdd(item.strId, item.strText1, item.strText2); }

Node* Node::pNodeByIdGet(std::string_view svId) noexcept {
  return const_cast<Node*>(pSelfOrChild(*this, svId));
}

const Node* Node::pNodeFindRecursive(std::string_view svId) const {
  return pDepthFirst(*this, [svId](const Node& node) noexcept { return pSelfOrChild(node, svId); });
}

Node* Node::pNodeOwnerFind(std::string_view svId) {
  return const_cast<Node*>(pDepthFirst(
      *this, [svId](const Node& node) noexcept { return pSelfOrChild(node, svId) ? &node : nullptr; }));
}

void Node::vNodeRemove(std::string_view svId) noexcept {
  const auto it = mapChildren.find(svId);
  if (it != mapChildren.end()) mapChildren.erase(it);
}

}  // namespace olk::definition
