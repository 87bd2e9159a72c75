// Instruction and cache-miss counts per node, for callgrind: each operation
// of the benchmarks runs inside a function of its own whose name starts
// with olkMeasure, on a shape (the complete tree of 10^4 nodes unless told
// otherwise), the operations that leave the tree as it is in several passes.
// For the module and the peers with tools (PeerTools.hpp), the tools too:
// PeerWalk, PeerCount, PeerPrint (into a stream that drops it), PeerEqual
// (a tree against its copy) in passes, PeerCopy once.
// Counts are exact and repeatable where the timings of a shared machine are
// not. Run through
//   valgrind --tool=callgrind [--cache-sim=yes] --toggle-collect='*olkMeasure*'
//       olk_definition_instructions <tree> [<shape> [<passes>]]
// or, for every tree and operation at once, bench/report.py instructions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "PeerTools.hpp"
#include "Shapes.hpp"

namespace olk::bench {
namespace {

int kPasses = 10;  // passes of the operations that leave the tree as it is

// Keeps a result alive, so that the work producing it is not optimised away.
template <class H>
inline void vKeep(const H& h) {
  asm volatile("" : : "r,m"(h) : "memory");
}

#define OLK_MEASURE __attribute__((noinline))

template <class T>
OLK_MEASURE void olkMeasureBuild(BuiltTree<T>& tree, const Shape& shape) {
  tree.vBuild(shape);
}

template <class T>
OLK_MEASURE void olkMeasureUpdate(BuiltTree<T>& tree, const Shape& shape) {
  for (int iPass = 0; iPass < kPasses; ++iPass)
    for (std::size_t u = 1; u < shape.uNodes(); ++u)
      vKeep(T::hAdd(tree.vecHandle[shape.vecParent[u]], shape.vecId[u], iPass % 2 ? kstrText1b : kstrText1,
                    iPass % 2 ? kstrText2b : kstrText2));
}

template <class T>
OLK_MEASURE void olkMeasureLookup(BuiltTree<T>& tree, const Shape& shape) {
  for (int iPass = 0; iPass < kPasses; ++iPass)
    for (std::size_t u = 1; u < shape.uNodes(); ++u)
      vKeep(T::hChild(tree.vecHandle[shape.vecParent[u]], shape.vecId[u]));
}

template <class T>
OLK_MEASURE void olkMeasureSearchMiss(BuiltTree<T>& tree, const Shape&) {
  for (int iPass = 0; iPass < kPasses; ++iPass) vKeep(T::hFind(tree.vecHandle[0], kstrMissing));
}

template <class T>
OLK_MEASURE void olkMeasureSearchDeep(BuiltTree<T>& tree, const Shape& shape) {
  for (int iPass = 0; iPass < kPasses; ++iPass) vKeep(T::hFind(tree.vecHandle[0], shape.vecId[shape.uDeep]));
}

template <class T>
OLK_MEASURE void olkMeasureOwner(BuiltTree<T>& tree, const Shape& shape) {
  for (int iPass = 0; iPass < kPasses; ++iPass) vKeep(T::hOwner(tree.vecHandle[0], shape.vecId[shape.uDeep]));
}

template <class T>
OLK_MEASURE void olkMeasureRemove(BuiltTree<T>& tree, const Shape& shape) {
  for (const std::size_t u : shape.vecRootChildren) T::vRemove(tree.vecHandle[0], shape.vecId[u]);
}

template <class T>
OLK_MEASURE void olkMeasureDestroy(BuiltTree<T>& tree, const Shape&) {
  tree.pRoot.reset();
}

template <class T>
OLK_MEASURE void olkMeasurePeerWalk(const typename T::Root& root) {
  for (int iPass = 0; iPass < kPasses; ++iPass) vKeep(ToolsOf<T>::uRead(root));
}

template <class T>
OLK_MEASURE void olkMeasurePeerCount(const typename T::Root& root) {
  for (int iPass = 0; iPass < kPasses; ++iPass) {
    const std::size_t uCount = ToolsOf<T>::uCount(root);
    vKeep(uCount);
  }
}

template <class T>
OLK_MEASURE void olkMeasurePeerPrint(std::ostream& os, const typename T::Root& root) {
  for (int iPass = 0; iPass < kPasses; ++iPass) ToolsOf<T>::vPrint(os, root);
}

template <class T, class Copy>
OLK_MEASURE void olkMeasurePeerCopy(Copy& copy, const typename T::Root& root) {
  copy = ToolsOf<T>::copyOf(root);
}

template <class T, class Copy>
OLK_MEASURE void olkMeasurePeerEqual(const Copy& copy, const typename T::Root& root) {
  for (int iPass = 0; iPass < kPasses; ++iPass) vKeep(ToolsOf<T>::boEqual(root, *copy));
}

// The tools on a tree of shape, where T has them.
template <class T>
void vRunTools(const Shape& shape) {
  if constexpr (ToolsOf<T>::kboPeer || std::is_same_v<T, ModuleTree>) {
    BuiltTree<T> tree(shape);
    olkMeasurePeerWalk<T>(*tree.pRoot);
    olkMeasurePeerCount<T>(*tree.pRoot);
    NullBuffer buffer;
    std::ostream os(&buffer);
    olkMeasurePeerPrint<T>(os, *tree.pRoot);
    decltype(ToolsOf<T>::copyOf(*tree.pRoot)) copy;
    olkMeasurePeerCopy<T>(copy, *tree.pRoot);
    olkMeasurePeerEqual<T>(copy, *tree.pRoot);
  }
}

template <class T>
void vRun(const Shape& shape) {
  {
    BuiltTree<T> tree;
    olkMeasureBuild<T>(tree, shape);
    tree.vHandlesRefresh(shape);
    olkMeasureUpdate<T>(tree, shape);
    olkMeasureLookup<T>(tree, shape);
    olkMeasureSearchMiss<T>(tree, shape);
    olkMeasureSearchDeep<T>(tree, shape);
    olkMeasureOwner<T>(tree, shape);
    olkMeasureDestroy<T>(tree, shape);
  }
  {
    BuiltTree<T> tree(shape);
    olkMeasureRemove<T>(tree, shape);
  }
  vRunTools<T>(shape);
}

}  // namespace
}  // namespace olk::bench

int main(int argc, char** argv) {
  using namespace olk::bench;
  const char* szTree = argc > 1 ? argv[1] : "";
  const Shape& shape = shapeGet(argc > 2 ? argv[2] : "complete-10000");
  if (argc > 3) kPasses = std::atoi(argv[3]);
  bool boRan = false;
  vForEachTree([&](auto tree) {
    using T = decltype(tree);
    if (std::strcmp(szTree, T::kszName) != 0) return;
    vRun<T>(shape);
    boRan = true;
  });
  if (!boRan) {
    std::fprintf(stderr, "usage: %s <tree> [<shape> [<passes>]], the tree one of:", argv[0]);
    vForEachTree([](auto tree) { std::fprintf(stderr, " %s", decltype(tree)::kszName); });
    std::fprintf(stderr, "\n");
    return 1;
  }
  // What bench/report.py divides the counts by.
  std::printf("nodes %zu passes %d\n", shape.uNodes(), kPasses);
  return 0;
}
