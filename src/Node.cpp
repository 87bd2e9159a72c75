#include <olk/definition/Node.hpp>

#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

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
// left runs in place and cannot fail.
void vItemReplaceCareful(Item& item, const std::string_view (&asvNew)[3], const bool (&abFresh)[3]) {
  std::string* const apstr[3] = {&item.strId, &item.strText1, &item.strText2};
  std::string astrFresh[3];
  for (std::size_t u = 0; u < 3; ++u)
    if (abFresh[u]) astrFresh[u].assign(asvNew[u].data(), asvNew[u].size());
  for (std::size_t u = 0; u < 3; ++u) {
    if (abFresh[u])
      apstr[u]->swap(astrFresh[u]);
    else
      apstr[u]->assign(asvNew[u].data(), asvNew[u].size());
  }
}

// Gives the three strings of item the three values, all or none. In the
// common case each value fits the buffer its string holds, and the strings
// are assigned in place, which cannot fail and allocates nothing. They are
// written in the order strId, strText1, strText2, each value read while its
// own string is written, so that a value may read from its own string or a
// later one, but not from one written before it. strId usually equals svId
// already, the key it was found under, and is then left alone.
void vItemReplace(Item& item, std::string_view svId, std::string_view svText1, std::string_view svText2) {
  const bool boIdSame = item.strId == svId;
  const bool boFits = (boIdSame || svId.size() <= item.strId.capacity()) &&
                      svText1.size() <= item.strText1.capacity() &&
                      svText2.size() <= item.strText2.capacity();
  if (boFits && !boReads(svText2, spanOf(item.strText1)) &&
      (boIdSame || (!boReads(svText1, spanOf(item.strId)) && !boReads(svText2, spanOf(item.strId))))) {
    if (!boIdSame) item.strId.assign(svId.data(), svId.size());
    item.strText1.assign(svText1.data(), svText1.size());
    item.strText2.assign(svText2.data(), svText2.size());
    return;
  }
  const Span spanId = spanOf(item.strId), spanText1 = spanOf(item.strText1),
             spanText2 = spanOf(item.strText2);
  const bool abFresh[3] = {
      svId.size() > item.strId.capacity() || boReads(svId, spanText1) || boReads(svId, spanText2),
      svText1.size() > item.strText1.capacity() || boReads(svText1, spanId) || boReads(svText1, spanText2),
      svText2.size() > item.strText2.capacity() || boReads(svText2, spanId) || boReads(svText2, spanText1)};
  vItemReplaceCareful(item, {svId, svText1, svText2}, abFresh);
}

// The ancestors of the entry a search is at, one iterator a level, each in
// its parent's children. The first kInline levels live in the object
// itself, so that a search through an ordinary tree allocates nothing;
// deeper levels go to the heap, at most two iterators' worth a level.
class Path {
 public:
  using Iter = MapChildren::const_iterator;
  static_assert(std::is_trivially_copyable_v<Iter> && std::is_trivially_destructible_v<Iter>);
  static constexpr std::size_t kInline = 256;

  Path() noexcept = default;  // the inline slots are written before they are read

  [[nodiscard]] bool boEmpty() const noexcept { return uSize == 0; }

  void vPush(Iter it) {
    if (uSize < kInline)
      ::new (static_cast<void*>(aSlot + uSize * sizeof(Iter))) Iter(it);
    else
      vecDeep.push_back(it);
    ++uSize;
  }

  Iter itPop() noexcept {
    --uSize;
    if (uSize < kInline) return slot(uSize);
    const Iter it = vecDeep.back();
    vecDeep.pop_back();
    return it;
  }

  [[nodiscard]] Iter itTop() const noexcept { return uSize <= kInline ? slot(uSize - 1) : vecDeep.back(); }

 private:
  alignas(Iter) unsigned char aSlot[kInline * sizeof(Iter)];
  std::vector<Iter> vecDeep;
  std::size_t uSize = 0;

  [[nodiscard]] Iter slot(std::size_t u) const noexcept {
    return *std::launder(reinterpret_cast<const Iter*>(aSlot + u * sizeof(Iter)));
  }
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
