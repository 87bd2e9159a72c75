#ifndef OLK_DEFINITION_BENCH_TREES_HPP
#define OLK_DEFINITION_BENCH_TREES_HPP

// The trees the benchmarks compare, each behind the same small interface,
// and each used the way its own users would use it for "a node with an
// identifier and two texts, children found by identifier":
//
//   Root                 owns a tree; Handle names one of its nodes
//   rootMake()           a new tree holding only its root
//   hRoot(root)          the root's handle
//   hAdd(h, id, t1, t2)  add or update: the child of h filed under id,
//                        given the two texts, as the module's nodeAdd does
//   hChild(h, id)        the child of h filed under id, or a null handle
//   hFind(h, id)         depth-first search below h, as pNodeFindRecursive
//   hOwner(h, id)        the node that holds id, as pNodeOwnerFind
//   vRemove(h, id)       removes the child filed under id with its subtree
//   kboBlindAppend       whether the tree also offers hAppend(h, id, t1, t2):
//                        a new child without looking the identifier up
//   kboHandlesMove       whether adding a child may move its siblings, so
//                        that handles taken while building go stale
//
// Identifiers and texts come as std::string, so that trees whose calls take
// C strings (pugixml) pay no copy the others do not.
#include <olk/definition/Node.hpp>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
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
#if __has_include(<pugixml.hpp>) && defined(OLK_BENCH_PUGIXML)
#include <pugixml.hpp>
#define OLK_BENCH_HAVE_PUGIXML 1
#endif
#if __has_include(<rapidjson/document.h>) && defined(OLK_BENCH_RAPIDJSON)
#include <rapidjson/document.h>
#define OLK_BENCH_HAVE_RAPIDJSON 1
#endif

namespace olk::bench {

using Str = std::string;

// Trees whose nodes are objects with stable addresses: the handle is a
// pointer, a tree is owned through its root object.
template <class NodeT>
struct PointerHandles {
  using Root = NodeT;
  using Handle = NodeT*;
  static constexpr bool kboBlindAppend = false;
  static constexpr bool kboHandlesMove = false;
  static Handle hRoot(Root& root) { return &root; }
};

// The module itself.
struct ModuleTree : PointerHandles<definition::Node> {
  static constexpr const char* kszName = "module";
  using Node = definition::Node;

  static std::unique_ptr<Node> rootMake() { return std::make_unique<Node>("root", "", ""); }
  static Node* hAdd(Node* h, const Str& strId, const Str& str1, const Str& str2) {
    return &h->nodeAdd(strId, str1, str2);
  }
  static Node* hChild(Node* h, const Str& strId) { return h->pNodeByIdGet(strId); }
  static Node* hFind(Node* h, const Str& strId) { return const_cast<Node*>(h->pNodeFindRecursive(strId)); }
  static Node* hOwner(Node* h, const Str& strId) { return h->pNodeOwnerFind(strId); }
  static void vRemove(Node* h, const Str& strId) { h->vNodeRemove(strId); }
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
  ReferenceNode* pByIdGet(std::string_view svId) {
    if (strId == svId) return this;
    const auto it = mapChildren.find(svId);
    return it == mapChildren.end() ? nullptr : &it->second;
  }
  ReferenceNode* pFind(std::string_view svId) {
    if (ReferenceNode* p = pByIdGet(svId)) return p;
    for (auto& entry : mapChildren)
      if (ReferenceNode* p = entry.second.pFind(svId)) return p;
    return nullptr;
  }
  ReferenceNode* pOwner(std::string_view svId) {
    if (pByIdGet(svId)) return this;
    for (auto& entry : mapChildren)
      if (ReferenceNode* p = entry.second.pOwner(svId)) return p;
    return nullptr;
  }
};

struct ReferenceTree : PointerHandles<ReferenceNode> {
  static constexpr const char* kszName = "reference";
  using Node = ReferenceNode;

  static std::unique_ptr<Node> rootMake() { return std::make_unique<Node>("root", "", ""); }
  static Node* hAdd(Node* h, const Str& strId, const Str& str1, const Str& str2) {
    return &h->add(strId, str1, str2);
  }
  static Node* hChild(Node* h, const Str& strId) { return h->pByIdGet(strId); }
  static Node* hFind(Node* h, const Str& strId) { return h->pFind(strId); }
  static Node* hOwner(Node* h, const Str& strId) { return h->pOwner(strId); }
  static void vRemove(Node* h, const Str& strId) {
    const auto it = h->mapChildren.find(strId);
    if (it != h->mapChildren.end()) h->mapChildren.erase(it);
  }
};

#ifdef OLK_BENCH_HAVE_PTREE
// boost::property_tree with the two texts as its data; children keyed by
// identifier through its ordered index.
struct Texts {
  std::string strText1, strText2;

  // Whether both texts are empty, as property_tree's writers ask of data.
  bool empty() const { return strText1.empty() && strText2.empty(); }
  friend bool operator==(const Texts& texts1, const Texts& texts2) {
    return texts1.strText1 == texts2.strText1 && texts1.strText2 == texts2.strText2;
  }
};

struct PtreeTree : PointerHandles<boost::property_tree::basic_ptree<std::string, Texts>> {
  static constexpr const char* kszName = "ptree";
  using Node = boost::property_tree::basic_ptree<std::string, Texts>;

  static std::unique_ptr<Node> rootMake() { return std::make_unique<Node>(Texts{}); }
  static Node* hAdd(Node* h, const Str& strId, const Str& str1, const Str& str2) {
    auto it = h->find(strId);
    if (it == h->not_found()) return &h->push_back({strId, Node(Texts{str1, str2})})->second;
    it->second.data().strText1.assign(str1);
    it->second.data().strText2.assign(str2);
    return &it->second;
  }
  static Node* hChild(Node* h, const Str& strId) {
    const auto it = h->find(strId);
    return it == h->not_found() ? nullptr : &it->second;
  }
  static Node* hFind(Node* h, const Str& strId) {
    if (Node* p = hChild(h, strId)) return p;
    for (auto it = h->ordered_begin(); it != h->not_found(); ++it)
      if (Node* p = hFind(&it->second, strId)) return p;
    return nullptr;
  }
  static Node* hOwner(Node* h, const Str& strId) {
    if (h->find(strId) != h->not_found()) return h;
    for (auto it = h->ordered_begin(); it != h->not_found(); ++it)
      if (Node* p = hOwner(&it->second, strId)) return p;
    return nullptr;
  }
  static void vRemove(Node* h, const Str& strId) { h->erase(strId); }
};
#endif

#ifdef OLK_BENCH_HAVE_JSON
// nlohmann::json: each node an object {"text1", "text2", "children"}, the
// children an object keyed by identifier.
struct JsonTree : PointerHandles<nlohmann::json> {
  static constexpr const char* kszName = "json";
  using Node = nlohmann::json;

  static std::unique_ptr<Node> rootMake() { return std::make_unique<Node>(Node::object()); }
  static Node* hAdd(Node* h, const Str& strId, const Str& str1, const Str& str2) {
    Node& child = (*h)["children"][strId];
    child["text1"] = str1;
    child["text2"] = str2;
    return &child;
  }
  static Node* hChild(Node* h, const Str& strId) {
    const auto itChildren = h->find("children");
    if (itChildren == h->end()) return nullptr;
    const auto it = itChildren->find(strId);
    return it == itChildren->end() ? nullptr : &*it;
  }
  static Node* hFind(Node* h, const Str& strId) {
    const auto itChildren = h->find("children");
    if (itChildren == h->end()) return nullptr;
    const auto it = itChildren->find(strId);
    if (it != itChildren->end()) return &*it;
    for (Node& child : *itChildren)
      if (Node* p = hFind(&child, strId)) return p;
    return nullptr;
  }
  static Node* hOwner(Node* h, const Str& strId) {
    const auto itChildren = h->find("children");
    if (itChildren == h->end()) return nullptr;
    if (itChildren->find(strId) != itChildren->end()) return h;
    for (Node& child : *itChildren)
      if (Node* p = hOwner(&child, strId)) return p;
    return nullptr;
  }
  static void vRemove(Node* h, const Str& strId) {
    const auto itChildren = h->find("children");
    if (itChildren != h->end()) itChildren->erase(strId);
  }
};
#endif

#ifdef OLK_BENCH_HAVE_PUGIXML
// pugixml: each node an element named by its identifier, with the texts in
// two attributes. Children are found by name, one sibling after another;
// pugixml allocates its nodes in pages and frees a document's pages at once.
struct PugiRoot {
  pugi::xml_document doc;
  pugi::xml_node nodeRoot = doc.append_child("root");

  PugiRoot() = default;
  // A deep copy of other's root element in a document of its own.
  PugiRoot(const PugiRoot& other) : nodeRoot(doc.append_copy(other.nodeRoot)) {}
  PugiRoot& operator=(const PugiRoot&) = delete;
};

struct PugiTree {
  static constexpr const char* kszName = "pugixml";
  using Root = PugiRoot;
  using Handle = pugi::xml_node;
  static constexpr bool kboBlindAppend = true;
  static constexpr bool kboHandlesMove = false;

  static std::unique_ptr<Root> rootMake() { return std::make_unique<Root>(); }
  static Handle hRoot(Root& root) { return root.nodeRoot; }
  static Handle hAppend(Handle h, const Str& strId, const Str& str1, const Str& str2) {
    Handle child = h.append_child(strId.c_str());
    child.append_attribute("text1").set_value(str1.c_str());
    child.append_attribute("text2").set_value(str2.c_str());
    return child;
  }
  static Handle hAdd(Handle h, const Str& strId, const Str& str1, const Str& str2) {
    Handle child = h.child(strId.c_str());
    if (!child) return hAppend(h, strId, str1, str2);
    child.attribute("text1").set_value(str1.c_str());
    child.attribute("text2").set_value(str2.c_str());
    return child;
  }
  static Handle hChild(Handle h, const Str& strId) {
    if (std::strcmp(h.name(), strId.c_str()) == 0) return h;
    return h.child(strId.c_str());
  }
  static Handle hFind(Handle h, const Str& strId) {
    if (Handle found = hChild(h, strId)) return found;
    for (Handle child = h.first_child(); child; child = child.next_sibling())
      if (Handle found = hFind(child, strId)) return found;
    return {};
  }
  static Handle hOwner(Handle h, const Str& strId) {
    if (hChild(h, strId)) return h;
    for (Handle child = h.first_child(); child; child = child.next_sibling())
      if (Handle found = hOwner(child, strId)) return found;
    return {};
  }
  static void vRemove(Handle h, const Str& strId) { h.remove_child(strId.c_str()); }
};
#endif

#ifdef OLK_BENCH_HAVE_RAPIDJSON
// RapidJSON with its pool allocator: each node an object {"text1", "text2",
// "children"}, the children an object keyed by identifier, found by a scan
// of its members. Adding a member may move the object's other members, so
// handles to siblings go stale; the pool frees a document's memory at once.
struct RapidRoot {
  rapidjson::Document doc;
  RapidRoot() { doc.SetObject(); }
};

struct RapidHandle {
  rapidjson::Value* pValue = nullptr;
  rapidjson::Document::AllocatorType* pAllocator = nullptr;

  explicit operator bool() const { return pValue != nullptr; }
  bool operator==(const RapidHandle& other) const { return pValue == other.pValue; }
  bool operator!=(const RapidHandle& other) const { return pValue != other.pValue; }
};

struct RapidTree {
  static constexpr const char* kszName = "rapidjson";
  using Root = RapidRoot;
  using Handle = RapidHandle;
  using Value = rapidjson::Value;
  static constexpr bool kboBlindAppend = true;
  static constexpr bool kboHandlesMove = true;

  static std::unique_ptr<Root> rootMake() { return std::make_unique<Root>(); }
  static Handle hRoot(Root& root) { return {&root.doc, &root.doc.GetAllocator()}; }

  static Value keyOf(const Str& str) {
    return Value(rapidjson::StringRef(str.data(), static_cast<rapidjson::SizeType>(str.size())));
  }
  static Value* pChildren(Handle h) {
    const auto it = h.pValue->FindMember("children");
    return it == h.pValue->MemberEnd() ? nullptr : &it->value;
  }
  static Handle hAppend(Handle h, const Str& strId, const Str& str1, const Str& str2) {
    auto& alloc = *h.pAllocator;
    Value* pChildrenOf = pChildren(h);
    if (pChildrenOf == nullptr) {
      h.pValue->AddMember("children", Value(rapidjson::kObjectType), alloc);
      pChildrenOf = &(h.pValue->MemberEnd() - 1)->value;
    }
    Value node(rapidjson::kObjectType);
    node.AddMember("text1", Value(str1.data(), static_cast<rapidjson::SizeType>(str1.size()), alloc), alloc);
    node.AddMember("text2", Value(str2.data(), static_cast<rapidjson::SizeType>(str2.size()), alloc), alloc);
    pChildrenOf->AddMember(Value(strId.data(), static_cast<rapidjson::SizeType>(strId.size()), alloc), node,
                           alloc);
    return {&(pChildrenOf->MemberEnd() - 1)->value, h.pAllocator};
  }
  static Handle hAdd(Handle h, const Str& strId, const Str& str1, const Str& str2) {
    const Handle child = hChild(h, strId);
    if (!child) return hAppend(h, strId, str1, str2);
    auto& alloc = *h.pAllocator;
    (*child.pValue)["text1"].SetString(str1.data(), static_cast<rapidjson::SizeType>(str1.size()), alloc);
    (*child.pValue)["text2"].SetString(str2.data(), static_cast<rapidjson::SizeType>(str2.size()), alloc);
    return child;
  }
  static Handle hChild(Handle h, const Str& strId) {
    Value* pChildrenOf = pChildren(h);
    if (pChildrenOf == nullptr) return {};
    const auto it = pChildrenOf->FindMember(keyOf(strId));
    return it == pChildrenOf->MemberEnd() ? Handle{} : Handle{&it->value, h.pAllocator};
  }
  static Handle hFind(Handle h, const Str& strId) {
    Value* pChildrenOf = pChildren(h);
    if (pChildrenOf == nullptr) return {};
    const Value key = keyOf(strId);
    const auto it = pChildrenOf->FindMember(key);
    if (it != pChildrenOf->MemberEnd()) return {&it->value, h.pAllocator};
    for (auto& member : pChildrenOf->GetObject())
      if (Handle found = hFind({&member.value, h.pAllocator}, strId)) return found;
    return {};
  }
  static Handle hOwner(Handle h, const Str& strId) {
    Value* pChildrenOf = pChildren(h);
    if (pChildrenOf == nullptr) return {};
    if (pChildrenOf->FindMember(keyOf(strId)) != pChildrenOf->MemberEnd()) return h;
    for (auto& member : pChildrenOf->GetObject())
      if (Handle found = hOwner({&member.value, h.pAllocator}, strId)) return found;
    return {};
  }
  static void vRemove(Handle h, const Str& strId) {
    Value* pChildrenOf = pChildren(h);
    if (pChildrenOf == nullptr) return;
    const auto it = pChildrenOf->FindMember(keyOf(strId));
    if (it != pChildrenOf->MemberEnd()) pChildrenOf->EraseMember(it);
  }
};
#endif

// Calls fn with a value of each tree type built in, in a fixed order.
template <class Fn>
void vForEachTree(Fn fn) {
  fn(ModuleTree{});
  fn(ReferenceTree{});
#ifdef OLK_BENCH_HAVE_PTREE
  fn(PtreeTree{});
#endif
#ifdef OLK_BENCH_HAVE_JSON
  fn(JsonTree{});
#endif
#ifdef OLK_BENCH_HAVE_PUGIXML
  fn(PugiTree{});
#endif
#ifdef OLK_BENCH_HAVE_RAPIDJSON
  fn(RapidTree{});
#endif
}

}  // namespace olk::bench

#endif
