// nodeAdd with every kind of argument a host can pass, against every state
// of the child it files or updates, each call made again with its first,
// second, ... allocation failing until it succeeds: after each failure the
// whole tree and the host's copies are as they were, after the success the
// tree has exactly the one change, and the call allocated exactly what the
// update's rule says it should.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AllocationCounter.hpp"
#include "TreeTesting.hpp"

namespace olk::test {
namespace {

const std::string kstrChildKey = "child-key-of-24-bytes!!!";

// The tree a call works on: the node called (parent) with the child (absent
// for a new one), a grandchild below it, a sibling; and the host's copy of
// the child's Item, which under copy-on-write shares the child's buffers.
struct Fixture {
  Node parent{"parent-identifier-long-enough", "parent-text-one-long-enough", "p2"};
  Node* pChild = nullptr;
  Node* pSibling = nullptr;
  Node* pGrandchild = nullptr;
  std::optional<Item> optHost;
};

// How the child is left before the call.
struct ChildState {
  const char* szName;
  bool boExists;
  std::function<void(Node& child)> fnShape;
};

const std::vector<ChildState>& vecChildStates() {
  static const std::vector<ChildState> kvec = {
      {"new child", false, nullptr},
      {"short texts", true,
       [](Node& c) {
         c.strText1 = "ab";
         c.strText2 = "xyz";
       }},
      {"long texts", true,
       [](Node& c) {
         c.strText1 = strLong('1', 40);
         c.strText2 = strLong('2', 60);
       }},
      {"long first text, short second", true,
       [](Node& c) {
         c.strText1 = strLong('3', 100);
         c.strText2 = "s";
       }},
      {"empty texts holding buffers", true,
       [](Node& c) {
         c.strText1 = strLong('4', 40);
         c.strText2 = strLong('5', 60);
         c.strText1 = "";
         c.strText2.clear();
       }},
      {"strId renamed behind its key", true,
       [](Node& c) {
         c.strId = "renamed";
         c.strText1 = strLong('6', 40);
         c.strText2 = "r2";
       }},
      {"strId renamed behind its key to a long identifier", true,
       [](Node& c) {
         // With the key as identifier, the first text from the second and
         // the second from strId, all long: only strText1, strText2, strId
         // writes them without a copy.
         c.strId = strLong('I', 30);
         c.strText1 = strLong('a', 80);
         c.strText2 = strLong('b', 60);
       }},
      {"strId renamed to the key's length", true,
       [](Node& c) {
         c.strId = std::string(kstrChildKey.size(), 'R');
         c.strText1 = "t1";
         c.strText2 = strLong('7', 30);
       }},
      {"second text sharing the first's buffer", true,
       [](Node& c) {
         c.strText1 = strLong('8', 40);
         c.strText2 = c.strText1;
       }},
      {"identifier held in the first text", true,
       [](Node& c) {
         c.strText1 = strOwnCopy(kstrChildKey);  // not shared with the constant
         c.strText2 = "t2";
       }},
  };
  return kvec;
}

std::unique_ptr<Fixture> pFixtureBuild(const ChildState& state, bool boHostCopy) {
  auto pFixture = std::make_unique<Fixture>();
  Node& parent = pFixture->parent;
  pFixture->pSibling = &parent.nodeAdd("sibling-key-longer-than-a-buffer", strLong('s', 30), "s2");
  pFixture->pSibling->nodeAdd("nephew", "", "");
  if (state.boExists) {
    Node& child = parent.nodeAdd(kstrChildKey, "", "");
    pFixture->pGrandchild = &child.nodeAdd("grandchild", "g1", strLong('g', 35));
    state.fnShape(child);
    pFixture->pChild = &child;
    if (boHostCopy) pFixture->optHost = static_cast<const Item&>(child);
  }
  return pFixture;
}

// Where an argument comes from: a literal outside the tree, or a slice of
// one of the strings of the tree or of the host's copy.
struct Source {
  std::string strName;
  std::function<std::optional<std::string_view>(Fixture&)> fnView;
  bool boAliasing;  // reads the child or the host's copy: the strings an update may write
};

std::string_view svSlice(std::string_view sv, int iSlice) {
  switch (iSlice) {
    case 0:
      return sv;
    case 1:
      return sv.substr(0, sv.size() / 2);
    case 2:
      return sv.substr(sv.size() / 2);
    default:
      return sv.size() < 2 ? sv.substr(0, 0) : sv.substr(1, sv.size() - 2);
  }
}

// One of the three strings of an Item, or null where it is absent.
const std::string* pstrField(const Item* pItem, int iField) {
  if (pItem == nullptr) return nullptr;
  return iField == 0 ? &pItem->strId : iField == 1 ? &pItem->strText1 : &pItem->strText2;
}

// The key the node is filed under in owner's children, or null.
const std::string* pstrKey(const Node& owner, const Node* pNode) {
  for (const auto& entry : owner.mapChildren)
    if (&entry.second == pNode) return &entry.first;
  return nullptr;
}

const std::vector<Source>& vecSources() {
  static const std::vector<Source> kvec = [] {
    std::vector<Source> vec;
    static const std::string kastrLiteral[] = {"", "abc", std::string(20, 'L'), std::string(50, 'M')};
    for (const std::string& str : kastrLiteral)
      vec.push_back({"literal of " + std::to_string(str.size()),
                     [&str](Fixture&) -> std::optional<std::string_view> { return std::string_view(str); },
                     false});
    struct Pick {
      std::string strName;
      std::function<const std::string*(Fixture&)> fn;
      bool boAliasing;
    };
    std::vector<Pick> vecPick;
    const char* const kaszField[] = {"strId", "strText1", "strText2"};
    for (int i = 0; i < 3; ++i) {
      const std::string strField = kaszField[i];
      vecPick.push_back({"parent " + strField, [i](Fixture& f) { return pstrField(&f.parent, i); }, false});
      vecPick.push_back({"child " + strField, [i](Fixture& f) { return pstrField(f.pChild, i); }, true});
      vecPick.push_back({"sibling " + strField, [i](Fixture& f) { return pstrField(f.pSibling, i); }, false});
      vecPick.push_back(
          {"grandchild " + strField, [i](Fixture& f) { return pstrField(f.pGrandchild, i); }, false});
      vecPick.push_back({"host copy " + strField,
                         [i](Fixture& f) { return pstrField(f.optHost ? &*f.optHost : nullptr, i); }, true});
    }
    vecPick.push_back({"child key", [](Fixture& f) { return pstrKey(f.parent, f.pChild); }, true});
    vecPick.push_back({"sibling key", [](Fixture& f) { return pstrKey(f.parent, f.pSibling); }, false});
    vecPick.push_back({"grandchild key",
                       [](Fixture& f) { return f.pChild ? pstrKey(*f.pChild, f.pGrandchild) : nullptr; },
                       false});
    static const char* const kaszSlice[] = {"whole", "prefix", "suffix", "middle"};
    for (const Pick& pick : vecPick) {
      for (int iSlice = 0; iSlice < 4; ++iSlice) {
        vec.push_back({pick.strName + ", " + kaszSlice[iSlice],
                       [fn = pick.fn, iSlice](Fixture& f) -> std::optional<std::string_view> {
                         const std::string* pstr = fn(f);
                         if (pstr == nullptr) return std::nullopt;
                         return svSlice(*pstr, iSlice);
                       },
                       pick.boAliasing});
      }
    }
    return vec;
  }();
  return kvec;
}

// The identifiers a call may name: the child's (as a literal, as views of
// its strId, its key and the host's copy, and of its first text where that
// holds it), or a new one.
const std::vector<Source>& vecIdSources() {
  static const std::vector<Source> kvec = {
      {"literal key",
       [](Fixture&) -> std::optional<std::string_view> { return std::string_view(kstrChildKey); }, false},
      {"literal new identifier",
       [](Fixture&) -> std::optional<std::string_view> { return std::string_view("a-new-identifier"); },
       false},
      {"child strId",
       [](Fixture& f) -> std::optional<std::string_view> {
         if (f.pChild == nullptr) return std::nullopt;
         return std::string_view(f.pChild->strId);
       },
       true},
      {"child key",
       [](Fixture& f) -> std::optional<std::string_view> {
         if (f.pChild == nullptr) return std::nullopt;
         return std::string_view(f.parent.mapChildren.find(kstrChildKey)->first);
       },
       true},
      {"host copy strId",
       [](Fixture& f) -> std::optional<std::string_view> {
         if (!f.optHost) return std::nullopt;
         return std::string_view(f.optHost->strId);
       },
       true},
      {"child strText1",
       [](Fixture& f) -> std::optional<std::string_view> {
         if (f.pChild == nullptr || f.pChild->strText1 != kstrChildKey) return std::nullopt;
         return std::string_view(f.pChild->strText1);
       },
       true},
      {"sibling strText1, prefix",
       [](Fixture& f) -> std::optional<std::string_view> { return svSlice(f.pSibling->strText1, 1); }, false},
  };
  return kvec;
}

// What the rule of the update says a call costs, worked out from the
// strings before it: a new child its entry and each string too long for
// the small-string buffer; an existing child one allocation for each value
// that does not fit its string's buffer, under copy-on-write one for each
// buffer it writes in place that another string shares, and the fewest
// allocations for copies that leave an order in which every value written
// in place is read before any string it reads is written.
std::size_t uExpectedAllocations(const Fixture& f, std::string_view svId, std::string_view svText1,
                                 std::string_view svText2) {
  const std::size_t uSmall = std::string().capacity();
  const auto itChild = f.parent.mapChildren.find(svId);
  if (itChild == f.parent.mapChildren.end()) {
    std::size_t uCount = 1;  // the entry
    for (const std::string_view sv : {svId, svId, svText1, svText2})
      if (sv.size() > uSmall) ++uCount;
    return uCount;
  }
  const Node& child = itChild->second;
  const std::string* apstr[3] = {&child.strId, &child.strText1, &child.strText2};
  const std::string_view asv[3] = {svId, svText1, svText2};
  // Every other string of the tree and the host's copy, to tell shared buffers.
  std::vector<const std::string*> vecOthers;
  for (const Item* pItem : {static_cast<const Item*>(&f.parent), static_cast<const Item*>(f.pSibling),
                            static_cast<const Item*>(f.pGrandchild), f.optHost ? &*f.optHost : nullptr}) {
    if (pItem != nullptr && pItem != &child)
      vecOthers.insert(vecOthers.end(), {&pItem->strId, &pItem->strText1, &pItem->strText2});
  }
  for (const auto& entry : f.parent.mapChildren) vecOthers.push_back(&entry.first);
  std::size_t uCount = 0;
  bool abWritten[3] = {}, abInPlace[3] = {}, abNewBuffer[3] = {};
  for (int i = 0; i < 3; ++i) {
    abWritten[i] = i == 0 ? *apstr[0] != svId : !(kboCopyOnWrite && asv[i].empty() && apstr[i]->empty());
    abInPlace[i] =
        abWritten[i] && asv[i].size() <= apstr[i]->capacity() && !(kboCopyOnWrite && asv[i].empty());
    if (abWritten[i] && !abInPlace[i] && !asv[i].empty()) ++uCount;  // a fresh string
    if (kboCopyOnWrite && abInPlace[i] && apstr[i]->capacity() > 0) {
      bool boShared = false;
      for (const std::string* pstr : vecOthers) boShared |= pstr->data() == apstr[i]->data();
      // Another of the three, unless it has taken a buffer of its own already.
      for (int j = 0; j < 3; ++j)
        boShared |= j != i && !abNewBuffer[j] && apstr[j]->data() == apstr[i]->data();
      if (boShared) {
        ++uCount;  // its own copy of the buffer, which no argument reads then
        abNewBuffer[i] = true;
      }
    }
  }
  auto boReads = [&](int i, int j) {
    if (abNewBuffer[j] || asv[i].empty()) return false;
    const char* pBegin = apstr[j]->data();
    const char* pEnd = pBegin + apstr[j]->capacity() + 1;
    const std::less<> lt;
    return lt(asv[i].data(), pEnd) && lt(pBegin, asv[i].data() + asv[i].size());
  };
  // The cheapest set of in-place values to copy first for which some order works.
  static const int kaaiOrder[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  std::size_t uBest = 4;
  for (int iSet = 0; iSet < 8; ++iSet) {
    std::size_t uCopies = 0;
    for (int i = 0; i < 3; ++i)
      if ((iSet >> i & 1) != 0) uCopies += asv[i].size() > uSmall ? 1 : 0;
    for (const auto& aiOrder : kaaiOrder) {
      bool boWorks = true;
      for (int k = 0; k < 3; ++k) {  // writing aiOrder[k]: everything that reads it is written already
        const int j = aiOrder[k];
        if (!abWritten[j]) continue;
        for (int l = k + 1; l < 3; ++l) {
          const int i = aiOrder[l];
          if (abInPlace[i] && (iSet >> i & 1) == 0 && boReads(i, j)) boWorks = false;
        }
      }
      if (boWorks && uCopies < uBest) uBest = uCopies;
    }
  }
  return uCount + uBest;
}

// The tree as the call must leave it: before, with the child filed under
// svId holding the three values, new at pNew if there was none.
std::vector<NodeState> vecExpected(std::vector<NodeState> vec, const std::string& strId,
                                   const std::string& strText1, const std::string& strText2,
                                   const Node* pNew) {
  for (NodeState& state : vec) {
    if (state.uDepth == 1 && state.strKey == strId) {
      state.strId = strId;
      state.strText1 = strText1;
      state.strText2 = strText2;
      return vec;
    }
  }
  auto it = vec.begin() + 1;
  while (it != vec.end() && !(it->uDepth == 1 && strId < it->strKey)) ++it;
  vec.insert(it, NodeState{1, strId, strId, strText1, strText2, pNew});
  return vec;
}

struct Tally {
  std::size_t uCalls = 0;
  std::size_t uFailures = 0;
  std::size_t uCombinations = 0;
};

std::vector<std::string> vecHostState(const Fixture& f) {
  if (!f.optHost) return {};
  return {strOwnCopy(f.optHost->strId), strOwnCopy(f.optHost->strText1), strOwnCopy(f.optHost->strText2)};
}

// One combination: a fresh fixture, the call with each allocation failing
// in turn, then the call that succeeds. fnArgs gives the three views.
void vCombinationRun(const ChildState& state, bool boHostCopy, const std::string& strWhat,
                     const std::function<bool(Fixture&, std::string_view (&)[3])>& fnArgs,
                     const std::function<Node&(Fixture&, const std::string_view (&)[3])>& fnCall,
                     Tally& tally) {
  for (std::size_t uNth = 1;; ++uNth) {
    auto pFixture = pFixtureBuild(state, boHostCopy);
    Fixture& f = *pFixture;
    std::string_view asv[3];
    if (!fnArgs(f, asv)) return;  // a source this state does not have
    if (uNth == 1) ++tally.uCombinations;
    const std::string astrValue[3] = {std::string(asv[0]), std::string(asv[1]), std::string(asv[2])};
    const std::vector<NodeState> vecBefore = vecTreeState(f.parent);
    const std::vector<std::string> vecHost = vecHostState(f);
    const std::size_t uExpected = uExpectedAllocations(f, asv[0], asv[1], asv[2]);
    Node* pResult = nullptr;
    bool boThrew = false;
    std::size_t uAllocations = 0;
    {
      AllocationScope scope;
      AllocationFailure failure(uNth);
      try {
        pResult = &fnCall(f, asv);
      } catch (const std::bad_alloc&) {
        boThrew = true;
      }
      uAllocations = scope.uCount();
      ++tally.uCalls;
      ASSERT_EQ(boThrew, failure.boFailed()) << strWhat << ", allocation " << uNth;
    }
    ASSERT_EQ(vecHostState(f), vecHost) << strWhat << ": the host's copy changed";
    if (boThrew) {
      ++tally.uFailures;
      ASSERT_EQ(vecTreeState(f.parent), vecBefore) << strWhat << ", after failing allocation " << uNth;
      continue;
    }
    ASSERT_EQ(vecTreeState(f.parent),
              vecExpected(vecBefore, astrValue[0], astrValue[1], astrValue[2], pResult))
        << strWhat;
    ASSERT_EQ(uAllocations, uExpected) << strWhat << ": allocations";
    return;
  }
}

void vTallyPrint(const char* szWhat, const Tally& tally, std::chrono::steady_clock::time_point tStart) {
  const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
  std::printf("%s: %zu combinations, %zu calls, %zu of them with an allocation failing, %.2f s\n", szWhat,
              tally.uCombinations, tally.uCalls, tally.uFailures, dSeconds);
}

TEST(UpdateAliasing, ViewsFromEverywhereAgainstEveryChildStateWithEachAllocationFailing) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  const auto tStart = std::chrono::steady_clock::now();
  // Literals and the strings an update may write go in every pair; the
  // other strings of the tree, which no update writes, once in each place.
  std::vector<const Source*> vecPaired, vecOnce;
  for (const Source& source : vecSources())
    (source.boAliasing || source.strName.rfind("literal", 0) == 0 ? vecPaired : vecOnce).push_back(&source);
  std::vector<std::pair<const Source*, const Source*>> vecPairs;
  for (const Source* p1 : vecPaired)
    for (const Source* p2 : vecPaired) vecPairs.emplace_back(p1, p2);
  for (std::size_t u = 0; u < vecOnce.size(); ++u) {
    vecPairs.emplace_back(vecOnce[u], vecPaired[u % vecPaired.size()]);
    vecPairs.emplace_back(vecPaired[(u + 7) % vecPaired.size()], vecOnce[u]);
  }
  Tally tally;
  for (const ChildState& state : vecChildStates()) {
    for (const bool boHostCopy : {false, true}) {
      if (boHostCopy && !state.boExists) continue;
      for (const Source& sourceId : vecIdSources()) {
        for (const auto& pairSources : vecPairs) {
          const Source* pSource1 = pairSources.first;
          const Source* pSource2 = pairSources.second;
          const std::string strWhat = std::string(state.szName) + (boHostCopy ? ", host copy held" : "") +
                                      "; id: " + sourceId.strName + "; text1: " + pSource1->strName +
                                      "; text2: " + pSource2->strName;
          vCombinationRun(
              state, boHostCopy, strWhat,
              [&](Fixture& f, std::string_view(&asv)[3]) {
                const auto optId = sourceId.fnView(f), opt1 = pSource1->fnView(f), opt2 = pSource2->fnView(f);
                if (!optId || !opt1 || !opt2) return false;
                asv[0] = *optId;
                asv[1] = *opt1;
                asv[2] = *opt2;
                return true;
              },
              [](Fixture& f, const std::string_view(&asv)[3]) -> Node& {
                return f.parent.nodeAdd(asv[0], asv[1], asv[2]);
              },
              tally);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
  vTallyPrint("views", tally, tStart);
}

TEST(UpdateAliasing, ItemsOfTheTreeAgainstEveryChildStateWithEachAllocationFailing) {
  OLK_NEEDS_MODULE_ALLOCATIONS();
  const auto tStart = std::chrono::steady_clock::now();
  struct ItemSource {
    const char* szName;
    std::function<const Item*(Fixture&)> fn;
  };
  const ItemSource aSource[] = {
      {"the parent, filed below itself", [](Fixture& f) -> const Item* { return &f.parent; }},
      {"the child itself", [](Fixture& f) -> const Item* { return f.pChild; }},
      {"the sibling", [](Fixture& f) -> const Item* { return f.pSibling; }},
      {"the grandchild", [](Fixture& f) -> const Item* { return f.pGrandchild; }},
      {"the host's copy", [](Fixture& f) -> const Item* { return f.optHost ? &*f.optHost : nullptr; }},
  };
  Tally tally;
  for (const ChildState& state : vecChildStates()) {
    for (const bool boHostCopy : {false, true}) {
      if (boHostCopy && !state.boExists) continue;
      for (const ItemSource& source : aSource) {
        const std::string strWhat =
            std::string(state.szName) + (boHostCopy ? ", host copy held" : "") + "; Item: " + source.szName;
        vCombinationRun(
            state, boHostCopy, strWhat,
            [&](Fixture& f, std::string_view(&asv)[3]) {
              const Item* pItem = source.fn(f);
              if (pItem == nullptr) return false;
              asv[0] = pItem->strId;
              asv[1] = pItem->strText1;
              asv[2] = pItem->strText2;
              return true;
            },
            [&](Fixture& f, const std::string_view(&)[3]) -> Node& {
              return f.parent.nodeAdd(*source.fn(f));
            },
            tally);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
  vTallyPrint("Item", tally, tStart);
}

}  // namespace
}  // namespace olk::test
