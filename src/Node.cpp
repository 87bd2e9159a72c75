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

// The node itself when svId is its identifier, else its child filed under
// svId, else null.
const Node* pSelfOrChild(const Node& node, std::string_view svId) noexcept {
  if (node.strId == svId) return &node;
  if (node.mapChildren.empty()) return nullptr;
  const auto it = node.mapChildren.find(svId);
  return it == node.mapChildren.end() ? nullptr : &it->second;
}

// True when sv may read bytes of str's buffer, terminator included.
bool boOverlaps(std::string_view sv, const std::string& str) noexcept {
  if (sv.empty()) return false;
  const std::less<> lt;
  return lt(sv.data(), str.data() + str.capacity() + 1) && lt(str.data(), sv.data() + sv.size());
}

// Gives the three strings of item the values of asvNew, all or none.
// Any buffer that must grow is made, and filled, before the first string
// changes; a view that reads another of the three strings is copied then
// too, so every value is read before anything it reads from is written.
// What is left runs in place and cannot fail.
void vItemReplace(Item& item, const std::string_view (&asvNew)[3]) {
  std::string* const apstr[3] = {&item.strId, &item.strText1, &item.strText2};
  std::string astrFresh[3];
  bool abFresh[3] = {};
  for (std::size_t u = 0; u < 3; ++u) {
    const std::string_view sv = asvNew[u];
    bool boFresh = sv.size() > apstr[u]->capacity();
    for (std::size_t uOther = 0; uOther < 3 && !boFresh; ++uOther)
      boFresh = uOther != u && boOverlaps(sv, *apstr[uOther]);
    if (boFresh) astrFresh[u].assign(sv.data(), sv.size());
    abFresh[u] = boFresh;
  }
  for (std::size_t u = 0; u < 3; ++u) {
    if (abFresh[u])
      apstr[u]->swap(astrFresh[u]);
    else
      apstr[u]->assign(asvNew[u].data(), asvNew[u].size());
  }
}

// The path from a search's start node down to the entry being visited, one
// iterator a level. The first kInline levels live in the object itself, so
// that a search through an ordinary tree allocates nothing; deeper levels
// go to the heap, at most two iterators' worth a level.
class Path {
 public:
  using Iter = MapChildren::const_iterator;
  static_assert(std::is_trivially_copyable_v<Iter> && std::is_trivially_destructible_v<Iter>);
  static constexpr std::size_t kInline = 256;

  Path() noexcept = default;  // the inline slots are written before they are read

  [[nodiscard]] bool boEmpty() const noexcept { return uSize == 0; }
  [[nodiscard]] std::size_t uDepth() const noexcept { return uSize; }

  void vPush(Iter it) {
    if (uSize < kInline)
      ::new (static_cast<void*>(aSlot + uSize * sizeof(Iter))) Iter(it);
    else
      vecDeep.push_back(it);
    ++uSize;
  }

  void vPop() noexcept {
    --uSize;
    if (uSize >= kInline) vecDeep.pop_back();
  }

  Iter& itAt(std::size_t u) noexcept {
    if (u >= kInline) return vecDeep[u - kInline];
    return *std::launder(reinterpret_cast<Iter*>(aSlot + u * sizeof(Iter)));
  }

  Iter& itTop() noexcept { return itAt(uSize - 1); }

 private:
  alignas(Iter) unsigned char aSlot[kInline * sizeof(Iter)];
  std::vector<Iter> vecDeep;
  std::size_t uSize = 0;
};

// Visits nodeStart and then its subtree depth first, children in identifier
// order, and returns the first non-null answer of visit.
template <class Visit>
const Node* pDepthFirst(const Node& nodeStart, Visit visit) {
  if (const Node* pFound = visit(nodeStart)) return pFound;
  if (nodeStart.mapChildren.empty()) return nullptr;
  Path path;
  const MapChildren* pmapLevel = &nodeStart.mapChildren;
  path.vPush(pmapLevel->begin());
  for (;;) {
    const Node& node = path.itTop()->second;
    if (const Node* pFound = visit(node)) return pFound;
    if (!node.mapChildren.empty()) {
      pmapLevel = &node.mapChildren;
      path.vPush(pmapLevel->begin());
      continue;
    }
    while (++path.itTop() == pmapLevel->end()) {
      path.vPop();
      if (path.boEmpty()) return nullptr;
      pmapLevel =
          path.uDepth() == 1 ? &nodeStart.mapChildren : &path.itAt(path.uDepth() - 2)->second.mapChildren;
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
    vItemReplace(it->second, {svId, svText1, svText2});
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
