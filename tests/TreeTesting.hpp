#ifndef OLK_DEFINITION_TESTS_TREE_TESTING_HPP
#define OLK_DEFINITION_TESTS_TREE_TESTING_HPP

#include <olk/definition/Node.hpp>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace olk::test {

using definition::Item;
using definition::Node;

// Whether std::string is libstdc++'s copy-on-write string
// (_GLIBCXX_USE_CXX11_ABI=0): no small-string buffer, so every non-empty
// string has a heap buffer, and copies share it until one is written.
#if defined(__GLIBCXX__) && !_GLIBCXX_USE_CXX11_ABI
inline constexpr bool kboCopyOnWrite = true;
#else
inline constexpr bool kboCopyOnWrite = false;
#endif

// One node of a tree as a test sees it: where it is, what it holds, and its
// address, so that a comparison also catches a node that moved.
struct NodeState {
  std::size_t uDepth;
  std::string strKey;
  std::string strId;
  std::string strText1;
  std::string strText2;
  const Node* pNode;

  bool operator==(const NodeState& other) const {
    return std::tie(uDepth, strKey, strId, strText1, strText2, pNode) ==
           std::tie(other.uDepth, other.strKey, other.strId, other.strText1, other.strText2, other.pNode);
  }
  friend std::ostream& operator<<(std::ostream& os, const NodeState& state) {
    return os << '{' << state.uDepth << " '" << state.strKey << "' '" << state.strId << "' '"
              << state.strText1 << "' '" << state.strText2 << "' " << state.pNode << '}';
  }
};

// A copy of str in a buffer of its own: a copy-on-write string's copy would
// share str's buffer, and so change what an update of str must do.
inline std::string strOwnCopy(const std::string& str) { return std::string(str.data(), str.size()); }

inline Item itemOwnCopy(const Item& item) {
  return Item{strOwnCopy(item.strId), strOwnCopy(item.strText1), strOwnCopy(item.strText2)};
}

// The whole tree below and including root, in depth-first order.
inline std::vector<NodeState> vecTreeState(const Node& root) {
  std::vector<NodeState> vecState;
  std::vector<std::tuple<std::size_t, const std::string*, const Node*>> vecTodo{{0, &root.strId, &root}};
  while (!vecTodo.empty()) {
    auto [uDepth, pstrKey, pNode] = vecTodo.back();
    vecTodo.pop_back();
    vecState.push_back({uDepth, strOwnCopy(*pstrKey), strOwnCopy(pNode->strId), strOwnCopy(pNode->strText1),
                        strOwnCopy(pNode->strText2), pNode});
    for (auto it = pNode->mapChildren.rbegin(); it != pNode->mapChildren.rend(); ++it)
      vecTodo.emplace_back(uDepth + 1, &it->first, &it->second);
  }
  return vecState;
}

// Grows a random tree below node, iDepth levels at most, over a small
// alphabet, so that identifiers repeat across branches and levels and a
// child may carry its parent's identifier, with a few nodes renamed behind
// their keys.
inline void vRandomTreeGrow(Node& node, std::mt19937& rng, int iDepth) {
  using namespace std::string_literals;
  static const std::vector<std::string> kvecAlphabet = {"", "a", "b", "A", "ab", "\x80", "\xff", "a\0"s};
  std::uniform_int_distribution<int> distChildren(0, iDepth == 0 ? 0 : 4);
  std::uniform_int_distribution<std::size_t> distId(0, kvecAlphabet.size() - 1);
  const int iChildren = distChildren(rng);
  for (int i = 0; i < iChildren; ++i) {
    Node& child = node.nodeAdd(kvecAlphabet[distId(rng)], "", "");
    if (rng() % 16 == 0) child.strId = kvecAlphabet[distId(rng)];
    vRandomTreeGrow(child, rng, iDepth - 1);
  }
}

// A text long enough to live on the heap, distinct for each seed.
inline std::string strLong(char chSeed, std::size_t uLength = 40) {
  std::string str(uLength, chSeed);
  str.front() = '<';
  str.back() = '>';
  return str;
}

// Runs fn on a new thread and waits for it: its stack uBytes, at pvStack if
// that is not null, else wherever the system puts it. An exception that
// escapes fn is rethrown here.
inline void vRunOnThread(void* pvStack, std::size_t uBytes, const std::function<void()>& fn) {
  struct Job {
    const std::function<void()>* pfn;
    std::exception_ptr pException;
  } job{&fn, nullptr};
  auto pvRun = [](void* pv) -> void* {
    Job& jobRun = *static_cast<Job*>(pv);
    try {
      (*jobRun.pfn)();
    } catch (...) {
      jobRun.pException = std::current_exception();
    }
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
#if defined(_WIN32)
  int iError =
      pvStack != nullptr ? -1 : pthread_attr_setstacksize(&attr, uBytes);  // winpthreads has no setstack
#else
  int iError = pvStack != nullptr ? pthread_attr_setstack(&attr, pvStack, uBytes)
                                  : pthread_attr_setstacksize(&attr, uBytes);
#endif
  pthread_t thread;
  if (iError == 0) iError = pthread_create(&thread, &attr, pvRun, &job);
  pthread_attr_destroy(&attr);
  if (iError != 0) throw std::runtime_error("cannot start a thread with that stack");
  pthread_join(thread, nullptr);
  if (job.pException) std::rethrow_exception(job.pException);
}

// 16 KiB, or the system's minimum where that is larger.
inline std::size_t uSmallestStack() {
#if defined(_SC_THREAD_STACK_MIN)
  const long lMin = sysconf(_SC_THREAD_STACK_MIN);
#else
  const long lMin = 0;
#endif
  return std::max<std::size_t>(16 * 1024, lMin > 0 ? static_cast<std::size_t>(lMin) : 0);
}

// Runs fn on a new thread with a stack of uBytes and waits for it.
inline void vRunOnStack(std::size_t uBytes, const std::function<void()>& fn) {
  vRunOnThread(nullptr, uBytes, fn);
}

#if !defined(_WIN32)
// The bytes of stack fn takes: run on a new thread whose stack is a buffer
// of uBytes, after one allocation and release there (which set up the
// allocator's state for the thread, and go deep the first time), the
// buffer below the stack pointer is filled with a pattern; the lowest byte
// fn leaves changed tells how deep it went from where it was called.
inline std::size_t uStackUsed(std::size_t uBytes, const std::function<void()>& fn) {
  constexpr unsigned char kuPattern = 0xA5;
  constexpr std::size_t kPage = 4096;
  std::vector<unsigned char> vecStack(uBytes + kPage);
  unsigned char* const pBottom =
      vecStack.data() + (kPage - reinterpret_cast<std::uintptr_t>(vecStack.data()) % kPage);
  const unsigned char* pStart = nullptr;
  vRunOnThread(pBottom, uBytes, [&] {
    delete new std::string(64, 'w');
    volatile unsigned char uHere = 0;
    // Everything well below this frame; the loop itself calls nothing.
    const std::size_t uBelow =
        reinterpret_cast<std::uintptr_t>(&uHere) - 512 - reinterpret_cast<std::uintptr_t>(pBottom);
    volatile unsigned char* const pPaint = pBottom;
    for (std::size_t u = 0; u < uBelow; ++u) pPaint[u] = kuPattern;
    pStart = pBottom + uBelow;
    fn();
  });
  const unsigned char* p = pBottom;
  while (p < pStart && *p == kuPattern) ++p;
  return static_cast<std::size_t>(pStart - p);
}
#endif

}  // namespace olk::test

#endif
