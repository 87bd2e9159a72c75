#ifndef OLK_DEFINITION_BENCH_TREES_HPP
#define OLK_DEFINITION_BENCH_TREES_HPP

// The trees the benchmarks compare, each behind the same small interface:
// add-or-update a child, look a child up, search a subtree depth first, find
// an owner, remove a child. Each is used the way its users would use it.
#include <olk/definition/Node.hpp>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#if __has_include(<boost/property_tree/ptree.hpp>)
#include <boost/property_tree/ptree.hpp>
#define OLK_BENCH_HAVE_PTREE 1
#endif
#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define OLK_BENCH_HAVE_JSON 1
#endif

namespace olk::bench {

// The module itself.
struct ModuleTree {
  static constexpr const char* kszName = "module";
  using NodeT = definition::Node;

  static NodeT rootMake() { return NodeT("root", "", ""); }
  static NodeT& add(NodeT& parent, std::string_view svId, std::string_view svT1, std::string_view svT2) {
    return parent.nodeAdd(svId, svT1, svT2);
  }
  static const NodeT* pChild(NodeT& parent, std::string_view svId) { return parent.pNodeByIdGet(svId); }
  static const NodeT* pFind(const NodeT& start, std::string_view svId) {
    return start.pNodeFindRecursive(svId);
  }
  static const NodeT* pOwner(NodeT& start, std::string_view svId) { return start.pNodeOwnerFind(svId); }
  static void remove(NodeT& parent, std::string_view svId) { parent.vNodeRemove(svId); }
};

// The plain tree a C++ programmer would write by hand with the same layout:
// std::map with a transparent comparator, recursive search and destruction,
// no safeguards. It is the practical limit of this layout.
struct ReferenceNode {
  std::string strId, strText1, strText2;
  std::map<std::string, ReferenceNode, std::less<>> mapChildren;

  ReferenceNode(std::string_view svId, std::string_view svT1, std::string_view svT2)
      : strId(svId), strText1(svT1), strText2(svT2) {}

  ReferenceNode& add(std::string_view svId, std::string_view svT1, std::string_view svT2) {
    auto it = mapChildren.lower_bound(svId);
    if (it != mapChildren.end() && it->first == svId) {
      it->second.strId.assign(svId);
      it->second.strText1.assign(svT1);
      it->second.strText2.assign(svT2);
      return it->second;
    }
    return mapChildren
        .emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(svId),
                      std::forward_as_tuple(svId, svT1, svT2))
        ->second;
  }
  const ReferenceNode* pByIdGet(std::string_view svId) const {
    if (strId == svId) return this;
    const auto it = mapChildren.find(svId);
    return it == mapChildren.end() ? nullptr : &it->second;
  }
  const ReferenceNode* pFind(std::string_view svId) const {
    if (const ReferenceNode* p = pByIdGet(svId)) return p;
    for (const auto& entry : mapChildren)
      if (const ReferenceNode* p = entry.second.pFind(svId)) return p;
    return nullptr;
  }
  const ReferenceNode* pOwner(std::string_view svId) const {
    if (pByIdGet(svId)) return this;
    for (const auto& entry : mapChildren)
      if (const ReferenceNode* p = entry.second.pOwner(svId)) return p;
    return nullptr;
  }
};

struct ReferenceTree {
  static constexpr const char* kszName = "reference";
  using NodeT = ReferenceNode;

  static NodeT rootMake() { return NodeT("root", "", ""); }
  static NodeT& add(NodeT& parent, std::string_view svId, std::string_view svT1, std::string_view svT2) {
    return parent.add(svId, svT1, svT2);
  }
  static const NodeT* pChild(NodeT& parent, std::string_view svId) { return parent.pByIdGet(svId); }
  static const NodeT* pFind(const NodeT& start, std::string_view svId) { return start.pFind(svId); }
  static const NodeT* pOwner(NodeT& start, std::string_view svId) { return start.pOwner(svId); }
  static void remove(NodeT& parent, std::string_view svId) {
    const auto it = parent.mapChildren.find(svId);
    if (it != parent.mapChildren.end()) parent.mapChildren.erase(it);
  }
};

#ifdef OLK_BENCH_HAVE_PTREE
// boost::property_tree with the two texts as its data; children keyed by
// identifier through its ordered index.
struct Texts {
  std::string strText1, strText2;
};

struct PtreeTree {
  static constexpr const char* kszName = "ptree";
  using NodeT = boost::property_tree::basic_ptree<std::string, Texts>;

  static NodeT rootMake() { return NodeT(Texts{}); }
  static NodeT& add(NodeT& parent, std::string_view svId, std::string_view svT1, std::string_view svT2) {
    const std::string strId(svId);
    auto it = parent.find(strId);
    if (it == parent.not_found())
      return parent.push_back({strId, NodeT(Texts{std::string(svT1), std::string(svT2)})})->second;
    it->second.data().strText1.assign(svT1);
    it->second.data().strText2.assign(svT2);
    return it->second;
  }
  static const NodeT* pChild(NodeT& parent, std::string_view svId) {
    const auto it = parent.find(std::string(svId));
    return it == parent.not_found() ? nullptr : &it->second;
  }
  static const NodeT* pFindIn(const NodeT& node, const std::string& strId) {
    const auto it = node.find(strId);
    if (it != node.not_found()) return &it->second;
    for (auto itChild = node.ordered_begin(); itChild != node.not_found(); ++itChild)
      if (const NodeT* p = pFindIn(itChild->second, strId)) return p;
    return nullptr;
  }
  static const NodeT* pOwnerIn(const NodeT& node, const std::string& strId) {
    if (node.find(strId) != node.not_found()) return &node;
    for (auto itChild = node.ordered_begin(); itChild != node.not_found(); ++itChild)
      if (const NodeT* p = pOwnerIn(itChild->second, strId)) return p;
    return nullptr;
  }
  static const NodeT* pFind(const NodeT& start, std::string_view svId) {
    return pFindIn(start, std::string(svId));
  }
  static const NodeT* pOwner(NodeT& start, std::string_view svId) {
    return pOwnerIn(start, std::string(svId));
  }
  static void remove(NodeT& parent, std::string_view svId) { parent.erase(std::string(svId)); }
};
#endif

#ifdef OLK_BENCH_HAVE_JSON
// nlohmann::json: each node an object {"text1", "text2", "children"}, the
// children an object keyed by identifier.
struct JsonTree {
  static constexpr const char* kszName = "json";
  using NodeT = nlohmann::json;

  static NodeT rootMake() { return NodeT::object(); }
  static NodeT& add(NodeT& parent, std::string_view svId, std::string_view svT1, std::string_view svT2) {
    NodeT& child = parent["children"][svId];
    child["text1"] = svT1;
    child["text2"] = svT2;
    return child;
  }
  static const NodeT* pChild(NodeT& parent, std::string_view svId) {
    const auto itChildren = parent.find("children");
    if (itChildren == parent.end()) return nullptr;
    const auto it = itChildren->find(svId);
    return it == itChildren->end() ? nullptr : &*it;
  }
  static const NodeT* pFind(const NodeT& node, std::string_view svId) {
    const auto itChildren = node.find("children");
    if (itChildren == node.end()) return nullptr;
    const auto it = itChildren->find(svId);
    if (it != itChildren->end()) return &*it;
    for (const NodeT& child : *itChildren)
      if (const NodeT* p = pFind(child, svId)) return p;
    return nullptr;
  }
  static const NodeT* pOwnerIn(const NodeT& node, std::string_view svId) {
    const auto itChildren = node.find("children");
    if (itChildren == node.end()) return nullptr;
    if (itChildren->find(svId) != itChildren->end()) return &node;
    for (const NodeT& child : *itChildren)
      if (const NodeT* p = pOwnerIn(child, svId)) return p;
    return nullptr;
  }
  static const NodeT* pOwner(NodeT& start, std::string_view svId) { return pOwnerIn(start, svId); }
  static void remove(NodeT& parent, std::string_view svId) {
    const auto itChildren = parent.find("children");
    if (itChildren != parent.end()) itChildren->erase(std::string(svId));
  }
};
#endif

}  // namespace olk::bench

#endif
