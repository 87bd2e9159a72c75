// Benchmarks: the module against the plain reference tree and the peers
// built in, doing the same work on the same shapes. Every benchmark is named
// <operation>/<shape>/<tree>; times are reported per node (the counter
// per_node, in seconds). bench/report.py runs each in a process of its own.
//
// Operations: Build (add-or-update of every node into an empty tree),
// BuildBlind (appending without a lookup, where a tree offers it), Update
// (add-or-update of every node again, new texts), Lookup (every node among
// its parent's children), SearchMiss (a depth-first search that finds
// nothing), SearchDeep and Owner (a search for the last node made level by
// level, and for its owner), Remove (each child of the root removed with its
// subtree, one call each, in identifier order), Destroy (the whole tree),
// Memory (heap bytes per node, from
// malloc's own count), Readers (threads searching and looking up in one
// shared tree; throughput in nodes a second; Readers/none/spin and
// Readers/private-*/chase are the controls, threads that touch no memory at
// all and threads that each read memory of their own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Shapes.hpp"

namespace olk::bench {
namespace {

void vPerNode(benchmark::State& state, std::size_t uNodes) {
  state.counters["per_node"] =
      benchmark::Counter(static_cast<double>(uNodes),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs fn with the clock stopped: the building and freeing of trees that a
// benchmark needs around the work it times.
template <class Fn>
void vUntimed(benchmark::State& state, Fn fn) {
  state.PauseTiming();
  fn();
  state.ResumeTiming();
}

// Page faults the process has taken so far: building a large tree touches
// fresh memory, and the kernel's work for it is part of the time.
long iPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

template <class T>
void vBuildBench(benchmark::State& state, const Shape& shape, bool boBlind) {
  long iFaults = 0;
  for (auto _ : state) {
    std::unique_ptr<BuiltTree<T>> pTree;
    long iBefore = 0;
    vUntimed(state, [&] {
      pTree = std::make_unique<BuiltTree<T>>();
      pTree->vecHandle.reserve(shape.uNodes());
      iBefore = iPageFaults();
    });
    pTree->vBuild(shape, boBlind);
    vUntimed(state, [&] {
      iFaults += iPageFaults() - iBefore;
      pTree.reset();
    });
  }
  vPerNode(state, shape.uNodes() - 1);
  state.counters["faults_per_node"] = static_cast<double>(iFaults) / static_cast<double>(state.iterations()) /
                                      static_cast<double>(shape.uNodes() - 1);
}

template <class T>
void vUpdateBench(benchmark::State& state, const Shape& shape) {
  BuiltTree<T> tree(shape);
  tree.vHandlesRefresh(shape);
  bool boOther = false;
  for (auto _ : state) {
    boOther = !boOther;
    for (std::size_t u = 1; u < shape.uNodes(); ++u)
      benchmark::DoNotOptimize(T::hAdd(tree.vecHandle[shape.vecParent[u]], shape.vecId[u],
                                       boOther ? kstrText1b : kstrText1, boOther ? kstrText2b : kstrText2));
  }
  vPerNode(state, shape.uNodes() - 1);
}

template <class T>
void vLookupBench(benchmark::State& state, const Shape& shape) {
  BuiltTree<T> tree(shape);
  tree.vHandlesRefresh(shape);
  for (auto _ : state)
    for (std::size_t u = 1; u < shape.uNodes(); ++u)
      benchmark::DoNotOptimize(T::hChild(tree.vecHandle[shape.vecParent[u]], shape.vecId[u]));
  vPerNode(state, shape.uNodes() - 1);
}

template <class T>
void vSearchBench(benchmark::State& state, const Shape& shape, const char* szWhich) {
  BuiltTree<T> tree(shape);
  tree.vHandlesRefresh(shape);
  const std::string strWhich = szWhich;
  const auto hRoot = tree.vecHandle[0];
  const std::string& strId = strWhich == "miss" ? kstrMissing : shape.vecId[shape.uDeep];
  const typename T::Handle hExpected = strWhich == "miss"    ? typename T::Handle{}
                                       : strWhich == "owner" ? tree.vecHandle[shape.vecParent[shape.uDeep]]
                                                             : tree.vecHandle[shape.uDeep];
  auto hSearch = [&] { return strWhich == "owner" ? T::hOwner(hRoot, strId) : T::hFind(hRoot, strId); };
  if (hSearch() != hExpected) state.SkipWithError("the search finds another node");
  for (auto _ : state) benchmark::DoNotOptimize(hSearch());
  vPerNode(state, shape.uNodes());
}

template <class T>
void vRemoveBench(benchmark::State& state, const Shape& shape) {
  for (auto _ : state) {
    std::unique_ptr<BuiltTree<T>> pTree;
    vUntimed(state, [&] { pTree = std::make_unique<BuiltTree<T>>(shape); });
    for (const std::size_t u : shape.vecRootChildren) T::vRemove(pTree->vecHandle[0], shape.vecId[u]);
    vUntimed(state, [&pTree] { pTree.reset(); });
  }
  vPerNode(state, shape.uNodes() - 1);
}

template <class T>
void vDestroyBench(benchmark::State& state, const Shape& shape) {
  for (auto _ : state) {
    std::unique_ptr<BuiltTree<T>> pTree;
    vUntimed(state, [&] { pTree = std::make_unique<BuiltTree<T>>(shape); });
    pTree->pRoot.reset();
    vUntimed(state, [&pTree] { pTree.reset(); });
  }
  vPerNode(state, shape.uNodes());
}

#if defined(__GLIBC__)
std::size_t uHeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

template <class T>
void vMemoryBench(benchmark::State& state, const Shape& shape) {
  double dBytesPerNode = 0;
  for (auto _ : state) {
    const std::size_t uBefore = uHeapInUse();
    BuiltTree<T> tree;
    tree.vBuild(shape);
    tree.vecHandle = {};  // the benchmark's own handles are not the tree's memory
    dBytesPerNode = (static_cast<double>(uHeapInUse()) - static_cast<double>(uBefore)) /
                    static_cast<double>(shape.uNodes());
  }
  state.counters["bytes_per_node"] = dBytesPerNode;
}
#endif

// Each thread searches the whole shared tree for an identifier it does not
// hold, then looks every node up among its parent's children. Nothing a
// reader does writes to memory another thread reads.
template <class T>
void vReadersBench(benchmark::State& state, const Shape& shape) {
  static std::once_flag onceBuilt;
  static BuiltTree<T>* pTree = nullptr;
  std::call_once(onceBuilt, [&] {
    pTree = new BuiltTree<T>(shape);  // lives as long as the process
    pTree->vHandlesRefresh(shape);
  });
  const BuiltTree<T>& tree = *pTree;
  for (auto _ : state) {
    benchmark::DoNotOptimize(T::hFind(tree.vecHandle[0], kstrMissing));
    for (std::size_t u = 1; u < shape.uNodes(); ++u)
      benchmark::DoNotOptimize(T::hChild(tree.vecHandle[shape.vecParent[u]], shape.vecId[u]));
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<benchmark::IterationCount>(2 * shape.uNodes() - 1));
}

// The control for the readers: each thread runs arithmetic in registers and
// touches no memory, so its efficiency is what the machine itself gives N
// threads (clock rates, the host's other load).
void vSpinBench(benchmark::State& state) {
  constexpr std::uint64_t kSteps = 100000;
  std::uint64_t u = static_cast<std::uint64_t>(state.thread_index()) + 1;
  for (auto _ : state) {
    for (std::uint64_t k = 0; k < kSteps; ++k) u = u * 6364136223846793005u + 1442695040888963407u;
    benchmark::DoNotOptimize(u);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(kSteps));
}

// The second control: each thread follows a random cycle, one 64-byte line
// a step, through a buffer of its own of uBytes. Nothing is shared, so what
// it loses with N threads is what the machine costs any reader of that much
// memory (caches and cores it shares with other threads, on this machine or
// on its host).
void vChaseBench(benchmark::State& state, std::size_t uBytes) {
  constexpr std::size_t kLine = 64 / sizeof(std::uint64_t);
  constexpr std::uint64_t kSteps = 100000;
  const std::size_t uLines = uBytes / 64;
  std::vector<std::uint64_t> vecNext(uLines * kLine);
  std::vector<std::size_t> vecCycle(uLines);
  for (std::size_t u = 0; u < uLines; ++u) vecCycle[u] = u;
  std::mt19937_64 rng(static_cast<std::uint64_t>(state.thread_index()) + 1);
  for (std::size_t u = uLines - 1; u > 0; --u) std::swap(vecCycle[u], vecCycle[rng() % u]);  // one cycle
  for (std::size_t u = 0; u < uLines; ++u) vecNext[u * kLine] = vecCycle[u] * kLine;
  std::uint64_t uAt = 0;
  for (auto _ : state) {
    for (std::uint64_t k = 0; k < kSteps; ++k) uAt = vecNext[uAt];
    benchmark::DoNotOptimize(uAt);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(kSteps));
}

// A chain of 10^6 nodes, one below the other: only the module handles it.
void vChainBuildAndDestroy(benchmark::State& state) {
  const Shape& shape = shapeGet("complete-1000000");
  for (auto _ : state) {
    definition::Node root("root", "", "");
    definition::Node* pNode = &root;
    for (std::size_t u = 1; u < shape.uNodes(); ++u)
      pNode = &pNode->nodeAdd(shape.vecId[u], kstrText1, kstrText2);
  }
  vPerNode(state, shape.uNodes());
}

void vChainSearchMiss(benchmark::State& state) {
  const Shape& shape = shapeGet("complete-1000000");
  definition::Node root("root", "", "");
  definition::Node* pNode = &root;
  for (std::size_t u = 1; u < shape.uNodes(); ++u)
    pNode = &pNode->nodeAdd(shape.vecId[u], kstrText1, kstrText2);
  for (auto _ : state) benchmark::DoNotOptimize(root.pNodeFindRecursive(kstrMissing));
  vPerNode(state, shape.uNodes());
}

// Registers a benchmark whose shape is made only when it runs.
template <class Fn>
benchmark::internal::Benchmark* pRegister(const std::string& strName, const std::string& strShape, Fn fn) {
  return benchmark::RegisterBenchmark(
      strName.c_str(), [strShape, fn](benchmark::State& state) { fn(state, shapeGet(strShape)); });
}

template <class T>
void vRegisterTree(const std::string& strShape) {
  const std::string strSuffix = "/" + strShape + "/" + T::kszName;
  const auto unit = benchmark::kMicrosecond;
  pRegister("Build" + strSuffix, strShape, [](auto& state, const Shape& shape) {
    vBuildBench<T>(state, shape, false);
  })->Unit(unit);
  if constexpr (T::kboBlindAppend)
    pRegister("BuildBlind" + strSuffix, strShape, [](auto& state, const Shape& shape) {
      vBuildBench<T>(state, shape, true);
    })->Unit(unit);
  pRegister("Update" + strSuffix, strShape, vUpdateBench<T>)->Unit(unit);
  pRegister("Lookup" + strSuffix, strShape, vLookupBench<T>)->Unit(unit);
  pRegister("SearchMiss" + strSuffix, strShape, [](auto& state, const Shape& shape) {
    vSearchBench<T>(state, shape, "miss");
  })->Unit(unit);
  pRegister("SearchDeep" + strSuffix, strShape, [](auto& state, const Shape& shape) {
    vSearchBench<T>(state, shape, "deep");
  })->Unit(unit);
  pRegister("Owner" + strSuffix, strShape, [](auto& state, const Shape& shape) {
    vSearchBench<T>(state, shape, "owner");
  })->Unit(unit);
  // Each iteration builds a tree untimed first: a fixed count of them, about
  // 10^6 nodes in all, bounds the run.
  const auto uNodes = std::stoul(strShape.substr(strShape.find('-') + 1));
  const auto iIterations =
      static_cast<benchmark::IterationCount>(std::clamp(1000000ul / uNodes, 3ul, 1000ul));
  pRegister("Remove" + strSuffix, strShape, vRemoveBench<T>)->Unit(unit)->Iterations(iIterations);
  pRegister("Destroy" + strSuffix, strShape, vDestroyBench<T>)->Unit(unit)->Iterations(iIterations);
#if defined(__GLIBC__)
  pRegister("Memory" + strSuffix, strShape, vMemoryBench<T>)->Iterations(1);
#endif
}

// 1, 2, 4, ... threads, and one for every core.
void vThreadsSet(benchmark::internal::Benchmark* pBench) {
  pBench->UseRealTime()->Unit(benchmark::kMillisecond);
  const unsigned uCores = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned u = 1; u < uCores; u *= 2) pBench->Threads(static_cast<int>(u));
  pBench->Threads(static_cast<int>(uCores));
}

template <class T>
void vRegisterReaders(const std::string& strShape) {
  vThreadsSet(pRegister("Readers/" + strShape + "/" + T::kszName, strShape, vReadersBench<T>));
}

void vRegisterAll() {
  for (const std::string& strShape : vecShapeNames())
    vForEachTree([&](auto tree) { vRegisterTree<decltype(tree)>(strShape); });
  for (const char* szShape : {"complete-1000", "complete-10000", "complete-1000000"}) {
    vRegisterReaders<ModuleTree>(szShape);
    vRegisterReaders<ReferenceTree>(szShape);
  }
  vThreadsSet(benchmark::RegisterBenchmark("Readers/none/spin", vSpinBench));
  // As large as the trees of 10^3 and 10^4 nodes.
  vThreadsSet(benchmark::RegisterBenchmark("Readers/private-320KiB/chase",
                                           [](benchmark::State& state) { vChaseBench(state, 320 * 1024); }));
  vThreadsSet(benchmark::RegisterBenchmark(
      "Readers/private-3MiB/chase", [](benchmark::State& state) { vChaseBench(state, 3 * 1024 * 1024); }));
  benchmark::RegisterBenchmark("ChainBuildAndDestroy/chain-1000000/module", vChainBuildAndDestroy)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ChainSearchMiss/chain-1000000/module", vChainSearchMiss)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace olk::bench

int main(int argc, char** argv) {
#ifndef OLK_BENCH_HAVE_PTREE
  std::fprintf(stderr, "boost::property_tree not found: its benchmarks are skipped\n");
#endif
#ifndef OLK_BENCH_HAVE_JSON
  std::fprintf(stderr, "nlohmann::json not found: its benchmarks are skipped\n");
#endif
#ifndef OLK_BENCH_HAVE_PUGIXML
  std::fprintf(stderr, "pugixml not found: its benchmarks are skipped\n");
#endif
#ifndef OLK_BENCH_HAVE_RAPIDJSON
  std::fprintf(stderr, "RapidJSON not found: its benchmarks are skipped\n");
#endif
  olk::bench::vRegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
