// Two trees timed side by side in one process, so that both see the same
// state of the machine: on a shared virtual machine the time of a node
// moves several-fold within seconds (the tree in the cache, or every node a
// miss to memory while other work fills the cache), and a ratio taken
// between two processes may compare one state with the other.
//
//   olk_definition_paired [--list] [--filter REGEX] [--seconds S]
//       [--epochs E] [--min-quartets N] [--max-quartets N] [--slice-ms M]
//       [--sides A,B] [--modules A.so B.so] [--control]
//
// Each comparison, named <operation>/<shape> (the operation may hold a
// slash: PeerWalk/pugixml/complete-10000), is two sides doing the same
// work: by default the module (side a) and the plain reference tree of
// Trees.hpp (side b). --control puts side b on both sides, each with a
// state of its own: the protocol's control, the same code against itself,
// for every comparison. The comparison runs in E epochs of S/E seconds
// (by default 8 of half a second). An epoch builds both sides' trees one
// after the other, the first built turning from epoch to epoch, then runs
// quartets of timed slices, a b b a and b a a b in turn, until its time is
// up and it has done its share of N quartets (16 by default, 2 an epoch):
// each quartet is balanced for the order and for a drift of the machine
// within it. A slice is one run of the work, or, where a run takes less
// than M milliseconds, as many as take that long, the same count for both.
// Work that uses its tree up (building, removing, destroying it) prepares
// each run untimed: in each pair of slices both trees are made first, the
// one that runs first also made first.
//
// With --modules, the sides are two builds of the module, a and b, loaded
// from the two shared libraries with dlopen and called through pointers:
// one build against another in one process. (The host's inline code, the
// destructor above all, is the same on both sides.)
//
// Prints JSON: per comparison and epoch the nanoseconds per node of the
// slices of every quartet, as [a, b, b, a]: the pair in which a ran first,
// then the pair in which b did. bench/report.py turns them into ratios.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <dlfcn.h>

#include <olk/definition/Tools.hpp>

#include "PeerTools.hpp"
#include "Shapes.hpp"

namespace olk::bench {
namespace {

// Keeps a result alive, so that the work producing it is not optimised away.
template <class H>
inline void vKeep(const H& h) {
  asm volatile("" : : "r,m"(h) : "memory");
}

// One side of a comparison. fnRun is the timed work, a run of it handles
// dUnits nodes. fnBefore, when set, prepares each run and fnAfter clears up
// after it, both untimed: the work then runs once a slice. Without them it
// runs again and again on the same state.
struct Side {
  std::function<void()> fnBefore;
  std::function<void()> fnRun;
  std::function<void()> fnAfter;
  double dUnits = 1;
  double dBytesPerUnit = 0;  // what a run that prints writes, per node; 0 for the rest
};

// A named comparison: fnMake(i) builds the state of side i (0 or 1) and
// returns that side. To add one, give it a name and the two sides' work.
struct Comparison {
  std::string strName;  // <operation>/<shape>
  std::function<Side(int)> fnMake;
};

// Each tree's side of the benchmarks' operations, as bench/Bench.cpp does
// them. The tree is built here, for the work that leaves it as it was, or
// in fnBefore, for the work that uses it up.
template <class T>
Side sideOf(const std::string& strOp, const Shape& shape) {
  using Tree = BuiltTree<T>;
  Side side;
  const bool boAll = strOp == "SearchMiss" || strOp == "SearchDeep" || strOp == "Owner" || strOp == "Destroy";
  side.dUnits = static_cast<double>(boAll ? shape.uNodes() : shape.uNodes() - 1);
  if (strOp == "Build" || strOp == "Remove" || strOp == "Destroy") {
    auto ppTree = std::make_shared<std::unique_ptr<Tree>>();
    const bool boBuilt = strOp != "Build";
    side.fnBefore = [ppTree, &shape, boBuilt] {
      *ppTree = std::make_unique<Tree>();
      (*ppTree)->vecHandle.reserve(shape.uNodes());
      if (boBuilt) (*ppTree)->vBuild(shape);
    };
    side.fnAfter = [ppTree] { ppTree->reset(); };
    if (strOp == "Build")
      side.fnRun = [ppTree, &shape] { (*ppTree)->vBuild(shape); };
    else if (strOp == "Remove")
      side.fnRun = [ppTree, &shape] {
        Tree& tree = **ppTree;
        for (const std::size_t u : shape.vecRootChildren) T::vRemove(tree.vecHandle[0], shape.vecId[u]);
      };
    else
      side.fnRun = [ppTree] { (*ppTree)->pRoot.reset(); };
    return side;
  }

  auto pTree = std::make_shared<Tree>(shape);
  pTree->vHandlesRefresh(shape);
  if (strOp == "Update") {
    auto pboOther = std::make_shared<bool>(false);
    side.fnRun = [pTree, pboOther, &shape] {
      const bool boOther = *pboOther = !*pboOther;
      for (std::size_t u = 1; u < shape.uNodes(); ++u)
        vKeep(T::hAdd(pTree->vecHandle[shape.vecParent[u]], shape.vecId[u], boOther ? kstrText1b : kstrText1,
                      boOther ? kstrText2b : kstrText2));
    };
  } else if (strOp == "Lookup") {
    side.fnRun = [pTree, &shape] {
      for (std::size_t u = 1; u < shape.uNodes(); ++u)
        vKeep(T::hChild(pTree->vecHandle[shape.vecParent[u]], shape.vecId[u]));
    };
  } else {
    const bool boMiss = strOp == "SearchMiss", boOwner = strOp == "Owner";
    const std::string& strId = boMiss ? kstrMissing : shape.vecId[shape.uDeep];
    const auto hRoot = pTree->vecHandle[0];
    const auto hExpected = boMiss    ? typename T::Handle{}
                           : boOwner ? pTree->vecHandle[shape.vecParent[shape.uDeep]]
                                     : pTree->vecHandle[shape.uDeep];
    if ((boOwner ? T::hOwner(hRoot, strId) : T::hFind(hRoot, strId)) != hExpected) {
      std::fprintf(stderr, "%s on %s: the search finds another node\n", strOp.c_str(), shape.strName.c_str());
      std::exit(1);
    }
    if (boOwner)
      side.fnRun = [pTree, hRoot, &strId] { vKeep(T::hOwner(hRoot, strId)); };
    else
      side.fnRun = [pTree, hRoot, &strId] { vKeep(T::hFind(hRoot, strId)); };
  }
  return side;
}

const char* const kaszOps[] = {"Build",      "Update", "Lookup", "SearchMiss",
                               "SearchDeep", "Owner",  "Remove", "Destroy"};

// Every operation on every shape, tree A against tree B.
template <class A, class B>
std::vector<Comparison> vecComparisonsOf() {
  std::vector<Comparison> vec;
  for (const std::string& strShape : vecShapeNames())
    for (const char* szOp : kaszOps)
      vec.push_back({std::string(szOp) + "/" + strShape, [strOp = std::string(szOp), strShape](int iSide) {
                       const Shape& shape = shapeGet(strShape);
                       return iSide == 0 ? sideOf<A>(strOp, shape) : sideOf<B>(strOp, shape);
                     }});
  return vec;
}

// The tools of Tools.hpp against the code a host writes without them, each
// side on a module tree of its own, built alike: Walk (a walk in pre order
// reading each node) against a recursive loop over mapChildren, Count
// (uSubtreeNodes) against a recursive count, Copy (nodeCopy) against
// building the same tree with nodeAdd, Equal (boTreeEqual of a tree and its
// copy) against a recursive comparison.
using definition::Node;

__attribute__((noinline)) std::size_t uRecursiveRead(const Node& node) {
  std::size_t u = node.strText1.size();
  for (const auto& entry : node.mapChildren) u += uRecursiveRead(entry.second);
  return u;
}

__attribute__((noinline)) std::size_t uWalkRead(const Node& node) {
  std::size_t u = 0;
  for (const auto& step : definition::ConstWalk(node)) u += step.node().strText1.size();
  return u;
}

__attribute__((noinline)) std::size_t uRecursiveCount(const Node& node) {
  std::size_t u = 1;
  for (const auto& entry : node.mapChildren) u += uRecursiveCount(entry.second);
  return u;
}

__attribute__((noinline)) bool boRecursiveEqual(const Node& node1, const Node& node2) {
  if (node1.strId != node2.strId || node1.strText1 != node2.strText1 || node1.strText2 != node2.strText2 ||
      node1.mapChildren.size() != node2.mapChildren.size())
    return false;
  auto it2 = node2.mapChildren.begin();
  for (const auto& entry : node1.mapChildren) {
    if (entry.first != it2->first || !boRecursiveEqual(entry.second, it2->second)) return false;
    ++it2;
  }
  return true;
}

// An outline reader as a host writes it by hand: the indentation or the
// level in brackets, three quoted strings with their escapes, each node
// filed with nodeAdd under the node last read a level up; no checks.
unsigned uHexDigit(char ch) { return ch <= '9' ? unsigned(ch - '0') : unsigned((ch | 0x20) - 'a' + 10); }

__attribute__((noinline)) Node nodeHandRead(std::string_view sv) {
  Node root;
  std::vector<Node*> vecAt;
  std::string astr[3];
  while (!sv.empty()) {
    const std::size_t uEnd = sv.find('\n');
    const std::string_view svLine = sv.substr(0, uEnd);
    sv.remove_prefix(uEnd + 1);
    std::size_t u = svLine.find_first_not_of(' ');
    std::size_t uLevel = u / 2;
    if (svLine[u] == '[') {
      for (uLevel = 0, ++u; svLine[u] != ']'; ++u)
        uLevel = uLevel * 10 + static_cast<std::size_t>(svLine[u] - '0');
      u += 2;
    }
    for (std::string& str : astr) {
      str.clear();
      for (++u; svLine[u] != '"';) {
        if (svLine[u] != '\\') {
          str += svLine[u++];
        } else if (svLine[u + 1] == 'x') {
          str += static_cast<char>(uHexDigit(svLine[u + 2]) << 4 | uHexDigit(svLine[u + 3]));
          u += 4;
        } else {
          str += svLine[u + 1];
          u += 2;
        }
      }
      u += 2;  // the closing quote and the blank
    }
    if (vecAt.empty()) {
      root = Node(astr[0], astr[1], astr[2]);
      vecAt.push_back(&root);
      continue;
    }
    vecAt.resize(uLevel);
    vecAt.push_back(&vecAt.back()->nodeAdd(astr[0], astr[1], astr[2]));
  }
  return root;
}

// The keys down to each node joined by '/': vPathAppend, against joining
// the walk's vecPath by hand.
__attribute__((noinline)) std::size_t uPathsAppended(const Node& node) {
  std::size_t u = 0;
  std::string str;
  for (const auto& step : definition::ConstWalk(node)) {
    str.clear();
    step.vPathAppend(str, "/");
    u += str.size();
  }
  return u;
}

__attribute__((noinline)) std::size_t uPathsJoined(const Node& node) {
  std::size_t u = 0;
  std::string str;
  for (const auto& step : definition::ConstWalk(node)) {
    str.clear();
    for (const std::string_view svKey : step.vecPath()) {
      if (!str.empty()) str += '/';
      str += svKey;
    }
    u += str.size();
  }
  return u;
}

const char* const kaszToolOps[] = {"Walk", "Count", "Copy", "Equal", "PathJoin", "OutlineRead", "GraftCopy"};

Side sideOfTool(const std::string& strOp, const Shape& shape, int iSide) {
  Side side;
  side.dUnits = static_cast<double>(shape.uNodes());
  auto pTree = std::make_shared<BuiltTree<ModuleTree>>(shape);
  const bool boTool = iSide == 0;
  if (strOp == "Walk") {
    side.fnRun = [pTree, boTool] {
      vKeep(boTool ? uWalkRead(*pTree->pRoot) : uRecursiveRead(*pTree->pRoot));
    };
  } else if (strOp == "Count") {
    side.fnRun = [pTree, boTool] {
      vKeep(boTool ? definition::uSubtreeNodes(*pTree->pRoot) : uRecursiveCount(*pTree->pRoot));
    };
  } else if (strOp == "Equal") {
    auto pCopy = std::make_shared<Node>(definition::nodeCopy(*pTree->pRoot));
    side.fnRun = [pTree, pCopy, boTool] {
      const bool boEqual =
          boTool ? definition::boTreeEqual(*pTree->pRoot, *pCopy) : boRecursiveEqual(*pTree->pRoot, *pCopy);
      if (!boEqual) std::abort();
    };
  } else if (strOp == "PathJoin") {
    side.fnRun = [pTree, boTool] {
      vKeep(boTool ? uPathsAppended(*pTree->pRoot) : uPathsJoined(*pTree->pRoot));
    };
  } else if (strOp == "OutlineRead" || strOp == "GraftCopy") {
    // Reading the outline back, against the hand-written reader; filing a
    // copy of the tree below a new root, against making a child and moving
    // a copy into it.
    std::ostringstream os;
    definition::vOutlinePrint(os, *pTree->pRoot);
    auto pText = std::make_shared<const std::string>(os.str());
    if (nodeHandRead(*pText).mapChildren.size() != pTree->pRoot->mapChildren.size()) std::abort();
    auto ppNode = std::make_shared<std::unique_ptr<Node>>();
    side.fnBefore = [ppNode] { *ppNode = std::make_unique<Node>("new root", "", ""); };
    if (strOp == "OutlineRead")
      side.fnRun = [pText, ppNode, boTool] {
        **ppNode = boTool ? definition::nodeOutlineRead(*pText) : nodeHandRead(*pText);
      };
    else
      side.fnRun = [pTree, ppNode, boTool] {
        const Node& root = *pTree->pRoot;
        if (boTool) {
          vKeep(&definition::nodeGraftCopy(**ppNode, root));
        } else {
          Node& child = (*ppNode)->nodeAdd(root.strId, "", "");
          child = definition::nodeCopy(root);
        }
      };
    side.fnAfter = [ppNode] { ppNode->reset(); };
  } else {  // Copy, against building the tree anew
    auto ppMade = std::make_shared<std::unique_ptr<BuiltTree<ModuleTree>>>();
    auto ppCopy = std::make_shared<std::unique_ptr<Node>>();
    side.fnBefore = [ppMade, boTool, &shape] {
      if (!boTool) {
        *ppMade = std::make_unique<BuiltTree<ModuleTree>>();
        (*ppMade)->vecHandle.reserve(shape.uNodes());
      }
    };
    if (boTool)
      side.fnRun = [pTree, ppCopy] { *ppCopy = std::make_unique<Node>(definition::nodeCopy(*pTree->pRoot)); };
    else
      side.fnRun = [ppMade, &shape] { (*ppMade)->vBuild(shape); };
    side.fnAfter = [ppMade, ppCopy] {
      ppMade->reset();
      ppCopy->reset();
    };
  }
  return side;
}

// The tools' comparisons on every shape: the tool is side a.
std::vector<Comparison> vecToolComparisons() {
  std::vector<Comparison> vec;
  for (const std::string& strShape : vecShapeNames())
    for (const char* szOp : kaszToolOps)
      vec.push_back({std::string(szOp) + "/" + strShape, [strOp = std::string(szOp), strShape](int iSide) {
                       return sideOfTool(strOp, shapeGet(strShape), iSide);
                     }});
  return vec;
}

// The tools of Tools.hpp against what each peer offers for the same work
// (PeerTools.hpp), on the same shape: the module's tool is side a, the
// peer side b. PeerWalk reads every node's first text, PeerCount counts
// the nodes, PeerPrint writes the tree to a stream that drops it (the
// module's outline, the peer's document), PeerCopy makes a deep copy (its
// freeing untimed), PeerEqual compares a tree with its copy.
const char* const kaszPeerToolOps[] = {"PeerWalk", "PeerCount", "PeerPrint", "PeerCopy", "PeerEqual"};

template <class T>
Side sideOfPeerTool(const std::string& strOp, const Shape& shape) {
  using Tools = ToolsOf<T>;
  using Copy = decltype(Tools::copyOf(std::declval<const typename T::Root&>()));
  Side side;
  side.dUnits = static_cast<double>(shape.uNodes());
  auto pTree = std::make_shared<BuiltTree<T>>(shape);
  // Every side does the whole work: each reads every node's first text and counts every node (and
  // PeerEqual aborts unless the copy equals its tree).
  auto vCheck = [&](bool boRight, const char* szWhat) {
    if (boRight) return;
    std::fprintf(stderr, "%s on %s: %s %s\n", strOp.c_str(), shape.strName.c_str(), T::kszName, szWhat);
    std::exit(1);
  };
  vCheck(Tools::uRead(*pTree->pRoot) == (shape.uNodes() - 1) * kstrText1.size(), "reads other texts");
  vCheck(Tools::uCount(*pTree->pRoot) == shape.uNodes(), "counts another number of nodes");
  if (strOp == "PeerWalk") {
    side.fnRun = [pTree] { vKeep(Tools::uRead(*pTree->pRoot)); };
  } else if (strOp == "PeerCount") {
    side.fnRun = [pTree] {
      const std::size_t uCount = Tools::uCount(*pTree->pRoot);
      vKeep(uCount);
    };
  } else if (strOp == "PeerPrint") {
    auto pBuffer = std::make_shared<NullBuffer>();
    auto pOs = std::make_shared<std::ostream>(pBuffer.get());
    Tools::vPrint(*pOs, *pTree->pRoot);
    side.dBytesPerUnit = static_cast<double>(pBuffer->uBytes()) / side.dUnits;
    side.fnRun = [pTree, pBuffer, pOs] { Tools::vPrint(*pOs, *pTree->pRoot); };
  } else if (strOp == "PeerEqual") {
    std::shared_ptr<const typename Copy::element_type> pCopy = Tools::copyOf(*pTree->pRoot);
    side.fnRun = [pTree, pCopy] {
      if (!Tools::boEqual(*pTree->pRoot, *pCopy)) std::abort();
    };
  } else {  // PeerCopy
    auto ppCopy = std::make_shared<Copy>();
    side.fnBefore = [] {};
    side.fnRun = [pTree, ppCopy] { *ppCopy = Tools::copyOf(*pTree->pRoot); };
    side.fnAfter = [ppCopy] { ppCopy->reset(); };
  }
  return side;
}

// The peers' comparisons on every shape, for each peer built in.
std::vector<Comparison> vecPeerToolComparisons() {
  std::vector<Comparison> vec;
  vForEachTree([&vec](auto tree) {
    using T = decltype(tree);
    if constexpr (ToolsOf<T>::kboPeer) {
      for (const char* szOp : kaszPeerToolOps)
        for (const std::string& strShape : vecShapeNames())
          vec.push_back({std::string(szOp) + "/" + T::kszName + "/" + strShape,
                         [strOp = std::string(szOp), strShape](int iSide) {
                           const Shape& shape = shapeGet(strShape);
                           return iSide == 0 ? sideOfPeerTool<ModuleTree>(strOp, shape)
                                             : sideOfPeerTool<T>(strOp, shape);
                         }});
    }
  });
  return vec;
}

// Destroying trees deeper than destruction recurses, each node freed after
// all its descendants (side a: the module's destructor), against the work
// list that destruction used before, which freed each node's strings as
// soon as its children were on the list (side b, as it was): what that
// order costs. Shapes: a chain of 10^5 levels with a leaf on each, and a
// comb of 10^5 levels with three leaves and a branch of three on each.
struct Unordered {
  bool operator()(const std::string&, const std::string&) const noexcept { return false; }
};
using MapPending = std::multimap<std::string, Node, Unordered>;

void vFormerWorkList(Node::MapChildren& mapNodes) noexcept {
  MapPending mapPending;
  auto vTake = [&mapPending](Node::MapChildren& mapFrom) noexcept {
    while (!mapFrom.empty()) mapPending.insert(mapPending.end(), mapFrom.extract(mapFrom.begin()));
  };
  vTake(mapNodes);
  while (!mapPending.empty()) {
    MapPending::node_type nodeLast = mapPending.extract(std::prev(mapPending.end()));
    vTake(nodeLast.mapped().mapChildren);
  }
}

// A tree of uLevels levels below its root, each with a comb's three leaves
// and branch of three, or a chain's leaf, beside the next level's node:
// 1 + 7 uLevels nodes in all, or 1 + 2 uLevels.
std::unique_ptr<Node> pDeepTree(bool boComb, std::size_t uLevels) {
  auto pRoot = std::make_unique<Node>("root", "", "");
  Node* pNode = pRoot.get();
  for (std::size_t u = 0; u < uLevels; ++u) {
    if (boComb) {
      for (const char* sz : {"a", "m", "z"}) pNode->nodeAdd(sz, kstrText1, "");
      pNode->nodeAdd("b", "", "").nodeAdd("b", "", "").nodeAdd("b", "", "");
    } else {
      pNode->nodeAdd("leaf" + std::to_string(u), kstrText1, "");
    }
    pNode = &pNode->nodeAdd("s" + std::to_string(u), kstrText1, "");
  }
  return pRoot;
}

std::vector<Comparison> vecDeepComparisons() {
  std::vector<Comparison> vec;
  for (const bool boComb : {false, true}) {
    vec.push_back(
        {std::string("DestroyDeep/") + (boComb ? "comb" : "chain") + "-100000", [boComb](int iSide) {
           Side side;
           auto ppRoot = std::make_shared<std::unique_ptr<Node>>();
           side.fnBefore = [ppRoot, boComb] { *ppRoot = pDeepTree(boComb, 100000); };
           if (iSide == 0)
             side.fnRun = [ppRoot] { ppRoot->reset(); };
           else
             side.fnRun = [ppRoot] {
               vFormerWorkList((*ppRoot)->mapChildren);
               ppRoot->reset();
             };
           side.fnAfter = [ppRoot] { ppRoot->reset(); };
           side.dUnits = static_cast<double>(boComb ? 1 + 7 * 100000 : 1 + 2 * 100000);
           return side;
         }});
  }
  return vec;
}

// The module's members as plain functions, the object first: how the
// Itanium C++ ABI passes them. The names are libstdc++'s manglings.
struct ModuleEntries {
  using Node = definition::Node;
  using SV = std::string_view;
  Node& (*pfnAdd)(Node*, SV, SV, SV) = nullptr;
  Node* (*pfnByIdGet)(Node*, SV) = nullptr;
  const Node* (*pfnFindRecursive)(const Node*, SV) = nullptr;
  Node* (*pfnOwnerFind)(Node*, SV) = nullptr;
  void (*pfnRemove)(Node*, SV) = nullptr;

  // Loads the module at szPath; exits with a message if it cannot.
  void vLoad(const char* szPath) {
    void* const pvLib = dlopen(szPath, RTLD_NOW | RTLD_LOCAL);
    if (pvLib == nullptr) vFail(dlerror());
    vBind(pvLib, pfnAdd, "_ZN3olk10definition4Node7nodeAddESt17basic_string_viewIcSt11char_traitsIcEES5_S5_");
    vBind(pvLib, pfnByIdGet,
          "_ZN3olk10definition4Node12pNodeByIdGetESt17basic_string_viewIcSt11char_traitsIcEE");
    vBind(pvLib, pfnFindRecursive,
          "_ZNK3olk10definition4Node18pNodeFindRecursiveESt17basic_string_viewIcSt11char_traitsIcEE");
    vBind(pvLib, pfnOwnerFind,
          "_ZN3olk10definition4Node14pNodeOwnerFindESt17basic_string_viewIcSt11char_traitsIcEE");
    vBind(pvLib, pfnRemove,
          "_ZN3olk10definition4Node11vNodeRemoveESt17basic_string_viewIcSt11char_traitsIcEE");
  }

  template <class Fn>
  static void vBind(void* pvLib, Fn& pfn, const char* szName) {
    void* const pv = dlsym(pvLib, szName);
    if (pv == nullptr) vFail(dlerror());
    static_assert(sizeof pfn == sizeof pv);
    std::memcpy(&pfn, &pv, sizeof pv);
  }

  [[noreturn]] static void vFail(const char* szWhy) {
    std::fprintf(stderr, "cannot load the module: %s\n", szWhy);
    std::exit(1);
  }
};

// The module loaded from a library of its own, side I of --modules.
template <int I>
struct LoadedModuleTree : PointerHandles<definition::Node> {
  using Node = definition::Node;
  static inline ModuleEntries entries;

  static std::unique_ptr<Node> rootMake() { return std::make_unique<Node>("root", "", ""); }
  static Node* hAdd(Node* h, const Str& strId, const Str& str1, const Str& str2) {
    return &entries.pfnAdd(h, strId, str1, str2);
  }
  static Node* hChild(Node* h, const Str& strId) { return entries.pfnByIdGet(h, strId); }
  static Node* hFind(Node* h, const Str& strId) {
    return const_cast<Node*>(entries.pfnFindRecursive(h, strId));
  }
  static Node* hOwner(Node* h, const Str& strId) { return entries.pfnOwnerFind(h, strId); }
  static void vRemove(Node* h, const Str& strId) { entries.pfnRemove(h, strId); }
};

struct Options {
  std::string strFilter = ".*";
  double dSeconds = 4;
  unsigned uMinQuartets = 16;
  unsigned uMaxQuartets = 5000;
  unsigned uEpochs = 8;
  double dSliceMs = 0.05;
  bool boList = false;
  bool boControl = false;  // side b on both sides
  std::string astrSides[2] = {ModuleTree::kszName, ReferenceTree::kszName};
  const char* aszModules[2] = {nullptr, nullptr};
};

using Clock = std::chrono::steady_clock;

double dSecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Seconds that uRuns runs of side take.
double dSliceTime(const Side& side, unsigned uRuns) {
  const auto t0 = Clock::now();
  for (unsigned u = 0; u < uRuns; ++u) side.fnRun();
  return dSecondsSince(t0);
}

// Nanoseconds per node of four slices: a and b in a pair that a runs first,
// then b and a in one that b runs first.
using Quartet = std::array<double, 4>;

// One epoch of a comparison: both sides built, side iFirst first, one run
// of each untimed, then quartets for dSeconds (at least uMin, at most uMax).
// Runs a slice: 1, or as many as take the slice's time; the same for both.
// Sets adBytes to what a run of each side prints per node.
std::vector<Quartet> vecEpoch(const Comparison& comparison, const Options& options, int iFirst,
                              double dSeconds, std::size_t uMin, std::size_t uMax, unsigned& uRuns,
                              double (&adBytes)[2]) {
  const auto tStart = Clock::now();
  Side aside[2];
  for (const int i : {iFirst, 1 - iFirst}) aside[i] = comparison.fnMake(options.boControl ? 1 : i);
  for (const int i : {0, 1}) adBytes[i] = aside[i].dBytesPerUnit;
  const bool boPrepared = static_cast<bool>(aside[0].fnBefore);
  double adWarm[2] = {0, 0};
  for (const int i : {iFirst, 1 - iFirst}) {
    const Side& side = aside[i];
    if (boPrepared) side.fnBefore();
    side.fnRun();
    if (boPrepared) side.fnAfter();
    if (!boPrepared) adWarm[i] = dSliceTime(side, 1);
  }
  uRuns = 1;
  if (!boPrepared) {
    const double dRun = std::max(1e-9, (adWarm[0] + adWarm[1]) / 2);
    uRuns = static_cast<unsigned>(std::clamp(std::ceil(options.dSliceMs * 1e-3 / dRun), 1.0, 1e6));
  }

  // A quartet: a b b a. Work that uses its state up goes in pairs, both
  // prepared first, the one that runs first also prepared first.
  const double dPerUnit = 1e9 / (aside[0].dUnits * uRuns);
  auto vPair = [&](int iRunFirst, double& dFirst, double& dSecond) {
    const Side& sideFirst = aside[iRunFirst];
    const Side& sideSecond = aside[1 - iRunFirst];
    if (boPrepared) {
      sideFirst.fnBefore();
      sideSecond.fnBefore();
    }
    dFirst = dSliceTime(sideFirst, uRuns) * dPerUnit;
    dSecond = dSliceTime(sideSecond, uRuns) * dPerUnit;
    if (boPrepared) {
      sideFirst.fnAfter();
      sideSecond.fnAfter();
    }
  };
  // Quartets a b b a and b a a b in turn: over two, each side has run in
  // each of the four places once.
  std::vector<Quartet> vec;
  while (vec.size() < uMax && (vec.size() < uMin || dSecondsSince(tStart) < dSeconds)) {
    Quartet ad{};
    if (vec.size() % 2 == 0) {
      vPair(0, ad[0], ad[1]);
      vPair(1, ad[2], ad[3]);
    } else {
      vPair(1, ad[2], ad[3]);
      vPair(0, ad[0], ad[1]);
    }
    vec.push_back(ad);
  }
  return vec;  // the sides' state goes here, side iFirst's last
}

// Runs one comparison in epochs, each building both sides afresh, the
// first side built turning from epoch to epoch, and prints it as JSON.
// Where the trees lie in memory moves their times: the reference tree
// against itself, built twice in one process, ran up to a third faster or
// slower on one side, and the tree built first was the faster one on the
// wide tree's lookups from epoch to epoch.
void vMeasure(const Comparison& comparison, const Options& options, bool boFirst) {
  const auto tStart = Clock::now();
  const unsigned uEpochs = std::max(1u, options.uEpochs);
  const double dSeconds = options.dSeconds / uEpochs;
  const std::size_t uMin = (options.uMinQuartets + uEpochs - 1) / uEpochs;
  const std::size_t uMax = std::max<std::size_t>(1, options.uMaxQuartets / uEpochs);
  std::vector<std::vector<Quartet>> vecEpochs;
  std::vector<unsigned> vecRuns;
  double adBytes[2] = {0, 0};
  for (unsigned u = 0; u < uEpochs; ++u) {
    unsigned uRuns = 1;
    vecEpochs.push_back(
        vecEpoch(comparison, options, static_cast<int>(u % 2), dSeconds, uMin, uMax, uRuns, adBytes));
    vecRuns.push_back(uRuns);
  }

  const auto uSlash = comparison.strName.rfind('/');
  std::printf(
      "%s{\"name\": \"%s\", \"op\": \"%s\", \"shape\": \"%s\", \"seconds\": %.2f, \"runs_per_slice\": [",
      boFirst ? "" : ",\n", comparison.strName.c_str(), comparison.strName.substr(0, uSlash).c_str(),
      comparison.strName.substr(uSlash + 1).c_str(), dSecondsSince(tStart));
  for (std::size_t u = 0; u < vecRuns.size(); ++u) std::printf("%s%u", u == 0 ? "" : ", ", vecRuns[u]);
  if (adBytes[0] > 0 || adBytes[1] > 0)
    std::printf("], \"bytes_per_node\": [%.1f, %.1f", adBytes[0], adBytes[1]);
  std::printf("],\n \"epochs\": [");
  for (std::size_t e = 0; e < vecEpochs.size(); ++e) {
    std::printf("%s[", e == 0 ? "" : ",\n  ");
    for (std::size_t u = 0; u < vecEpochs[e].size(); ++u) {
      const Quartet& ad = vecEpochs[e][u];
      std::printf("%s[%.4g, %.4g, %.4g, %.4g]", u == 0 ? "" : ", ", ad[0], ad[1], ad[2], ad[3]);
    }
    std::printf("]");
  }
  std::printf("]}");
  std::fflush(stdout);
}

[[noreturn]] void vUsage(const char* szProgram) {
  std::fprintf(stderr,
               "usage: %s [--list] [--filter REGEX] [--seconds S] [--min-quartets N] [--max-quartets N]"
               " [--epochs E] [--slice-ms M] [--sides A,B] [--modules A.so B.so] [--control]\n"
               "  the sides: module, reference and, with --modules, a and b (its default)\n",
               szProgram);
  std::exit(2);
}

Options optionsParse(int argc, char** argv) {
  Options options;
  bool boSides = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view sv = argv[i];
    auto szValue = [&] {
      if (i + 1 >= argc) vUsage(argv[0]);
      return argv[++i];
    };
    if (sv == "--list")
      options.boList = true;
    else if (sv == "--control")
      options.boControl = true;
    else if (sv == "--filter")
      options.strFilter = szValue();
    else if (sv == "--seconds")
      options.dSeconds = std::atof(szValue());
    else if (sv == "--min-quartets")
      options.uMinQuartets = static_cast<unsigned>(std::atoi(szValue()));
    else if (sv == "--max-quartets")
      options.uMaxQuartets = static_cast<unsigned>(std::atoi(szValue()));
    else if (sv == "--epochs")
      options.uEpochs = static_cast<unsigned>(std::atoi(szValue()));
    else if (sv == "--slice-ms")
      options.dSliceMs = std::atof(szValue());
    else if (sv == "--sides") {
      const std::string_view svSides = szValue();
      const auto uComma = svSides.find(',');
      if (uComma == std::string_view::npos) vUsage(argv[0]);
      options.astrSides[0] = std::string(svSides.substr(0, uComma));
      options.astrSides[1] = std::string(svSides.substr(uComma + 1));
      boSides = true;
    } else if (sv == "--modules") {
      options.aszModules[0] = szValue();
      options.aszModules[1] = szValue();
    } else
      vUsage(argv[0]);
  }
  if (options.aszModules[0] != nullptr && !boSides) {
    options.astrSides[0] = "a";
    options.astrSides[1] = "b";
  }
  return options;
}

// Calls fn with a value of the tree type named svName, or returns false.
template <class Fn>
bool boWithTree(std::string_view svName, Fn fn) {
  if (svName == ModuleTree::kszName)
    fn(ModuleTree{});
  else if (svName == ReferenceTree::kszName)
    fn(ReferenceTree{});
  else if (svName == "a")
    fn(LoadedModuleTree<0>{});
  else if (svName == "b")
    fn(LoadedModuleTree<1>{});
  else
    return false;
  return true;
}

}  // namespace
}  // namespace olk::bench

int main(int argc, char** argv) {
  using namespace olk::bench;
  const Options options = optionsParse(argc, argv);
  if (options.aszModules[0] != nullptr && !options.boList) {
    LoadedModuleTree<0>::entries.vLoad(options.aszModules[0]);
    LoadedModuleTree<1>::entries.vLoad(options.aszModules[1]);
  }
  std::vector<Comparison> vecAll;
  const bool boKnown = boWithTree(options.astrSides[0], [&](auto treeA) {
    boWithTree(options.astrSides[1],
               [&](auto treeB) { vecAll = vecComparisonsOf<decltype(treeA), decltype(treeB)>(); });
  });
  // The tools against hand-written code, in the default sides only.
  if (options.astrSides[0] == ModuleTree::kszName && options.astrSides[1] == ReferenceTree::kszName) {
    for (const std::vector<Comparison>& vecMore :
         {vecToolComparisons(), vecPeerToolComparisons(), vecDeepComparisons()})
      vecAll.insert(vecAll.end(), vecMore.begin(), vecMore.end());
  }
  if (!boKnown || vecAll.empty() ||
      ((options.astrSides[0].size() == 1 || options.astrSides[1].size() == 1) &&
       options.aszModules[0] == nullptr))
    vUsage(argv[0]);
  const std::regex re(options.strFilter);
  std::vector<const Comparison*> vecChosen;
  for (const Comparison& comparison : vecAll)
    if (std::regex_search(comparison.strName, re)) vecChosen.push_back(&comparison);
  if (options.boList) {
    for (const Comparison* p : vecChosen) std::printf("%s\n", p->strName.c_str());
    return 0;
  }
  std::string astrNames[2];
  for (int i = 0; i < 2; ++i) {
    const std::string& strSide = options.astrSides[options.boControl ? 1 : i];
    astrNames[i] = strSide.size() == 1 ? options.aszModules[strSide[0] - 'a'] : strSide;
  }
  std::printf("{\"sides\": [\"%s\", \"%s\"], \"comparisons\": [\n", astrNames[0].c_str(),
              astrNames[1].c_str());
  bool boFirst = true;
  for (const Comparison* p : vecChosen) {
    vMeasure(*p, options, boFirst);
    boFirst = false;
  }
  std::printf("\n]}\n");
  return 0;
}
