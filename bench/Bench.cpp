// Benchmarks: the module against the plain reference tree and, where they
// are installed, boost::property_tree and nlohmann::json, doing the same
// work on the same shapes. Times are reported per node.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "Shapes.hpp"

// Heap bytes in use, counted through the replaced global operator new; the
// module's allocations resolve to it too. Each block carries its size.
namespace {
constexpr std::size_t kHeader = alignof(std::max_align_t);
std::int64_t iHeapLive = 0;

void* pAllocate(std::size_t uBytes) {
  void* pBlock = std::malloc(uBytes + kHeader);
  if (pBlock == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(pBlock) = uBytes;
  iHeapLive += static_cast<std::int64_t>(uBytes);
  return static_cast<unsigned char*>(pBlock) + kHeader;
}
void vFree(void* p) noexcept {
  if (p == nullptr) return;
  void* pBlock = static_cast<unsigned char*>(p) - kHeader;
  iHeapLive -= static_cast<std::int64_t>(*static_cast<std::size_t*>(pBlock));
  std::free(pBlock);
}
}  // namespace

void* operator new(std::size_t uBytes) { return pAllocate(uBytes); }
void* operator new[](std::size_t uBytes) { return pAllocate(uBytes); }
void operator delete(void* p) noexcept { vFree(p); }
void operator delete[](void* p) noexcept { vFree(p); }
void operator delete(void* p, std::size_t) noexcept { vFree(p); }
void operator delete[](void* p, std::size_t) noexcept { vFree(p); }

namespace olk::bench {
namespace {

void vPerNode(benchmark::State& state, std::size_t uNodes) {
  state.counters["per_node"] =
      benchmark::Counter(static_cast<double>(uNodes),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetComplexityN(static_cast<benchmark::IterationCount>(uNodes));
}

// Runs fn with the clock stopped: the building and freeing of trees that a
// benchmark needs around the work it times.
template <class Fn>
void vUntimed(benchmark::State& state, Fn fn) {
  state.PauseTiming();
  fn();
  state.ResumeTiming();
}

// A root that a benchmark builds and frees again on every iteration. It is
// held through a pointer and freed with reset(), never moved: a peer
// without a move constructor would copy the whole tree.
template <class T>
using RootSlot = std::unique_ptr<typename T::NodeT>;

template <class T>
RootSlot<T> rootSlotMake() {
  return std::make_unique<typename T::NodeT>(T::rootMake());
}

// Frees a tree without timing it.
template <class T>
void vFreeUntimed(benchmark::State& state, RootSlot<T>& root) {
  vUntimed(state, [&root] { root.reset(); });
}

template <class T>
void BM_Build(benchmark::State& state) {
  const auto uNodes = static_cast<std::size_t>(state.range(0));
  std::vector<typename T::NodeT*> vecNode;
  vecNode.reserve(uNodes);
  for (auto _ : state) {
    RootSlot<T> root = rootSlotMake<T>();
    vBuild<T>(*root, uNodes, vecNode);
    vFreeUntimed<T>(state, root);
  }
  vPerNode(state, uNodes);
}

template <class T>
void BM_Update(benchmark::State& state) {
  const auto uNodes = static_cast<std::size_t>(state.range(0));
  const auto& vecId = vecIds();
  BuiltTree<T> tree(uNodes);
  bool boOther = false;
  for (auto _ : state) {
    boOther = !boOther;
    for (std::size_t u = 1; u < uNodes; ++u)
      benchmark::DoNotOptimize(&T::add(*tree.vecNode[uParent(u)], vecId[u], boOther ? kText1b : kText1,
                                       boOther ? kText2b : kText2));
  }
  vPerNode(state, uNodes);
}

template <class T>
void BM_Lookup(benchmark::State& state) {
  const auto uNodes = static_cast<std::size_t>(state.range(0));
  const auto& vecId = vecIds();
  BuiltTree<T> tree(uNodes);
  for (auto _ : state)
    for (std::size_t u = 1; u < uNodes; ++u)
      benchmark::DoNotOptimize(T::pChild(*tree.vecNode[uParent(u)], vecId[u]));
  vPerNode(state, uNodes);
}

template <class T>
void BM_SearchMiss(benchmark::State& state) {
  const auto uNodes = static_cast<std::size_t>(state.range(0));
  BuiltTree<T> tree(uNodes);
  for (auto _ : state) benchmark::DoNotOptimize(T::pFind(tree.root, kstrMissing));
  vPerNode(state, uNodes);
}

// The last node built: on the deepest level, in the last branch searched.
template <class T>
void BM_SearchDeep(benchmark::State& state) {
  const auto uNodes = static_cast<std::size_t>(state.range(0));
  BuiltTree<T> tree(uNodes);
  const std::string& strId = vecIds()[uNodes - 1];
  if (T::pFind(tree.root, strId) != tree.vecNode.back()) state.SkipWithError("deep search missed");
  for (auto _ : state) benchmark::DoNotOptimize(T::pFind(tree.root, strId));
  vPerNode(state, uNodes);
}

template <class T>
void BM_Owner(benchmark::State& state) {
  const auto uNodes = static_cast<std::size_t>(state.range(0));
  BuiltTree<T> tree(uNodes);
  const std::string& strId = vecIds()[uNodes - 1];
  if (T::pOwner(tree.root, strId) != tree.vecNode[uParent(uNodes - 1)])
    state.SkipWithError("owner search missed");
  for (auto _ : state) benchmark::DoNotOptimize(T::pOwner(tree.root, strId));
  vPerNode(state, uNodes);
}

// Removes the root's first child: an eighth of the tree.
template <class T>
void BM_RemoveSubtree(benchmark::State& state) {
  const auto uNodes = static_cast<std::size_t>(state.range(0));
  std::vector<typename T::NodeT*> vecNode;
  vecNode.reserve(uNodes);
  const std::size_t uRemoved = uSubtreeSize(1, uNodes);
  for (auto _ : state) {
    RootSlot<T> root = rootSlotMake<T>();
    vUntimed(state, [&] { vBuild<T>(*root, uNodes, vecNode); });
    T::remove(*root, vecIds()[1]);
    vFreeUntimed<T>(state, root);
  }
  vPerNode(state, uRemoved);
}

template <class T>
void BM_Destroy(benchmark::State& state) {
  const auto uNodes = static_cast<std::size_t>(state.range(0));
  std::vector<typename T::NodeT*> vecNode;
  vecNode.reserve(uNodes);
  for (auto _ : state) {
    RootSlot<T> root = rootSlotMake<T>();
    vUntimed(state, [&] { vBuild<T>(*root, uNodes, vecNode); });
    root.reset();
  }
  vPerNode(state, uNodes);
}

// Heap bytes per node of a tree of 10^5 nodes.
template <class T>
void BM_Memory(benchmark::State& state) {
  const std::size_t uNodes = 100000;
  std::vector<typename T::NodeT*> vecNode;
  vecNode.reserve(uNodes);
  double dBytesPerNode = 0;
  for (auto _ : state) {
    RootSlot<T> root = rootSlotMake<T>();
    const std::int64_t iBefore = iHeapLive;
    vBuild<T>(*root, uNodes, vecNode);
    dBytesPerNode = static_cast<double>(iHeapLive - iBefore) / static_cast<double>(uNodes);
    vFreeUntimed<T>(state, root);
  }
  state.counters["bytes_per_node"] = dBytesPerNode;
  if constexpr (std::is_same_v<T, ModuleTree>) {
    // The floor of this layout: the map entry, measured as the cost of a
    // child whose strings need no buffer, plus the identifier's buffer in
    // the key and in strId.
    definition::Node node;
    const std::int64_t iBefore = iHeapLive;
    node.nodeAdd("", "", "");
    const auto iEntry = iHeapLive - iBefore;
    state.counters["floor_bytes_per_node"] =
        static_cast<double>(iEntry) + 2.0 * static_cast<double>(vecIds()[1].size() + 1);
  }
}

// A chain of 10^6 nodes, one below the other: only the module handles it.
void BM_ChainBuildAndDestroy(benchmark::State& state) {
  const auto uNodes = static_cast<std::size_t>(state.range(0));
  const auto& vecId = vecIds();
  for (auto _ : state) {
    definition::Node root("root", "", "");
    definition::Node* pNode = &root;
    for (std::size_t u = 1; u < uNodes; ++u) pNode = &pNode->nodeAdd(vecId[u], kText1, kText2);
  }
  vPerNode(state, uNodes);
}

void BM_ChainSearchMiss(benchmark::State& state) {
  const auto uNodes = static_cast<std::size_t>(state.range(0));
  const auto& vecId = vecIds();
  definition::Node root("root", "", "");
  definition::Node* pNode = &root;
  for (std::size_t u = 1; u < uNodes; ++u) pNode = &pNode->nodeAdd(vecId[u], kText1, kText2);
  for (auto _ : state) benchmark::DoNotOptimize(root.pNodeFindRecursive(kstrMissing));
  vPerNode(state, uNodes);
}

#define OLK_BENCH_SIZES RangeMultiplier(10)->Range(1000, kMaxNodes)->Unit(benchmark::kMicrosecond)
#define OLK_BENCH_ALL(T)                                                       \
  BENCHMARK_TEMPLATE(BM_Build, T)->OLK_BENCH_SIZES->Complexity(benchmark::oN); \
  BENCHMARK_TEMPLATE(BM_Update, T)->OLK_BENCH_SIZES;                           \
  BENCHMARK_TEMPLATE(BM_Lookup, T)->OLK_BENCH_SIZES;                           \
  BENCHMARK_TEMPLATE(BM_SearchMiss, T)->OLK_BENCH_SIZES;                       \
  BENCHMARK_TEMPLATE(BM_SearchDeep, T)->OLK_BENCH_SIZES;                       \
  BENCHMARK_TEMPLATE(BM_Owner, T)->OLK_BENCH_SIZES;                            \
  BENCHMARK_TEMPLATE(BM_RemoveSubtree, T)->OLK_BENCH_SIZES;                    \
  BENCHMARK_TEMPLATE(BM_Destroy, T)->OLK_BENCH_SIZES;                          \
  BENCHMARK_TEMPLATE(BM_Memory, T)->Iterations(1)->Unit(benchmark::kMillisecond)

OLK_BENCH_ALL(ModuleTree);
OLK_BENCH_ALL(ReferenceTree);
#ifdef OLK_BENCH_HAVE_PTREE
OLK_BENCH_ALL(PtreeTree);
#endif
#ifdef OLK_BENCH_HAVE_JSON
OLK_BENCH_ALL(JsonTree);
#endif
BENCHMARK(BM_ChainBuildAndDestroy)->Arg(kMaxNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainSearchMiss)->Arg(kMaxNodes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace olk::bench

int main(int argc, char** argv) {
#ifndef OLK_BENCH_HAVE_PTREE
  std::fprintf(stderr, "boost::property_tree not found: its benchmarks are skipped\n");
#endif
#ifndef OLK_BENCH_HAVE_JSON
  std::fprintf(stderr, "nlohmann::json not found: its benchmarks are skipped\n");
#endif
  (void)olk::bench::vecIds();  // made before any benchmark, so that no timing pays for them
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
