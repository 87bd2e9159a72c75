#include <olk/definition/EntryPath.hpp>
#include <olk/definition/Node.hpp>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
#define OLK_NOINLINE __attribute__((noinline))
#else
#define OLK_ALWAYS_INLINE inline
#define OLK_NOINLINE
#endif

// True when str and sv hold the same bytes. (Comparing the last bytes
// first, to tell numbered identifiers apart without a call to memcmp, made
// searches up to 1.7 times slower: the load of the last byte holds up the
// branch that the processor would otherwise run past.)
OLK_ALWAYS_INLINE bool boSameBytes(const std::string& str, std::string_view sv) noexcept {
  return str.size() == sv.size() && std::char_traits<char>::compare(str.data(), sv.data(), sv.size()) == 0;
}

// The node itself when svId is its identifier, else its child filed under
// svId, else null; the children looked up by Key, which compares as the
// map's ordering does. Inlined into pNodeByIdGet.
template <class Key = std::string_view>
OLK_ALWAYS_INLINE const Node* pSelfOrChild(const Node& node, std::string_view svId) noexcept {
  if (boSameBytes(node.strId, svId)) return &node;
  if (node.mapChildren.empty()) return nullptr;
  const auto it = node.mapChildren.find(Key{svId});
  return it == node.mapChildren.end() ? nullptr : &it->second;
}

// An identifier that the map's ordering compares with its keys eight bytes
// at a time, inline, as unsigned numbers in the bytes' order, where
// std::string_view calls memcmp: the same order (unsigned bytes, shorter
// first on a common prefix). Where the compiler has no byte swap or the
// machine is not little-endian, through memcmp as ever.
struct InlineKey {
  std::string_view sv;
};

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
OLK_ALWAYS_INLINE std::uint64_t uWordAt(const char* p) noexcept {
  std::uint64_t u;
  std::memcpy(&u, p, sizeof u);
  return __builtin_bswap64(u);
}

OLK_ALWAYS_INLINE int iKeyCompare(std::string_view sv1, std::string_view sv2) noexcept {
  const char* p1 = sv1.data();
  const char* p2 = sv2.data();
  std::size_t u = sv1.size() < sv2.size() ? sv1.size() : sv2.size();
  for (; u >= 8; u -= 8, p1 += 8, p2 += 8) {
    const std::uint64_t u1 = uWordAt(p1), u2 = uWordAt(p2);
    if (u1 != u2) return u1 < u2 ? -1 : 1;
  }
  for (; u > 0; --u, ++p1, ++p2) {
    const auto uByte1 = static_cast<unsigned char>(*p1), uByte2 = static_cast<unsigned char>(*p2);
    if (uByte1 != uByte2) return uByte1 < uByte2 ? -1 : 1;
  }
  return sv1.size() < sv2.size() ? -1 : sv1.size() > sv2.size() ? 1 : 0;
}
#else
OLK_ALWAYS_INLINE int iKeyCompare(std::string_view sv1, std::string_view sv2) noexcept {
  return sv1.compare(sv2);
}
#endif

OLK_ALWAYS_INLINE bool operator<(const std::string& str, InlineKey key) noexcept {
  return iKeyCompare(str, key.sv) < 0;
}
OLK_ALWAYS_INLINE bool operator<(InlineKey key, const std::string& str) noexcept {
  return iKeyCompare(key.sv, str) < 0;
}

// The searches' visit of each node: pSelfOrChild, out of line, its lookup
// among the children compared inline. Out of line, the search's loop keeps
// its iterator in a register the call preserves, as plain recursion does,
// where inlined it kept it on the stack across the calls to memcmp: a
// search that finds nothing then took 0.72-0.92 of its time on the wide,
// skewed and complete 10^5 trees. The inline comparison takes the skewed
// tree's searches the rest of the way; the lookups and nodeAdd keep
// memcmp, which is faster on the skewed tree's long identifiers there.
// (Both measured in one process, bench/README.md.)
OLK_NOINLINE const Node* pSelfOrChildCalled(const Node& node, std::string_view svId) noexcept {
  return pSelfOrChild<InlineKey>(node, svId);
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

// Copy-on-write strings (libstdc++ with _GLIBCXX_USE_CXX11_ABI=0) share one
// buffer among copies, the host's copies of a node's strings included, and
// copy it on the first write to it, which may fail even where the value
// fits. An empty string shares its buffer too: writing through begin() does
// not unshare one, reserve(capacity()) does.
#if defined(__GLIBCXX__) && !_GLIBCXX_USE_CXX11_ABI
constexpr bool kboCopyOnWrite = true;
#else
constexpr bool kboCopyOnWrite = false;
#endif

// Writes sv into the buffer str holds, which sv fits and which str does not
// share: allocates nothing and cannot fail. A value of the same length, the
// usual case for an identifier, is moved over the old bytes, which assign
// would do only after more checks. (A copy-on-write string's data() would
// mark its buffer as never to be shared again.)
OLK_ALWAYS_INLINE void vAssignInPlace(std::string& str, std::string_view sv) {
  if constexpr (!kboCopyOnWrite) {
    if (str.size() == sv.size()) {
      std::char_traits<char>::move(str.data(), sv.data(), sv.size());
      return;
    }
  }
  str.assign(sv.data(), sv.size());
}

// The orders in which the careful update may write the three strings
// (0 strId, 1 strText1, 2 strText2), the usual one first.
constexpr unsigned char kaauOrder[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// The first order in which every value that is not copied is read before
// the strings it reads are written, or -1. Bit 3 * i + j of uReads: value i
// reads string j; bit i of uCopied: value i is copied beforehand.
int iOrderFind(unsigned uReads, unsigned uCopied) noexcept {
  for (int iOrder = 0; iOrder < 6; ++iOrder) {
    unsigned auPos[3];
    for (unsigned u = 0; u < 3; ++u) auPos[kaauOrder[iOrder][u]] = u;
    bool boValid = true;
    for (unsigned i = 0; i < 3 && boValid; ++i)
      for (unsigned j = 0; j < 3 && boValid; ++j)
        if ((uReads >> (3 * i + j) & 1u) != 0 && (uCopied >> i & 1u) == 0 && auPos[i] > auPos[j])
          boValid = false;
    if (boValid) return iOrder;
  }
  return -1;
}

// The update of vItemReplace when its common case does not apply. One rule
// decides how each string is written, of which the common case is the
// cheapest instance:
// - Two strings are left alone: strId when it equals svId, as it does
//   unless a host renamed the child behind its key, and under copy-on-write
//   an empty text given the empty value. Every other string is written,
//   even one that holds its value already: comparing a text first would
//   cost a read of its buffer, and telling equal texts apart buys nothing.
// - A value that does not fit the buffer its string holds is copied into a
//   fresh string, which takes that string's place. So is the empty value of
//   a copy-on-write string, which then lets go of its buffer: that costs
//   nothing, where writing into a buffer the host shares would cost a copy.
// - Every other value is written into its string's buffer in place, in an
//   order in which it is read before any string it reads is written. Where
//   no order allows that, the values read each other in a cycle (two texts
//   swapped, say): then the values of the cycle that are cheapest to copy
//   (none that fits the small-string buffer costs an allocation) are copied
//   first, as few as break it. Such an update allocates only for the
//   values that do not fit and for those copies.
// Every copy, and under copy-on-write the copy of each buffer shared with
// the host that is to be written in place, is made before the first string
// changes: a failure leaves item as it was, and the writes allocate nothing.
//
// A fresh string is constructed, not assigned: libc++ refuses to grow a
// string to exactly max_size() bytes with a length error of its own
// ("basic_string"), where constructing one asks the allocator for the
// buffer and fails as every library does.
void vItemReplaceCareful(Item& item, std::string_view svId, std::string_view svText1,
                         std::string_view svText2) {
  std::string* const apstr[3] = {&item.strId, &item.strText1, &item.strText2};
  const std::string_view asv[3] = {svId, svText1, svText2};
  bool abWrite[3] = {item.strId != svId, true, true};
  unsigned uFresh = 0;  // bit i: value i goes into a fresh string that takes the place of string i
  for (unsigned i = 0; i < 3; ++i) {
    if (!abWrite[i]) continue;
    std::string& str = *apstr[i];
    if constexpr (kboCopyOnWrite) {
      if (asv[i].empty()) {
        if (str.empty())
          abWrite[i] = false;
        else
          uFresh |= 1u << i;
        continue;
      }
      if (asv[i].size() <= str.capacity()) str.reserve(str.capacity());  // unshares; may throw
    }
    if (asv[i].size() > str.capacity()) uFresh |= 1u << i;
  }

  // Which values written in place read another string that is written. A
  // string that takes a fresh one's place counts as written: the swap
  // moves a value held in the small-string buffer, which lies in the string
  // object itself, out of it, and so changes what a view of it reads.
  unsigned uReads = 0, uReaders = 0;
  for (unsigned i = 0; i < 3; ++i) {
    if (!abWrite[i] || (uFresh >> i & 1u) != 0) continue;
    for (unsigned j = 0; j < 3; ++j) {
      if (j != i && abWrite[j] && boReads(asv[i], spanOf(*apstr[j]))) {
        uReads |= 1u << (3 * i + j);
        uReaders |= 1u << i;
      }
    }
  }

  // The cheapest set of those readers to copy beforehand that leaves an
  // order. There always is one: once every reader is copied, no value
  // written in place reads a string that is written, and any order does.
  // A copy that allocates (a value longer than the small-string buffer)
  // costs more than any number of bytes copied without allocating.
  constexpr std::size_t kuAllocatingCopy = std::size_t{1} << 48;
  const std::size_t uSmall = std::string().capacity();
  auto uCopyCost = [&asv, uSmall](unsigned uSet) noexcept {
    std::size_t uCost = 0;
    for (unsigned i = 0; i < 3; ++i)
      if ((uSet >> i & 1u) != 0) uCost += asv[i].size() + (asv[i].size() > uSmall ? kuAllocatingCopy : 0);
    return uCost;
  };
  unsigned uCopied = 0;
  int iOrder = iOrderFind(uReads, 0);
  if (iOrder < 0) {
    uCopied = uReaders;
    iOrder = iOrderFind(uReads, uReaders);
    assert(iOrder == 0);
    std::size_t uBest = uCopyCost(uReaders);
    for (unsigned uSet = (uReaders - 1) & uReaders; uSet != 0; uSet = (uSet - 1) & uReaders) {
      const std::size_t uCost = uCopyCost(uSet);
      const int iFound = uCost < uBest ? iOrderFind(uReads, uSet) : -1;
      if (iFound >= 0) {
        uBest = uCost;
        uCopied = uSet;
        iOrder = iFound;
      }
    }
  }

  std::string astrFresh[3];
  for (unsigned i = 0; i < 3; ++i)
    if (((uFresh | uCopied) >> i & 1u) != 0) astrFresh[i] = std::string(asv[i]);
  for (const unsigned i : kaauOrder[iOrder]) {
    if (!abWrite[i]) continue;
    if ((uFresh >> i & 1u) != 0)
      apstr[i]->swap(astrFresh[i]);
    else
      vAssignInPlace(*apstr[i], (uCopied >> i & 1u) != 0 ? std::string_view(astrFresh[i]) : asv[i]);
  }
}

// Gives the three strings of item the three values, all or none. In the
// common case each value fits the buffer its string holds and, written in
// the order strId, strText1, strText2, no value reads a string written
// before it: the strings are then assigned in place, which cannot fail and
// allocates nothing. Every other case takes vItemReplaceCareful.
//
// strId usually equals svId already, the key it was found under. In the
// common case it is rewritten in place all the same: on a tree larger than
// the cache, comparing it first would wait for a read of its heap buffer,
// where a write does not make the processor wait. Copy-on-write strings
// always take the careful update, which compares it and leaves it alone.
void vItemReplace(Item& item, std::string_view svId, std::string_view svText1, std::string_view svText2) {
  if constexpr (!kboCopyOnWrite) {
    const Span spanId = spanOf(item.strId);
    if (svId.size() <= item.strId.capacity() && svText1.size() <= item.strText1.capacity() &&
        svText2.size() <= item.strText2.capacity() && !boReads(svText1, spanId) &&
        !boReads(svText2, spanId) && !boReads(svText2, spanOf(item.strText1))) {
      vAssignInPlace(item.strId, svId);
      vAssignInPlace(item.strText1, svText1);
      vAssignInPlace(item.strText2, svText2);
      return;
    }
  }
  vItemReplaceCareful(item, svId, svText1, svText2);
}

// The ancestors of the entry a search is at (EntryPath.hpp): the first 256
// levels in the search's own frame, deeper ones in heap blocks of 256 that
// the search keeps until it returns.
using Path = detail::EntryPath<const MapChildren>;

// Visits the subtree below nodeTop, not nodeTop itself, depth first,
// children in identifier order, with a loop that keeps its way back in
// path, and returns the first non-null answer of visit. path is empty
// before, and after a search that finds nothing.
template <class Visit>
const Node* pBelowLoop(const Node& nodeTop, const Visit& visit, Path& path) {
  const MapChildren* pmapLevel = &nodeTop.mapChildren;  // the children it runs through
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
      const Path::Slot slot = path.slotPop();
      pmapLevel = path.boEmpty() ? &nodeTop.mapChildren : &Path::entryOf(path.slotTop()).second.mapChildren;
      it = Path::itOf(*pmapLevel, slot);
    }
  }
}

// Levels the searches descend by recursion before the loop takes over. A
// level of recursion takes a small frame, and keeps its iterator and its
// end in registers, where the loop keeps them on its path: on the trees of
// the benchmarks (up to 15 levels) recursion takes 0.85-1.0 of the loop's
// time. Past this depth the loop keeps the stack fixed. With libstdc++'s
// debug containers, whose iterators are large, 8; under AddressSanitizer,
// whose frames are several times larger, 4.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kboLargeFrames = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kboLargeFrames = true;
#else
constexpr bool kboLargeFrames = false;
#endif
#else
constexpr bool kboLargeFrames = false;
#endif
constexpr unsigned kSearchRecursion = kboLargeFrames                                         ? 4
                                      : sizeof(MapChildren::const_iterator) == sizeof(void*) ? 24
                                                                                             : 8;

// The same as pBelowLoop, by recursion for uLevels more levels; the loop
// below that shares path, and with it the blocks a deeper part allocated.
template <class Visit>
const Node* pBelow(const Node& nodeTop, const Visit& visit, unsigned uLevels, Path& path) {
  for (const auto& entry : nodeTop.mapChildren) {
    const Node& node = entry.second;
    if (const Node* pFound = visit(node)) return pFound;
    if (!node.mapChildren.empty()) {
      const Node* pFound =
          uLevels > 0 ? pBelow(node, visit, uLevels - 1, path) : pBelowLoop(node, visit, path);
      if (pFound != nullptr) return pFound;
    }
  }
  return nullptr;
}

// Visits nodeStart and then its subtree depth first, children in identifier
// order, and returns the first non-null answer of visit.
template <class Visit>
const Node* pDepthFirst(const Node& nodeStart, const Visit& visit) {
  if (const Node* pFound = visit(nodeStart)) return pFound;
  if (nodeStart.mapChildren.empty()) return nullptr;
  Path path;
  return pBelow(nodeStart, visit, kSearchRecursion - 1, path);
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
  return pDepthFirst(*this, [svId](const Node& node) noexcept { return pSelfOrChildCalled(node, svId); });
}

Node* Node::pNodeOwnerFind(std::string_view svId) {
  return const_cast<Node*>(pDepthFirst(
      *this, [svId](const Node& node) noexcept { return pSelfOrChildCalled(node, svId) ? &node : nullptr; }));
}

void Node::vNodeRemove(std::string_view svId) noexcept {
  const auto it = mapChildren.find(svId);
  if (it != mapChildren.end()) mapChildren.erase(it);
}

}  // namespace olk::definition
