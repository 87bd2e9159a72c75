// Instruction counts per node, for callgrind: each operation of the
// benchmarks runs inside a function of its own whose name starts with
// olkMeasure, on a tree of 10^4 nodes. Counts are exact and repeatable where
// the timings of a shared machine are not. Run through
//   valgrind --tool=callgrind --toggle-collect='*olkMeasure*' olk_definition_instructions <impl>
// or, for every implementation and operation at once, bench/report.py instructions.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Shapes.hpp"

namespace olk::bench {
namespace {

constexpr std::size_t kNodes = 10000;
constexpr int kPasses = 10;  // passes of the operations that leave the tree as it is

volatile const void* gpvSink;  // keeps results alive

#define OLK_MEASURE __attribute__((noinline))

template <class T>
OLK_MEASURE void olkMeasureBuild(BuiltTree<T>* pTree) {
  vBuild<T>(pTree->root, kNodes, pTree->vecNode);
}

template <class T>
OLK_MEASURE void olkMeasureUpdate(BuiltTree<T>& tree) {
  const auto& vecId = vecIds();
  for (int iPass = 0; iPass < kPasses; ++iPass)
    for (std::size_t u = 1; u < kNodes; ++u)
      gpvSink = &T::add(*tree.vecNode[uParent(u)], vecId[u], iPass % 2 ? kText1b : kText1,
                        iPass % 2 ? kText2b : kText2);
}

template <class T>
OLK_MEASURE void olkMeasureLookup(BuiltTree<T>& tree) {
  const auto& vecId = vecIds();
  for (int iPass = 0; iPass < kPasses; ++iPass)
    for (std::size_t u = 1; u < kNodes; ++u) gpvSink = T::pChild(*tree.vecNode[uParent(u)], vecId[u]);
}

template <class T>
OLK_MEASURE void olkMeasureSearchMiss(BuiltTree<T>& tree) {
  for (int iPass = 0; iPass < kPasses; ++iPass) gpvSink = T::pFind(tree.root, kstrMissing);
}

template <class T>
OLK_MEASURE void olkMeasureSearchDeep(BuiltTree<T>& tree) {
  for (int iPass = 0; iPass < kPasses; ++iPass) gpvSink = T::pFind(tree.root, vecIds()[kNodes - 1]);
}

template <class T>
OLK_MEASURE void olkMeasureOwner(BuiltTree<T>& tree) {
  for (int iPass = 0; iPass < kPasses; ++iPass) gpvSink = T::pOwner(tree.root, vecIds()[kNodes - 1]);
}

template <class T>
OLK_MEASURE void olkMeasureRemoveSubtree(BuiltTree<T>& tree) {
  T::remove(tree.root, vecIds()[1]);
}

template <class T>
OLK_MEASURE void olkMeasureDestroy(BuiltTree<T>* pTree) {
  delete pTree;
}

template <class T>
void vRun() {
  auto* pTree = new BuiltTree<T>(1);
  olkMeasureBuild<T>(pTree);
  olkMeasureUpdate<T>(*pTree);
  olkMeasureLookup<T>(*pTree);
  olkMeasureSearchMiss<T>(*pTree);
  olkMeasureSearchDeep<T>(*pTree);
  olkMeasureOwner<T>(*pTree);
  olkMeasureDestroy<T>(pTree);
  BuiltTree<T> tree(kNodes);
  olkMeasureRemoveSubtree<T>(tree);
}

}  // namespace
}  // namespace olk::bench

int main(int argc, char** argv) {
  using namespace olk::bench;
  const char* szImpl = argc > 1 ? argv[1] : "";
  (void)vecIds();
  if (std::strcmp(szImpl, "module") == 0) {
    vRun<ModuleTree>();
  } else if (std::strcmp(szImpl, "reference") == 0) {
    vRun<ReferenceTree>();
#ifdef OLK_BENCH_HAVE_PTREE
  } else if (std::strcmp(szImpl, "ptree") == 0) {
    vRun<PtreeTree>();
#endif
#ifdef OLK_BENCH_HAVE_JSON
  } else if (std::strcmp(szImpl, "json") == 0) {
    vRun<JsonTree>();
#endif
  } else {
    std::fprintf(stderr, "usage: %s module|reference|ptree|json (those built in)\n", argv[0]);
    return 1;
  }
  std::printf("nodes %zu passes %d\n", kNodes, kPasses);
  return 0;
}
