// Differential fuzz target. The input is decoded into a sequence of
// operations on a few trees; each operation runs on the module and on a
// deliberately simple model, and every result, every node's children in
// order, and the address of every node are compared after each step.
#include <olk/definition/Node.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using olk::definition::Item;
using olk::definition::Node;
using namespace std::string_literals;

// Session holds matching lists of module trees and Model trees, and the bytes that Reader hands
// out settle the choices: which operation, which node, which string. A step applies its operation
// to both sides, copying string arguments first because they may view text the module is about to
// change, and vCompare then walks both trees together. Model::pNode ties the sides: it is set when
// a node first appears, and later steps expect the module to keep that address. A failed check
// prints its condition and aborts, which ends the run as a crash.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (false)

// The model: children in a vector kept sorted by std::string comparison,
// searched by plain recursion. pNode is the module's node it stands for.
struct Model {
  std::string strId, strText1, strText2;
  std::vector<std::pair<std::string, std::unique_ptr<Model>>> vecChildren;
  Node* pNode = nullptr;

  // Matches the key a child is filed under, not the child's strId; the two differ once a node is
  // renamed or moved from.
  Model* pChild(const std::string& strKey) {
    for (auto& child : vecChildren)
      if (child.first == strKey) return child.second.get();
    return nullptr;
  }
  Model* pByIdGet(const std::string& strKey) { return strId == strKey ? this : pChild(strKey); }
  // Direct children are tried before any descent, so if the start holds "a" and "b", and "a" holds
  // another "b", a search for "b" gives the start's own child.
  Model* pFindRecursive(const std::string& strKey) {
    if (Model* pFound = pByIdGet(strKey)) return pFound;
    for (auto& child : vecChildren)
      if (Model* pFound = child.second->pFindRecursive(strKey)) return pFound;
    return nullptr;
  }
  // Follows the search order of pFindRecursive but returns the node where the match was made; a
  // node whose own strId matches is its own owner.
  Model* pOwnerFind(const std::string& strKey) {
    if (pByIdGet(strKey)) return this;
    for (auto& child : vecChildren)
      if (Model* pFound = child.second->pOwnerFind(strKey)) return pFound;
    return nullptr;
  }
  // Adds or updates; pNodeResult is what the module returned for the same call.
  Model& add(const std::string& strKey, const std::string& strT1, const std::string& strT2,
             Node* pNodeResult) {
    Model* pModel = pChild(strKey);
    if (pModel == nullptr) {
      // Stops at the first key not less than the new one, which keeps the vector in the map's
      // order. Inserting shifts the pairs, but the Models are on the heap, so references to them
      // stay valid.
      auto it = vecChildren.begin();
      while (it != vecChildren.end() && it->first < strKey) ++it;
      pModel = vecChildren.emplace(it, strKey, std::make_unique<Model>())->second.get();
      // Set for a new child alone: an update keeps the old address, so the caller's check fails if
      // the module replaced the node.
      pModel->pNode = pNodeResult;
    }
    pModel->strId = strKey;
    pModel->strText1 = strT1;
    pModel->strText2 = strT2;
    return *pModel;
  }
  void remove(const std::string& strKey) {
    for (auto it = vecChildren.begin(); it != vecChildren.end(); ++it)
      if (it->first == strKey) {
        vecChildren.erase(it);
        return;
      }
  }
};

// Keys chosen for ordering and length: embedded zeros, prefixes such as "a" and "ab", and bytes on
// both sides of 0x80, which std::string compares as unsigned.
const std::vector<std::string> kvecId = {
    "", "\0"s, "\x7f", "\x80", "\xff", "a", "ab", "b", "B", "a\0"s, std::string(20, 'k')};
const std::vector<std::string> kvecText = {"", "t", "text", std::string(40, 'L'), std::string(100, 'M')};
constexpr std::size_t kMaxRoots = 4;
// Tested before each add. Moving a subtree out is not tested against it and adds one node, since
// the emptied node stays in place.
constexpr std::size_t kMaxNodes = 400;

class Reader {
 public:
  Reader(const std::uint8_t* pData, std::size_t uSize) : p(pData), pEnd(pData + uSize) {}
  bool boMore() const { return p != pEnd; }
  // Takes one byte a choice, so results stay below 256; byte 14 with range 11 gives 3. At the end
  // of the input it gives 0, so a step begun on the last byte still completes.
  std::size_t uNext(std::size_t uRange) { return p == pEnd ? 0 : static_cast<std::size_t>(*p++) % uRange; }

 private:
  const std::uint8_t* p;
  const std::uint8_t* pEnd;
};

// Nodes in depth-first order, each with its model and, but for the root, the
// model of its parent.
struct Place {
  Model* pModel;
  Model* pParent;
};
void vPlacesCollect(Model& model, Model* pParent, std::vector<Place>& vecPlace) {
  vecPlace.push_back({&model, pParent});
  for (auto& child : model.vecChildren) vPlacesCollect(*child.second, &model, vecPlace);
}

void vCompare(const Node& node, const Model& model) {
  FUZZ_CHECK(&node == model.pNode);
  FUZZ_CHECK(node.strId == model.strId);
  FUZZ_CHECK(node.strText1 == model.strText1);
  FUZZ_CHECK(node.strText2 == model.strText2);
  FUZZ_CHECK(node.boHasChildren() == !model.vecChildren.empty());
  // Must precede the loop: with equal sizes, the iterator cannot run past the end of the map.
  FUZZ_CHECK(node.mapChildren.size() == model.vecChildren.size());
  auto it = node.mapChildren.begin();
  for (const auto& child : model.vecChildren) {
    FUZZ_CHECK(it->first == child.first);
    vCompare(it->second, *child.second);
    ++it;
  }
}

class Session {
 public:
  // One root exists from the start and case 8 spares it, so there is a tree to pick from at every
  // step.
  Session() { vRootAdd(std::make_unique<Node>("root", "", "")); }

  void vRun(Reader& reader) {
    // Each step reads at least the byte that selects its operation, so the loop ends.
    while (reader.boMore()) {
      vStep(reader);
      for (std::size_t u = 0; u < vecRoot.size(); ++u) vCompare(*vecRoot[u], *vecModel[u]);
    }
  }

 private:
  // Index u in both vectors is the same tree, so roots are added and erased in pairs.
  std::vector<std::unique_ptr<Node>> vecRoot;
  std::vector<std::unique_ptr<Model>> vecModel;

  // Copies the strings but no children, so the root passed in must have none.
  void vRootAdd(std::unique_ptr<Node> pRoot) {
    auto pModel = std::make_unique<Model>();
    pModel->strId = pRoot->strId;
    pModel->strText1 = pRoot->strText1;
    pModel->strText2 = pRoot->strText2;
    pModel->pNode = pRoot.get();
    vecRoot.push_back(std::move(pRoot));
    vecModel.push_back(std::move(pModel));
  }

  std::size_t uNodeCount() {
    std::vector<Place> vecPlace;
    for (auto& pModel : vecModel) vPlacesCollect(*pModel, nullptr, vecPlace);
    return vecPlace.size();
  }

  Place place(Reader& reader, Model& modelTop) {
    std::vector<Place> vecPlace;
    vPlacesCollect(modelTop, nullptr, vecPlace);
    // The list holds at least modelTop itself, so the range is not zero. pParent is null for
    // modelTop even when it lies inside a larger tree.
    return vecPlace[reader.uNext(vecPlace.size())];
  }
  Place place(Reader& reader) { return place(reader, *vecModel[reader.uNext(vecModel.size())]); }

  // A view of some string: from the tables, or one of a node's own strings,
  // whole or in part, to pass views that alias the tree.
  std::string_view svPick(Reader& reader, bool boId) {
    const std::size_t uKind = reader.uNext(4);
    if (uKind == 0) {
      Node& node = *place(reader).pModel->pNode;
      const std::string* apstr[3] = {&node.strId, &node.strText1, &node.strText2};
      std::string_view sv = *apstr[reader.uNext(3)];
      const std::size_t uFrom = reader.uNext(sv.size() + 1);
      // substr cuts an excessive length to what is left, so adding sv.size() means "to the end".
      // With 5 characters from position 2, a length of 1 gives 1 character, and 1 + 5 gives the
      // remaining 3.
      return sv.substr(uFrom, reader.uNext(sv.size() - uFrom + 1) + (reader.uNext(2) ? sv.size() : 0));
    }
    return boId ? kvecId[reader.uNext(kvecId.size())] : kvecText[reader.uNext(kvecText.size())];
  }

  void vStep(Reader& reader) {
    switch (reader.uNext(11)) {
      case 0:  // nodeAdd with three views
      case 1: {
        if (uNodeCount() >= kMaxNodes) return;
        Model& parent = *place(reader).pModel;
        const std::string_view svId = svPick(reader, true);
        const std::string_view svT1 = svPick(reader, false);
        const std::string_view svT2 = svPick(reader, false);
        // Copied before the call: a view may point into the very child that nodeAdd updates, and
        // the model needs the text as it was passed.
        const std::string strId(svId), strT1(svT1), strT2(svT2);
        Node& result = parent.pNode->nodeAdd(svId, svT1, svT2);
        FUZZ_CHECK(&parent.add(strId, strT1, strT2, &result) == parent.pChild(strId));
        FUZZ_CHECK(parent.pChild(strId)->pNode == &result);
        return;
      }
      case 2: {  // nodeAdd with an Item: made up, or a node of some tree
        if (uNodeCount() >= kMaxNodes) return;
        Model& parent = *place(reader).pModel;
        Item itemMade;
        const Item* pItem = &itemMade;
        if (reader.uNext(2)) {
          pItem = place(reader).pModel->pNode;
        } else {
          // A braced list is evaluated left to right, so the bytes go to id, text1 and text2 in a
          // fixed order.
          itemMade = {std::string(svPick(reader, true)), std::string(svPick(reader, false)),
                      std::string(svPick(reader, false))};
        }
        // Keeps just the three strings, even when the item is a node with children: the model
        // expects nodeAdd to file no children from it.
        const Item itemCopy = *pItem;
        Node& result = parent.pNode->nodeAdd(*pItem);
        parent.add(itemCopy.strId, itemCopy.strText1, itemCopy.strText2, &result);
        FUZZ_CHECK(parent.pChild(itemCopy.strId)->pNode == &result);
        return;
      }
      case 3: {  // vNodeRemove
        Model& parent = *place(reader).pModel;
        const std::string_view svId = svPick(reader, true);
        // The view may lie in the node being removed, so it is not read after the call.
        const std::string strId(svId);
        parent.pNode->vNodeRemove(svId);
        parent.remove(strId);
        return;
      }
      case 4:  // the three lookups and boHasChildren
      case 5:
      case 6: {
        Model& start = *place(reader).pModel;
        const std::string strId(svPick(reader, true));
        const Model* pByIdGet = start.pByIdGet(strId);
        const Model* pFound = start.pFindRecursive(strId);
        const Model* pOwner = start.pOwnerFind(strId);
        FUZZ_CHECK(start.pNode->pNodeByIdGet(strId) == (pByIdGet ? pByIdGet->pNode : nullptr));
        FUZZ_CHECK(start.pNode->pNodeFindRecursive(strId) == (pFound ? pFound->pNode : nullptr));
        FUZZ_CHECK(start.pNode->pNodeOwnerFind(strId) == (pOwner ? pOwner->pNode : nullptr));
        FUZZ_CHECK(start.pNode->boHasChildren() == !start.vecChildren.empty());
        return;
      }
      case 7: {  // move a filed subtree out into a root of its own
        const Place placeFrom = place(reader);
        if (placeFrom.pParent == nullptr || vecRoot.size() >= kMaxRoots) return;
        Model& model = *placeFrom.pModel;
        auto pTaken = std::make_unique<Model>();
        // The model expects a moved-from node to stay filed under its key at its old address, with
        // empty strings and no children.
        pTaken->strId = std::exchange(model.strId, {});
        pTaken->strText1 = std::exchange(model.strText1, {});
        pTaken->strText2 = std::exchange(model.strText2, {});
        // The children keep their pNode, so the next comparison requires that the move carried
        // them over without changing their addresses.
        pTaken->vecChildren = std::exchange(model.vecChildren, {});
        vecRoot.push_back(std::make_unique<Node>(std::move(*model.pNode)));
        pTaken->pNode = vecRoot.back().get();
        vecModel.push_back(std::move(pTaken));
        return;
      }
      case 8: {  // destroy a root other than the first
        if (vecRoot.size() < 2) return;
        // Skips index 0; with three roots this gives 1 or 2.
        const std::size_t u = 1 + reader.uNext(vecRoot.size() - 1);
        vecRoot.erase(vecRoot.begin() + static_cast<std::ptrdiff_t>(u));
        vecModel.erase(vecModel.begin() + static_cast<std::ptrdiff_t>(u));
        return;
      }
      case 9: {  // move-assign a node from one of its own subtree's nodes
        Model& target = *place(reader).pModel;
        // The source may be the target itself; taking its contents out and putting them back makes
        // the model expect a self-move to change nothing.
        Model& source = *place(reader, target).pModel;
        Model modelTaken;
        modelTaken.strId = std::exchange(source.strId, {});
        modelTaken.strText1 = std::exchange(source.strText1, {});
        modelTaken.strText2 = std::exchange(source.strText2, {});
        modelTaken.vecChildren = std::exchange(source.vecChildren, {});
        *target.pNode = std::move(*source.pNode);
        target.strId = std::move(modelTaken.strId);
        target.strText1 = std::move(modelTaken.strText1);
        target.strText2 = std::move(modelTaken.strText2);
        // Destroys the target's former children, the source possibly among them, which is why its
        // contents went into modelTaken first. The target keeps its pNode and its key in the
        // parent.
        target.vecChildren = std::move(modelTaken.vecChildren);
        return;
      }
      default: {  // rename a node behind its key, through the public field
        Model& model = *place(reader).pModel;
        // The key in the parent stays. A child filed as "a" and renamed "b" is still found from
        // the parent by "a", and by "b" through its own strId on descent.
        model.strId = kvecId[reader.uNext(kvecId.size())];
        model.pNode->strId = model.strId;
        return;
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize) {
  Reader reader(pData, uSize);
  // Built anew for each input, so no tree carries over and a failing input reproduces alone.
  Session session;
  session.vRun(reader);
  return 0;
}
