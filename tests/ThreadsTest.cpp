// Concurrent use as the module allows it: readers share one tree while
// other threads build and prune trees of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TreeTesting.hpp"

namespace olk::test {
namespace {

TEST(Threads, ReadersShareATreeWhileWritersUseTheirOwn) {
  Node shared("shared", "", "");
  for (int i = 0; i < 64; ++i) {
    Node& branch = shared.nodeAdd("b" + std::to_string(i), "", "");
    for (int j = 0; j < 16; ++j) branch.nodeAdd("leaf" + std::to_string(i * 16 + j), "text", "");
  }
  const Node* pExpected = shared.pNodeFindRecursive("leaf1000");
  ASSERT_NE(pExpected, nullptr);

  std::atomic<int> iMismatches{0};
  std::vector<std::thread> vecThread;
  for (int iReader = 0; iReader < 8; ++iReader) {
    vecThread.emplace_back([&shared, &iMismatches, pExpected] {
      for (int k = 0; k < 200; ++k) {
        if (shared.pNodeFindRecursive("leaf1000") != pExpected) ++iMismatches;
        if (shared.pNodeFindRecursive("missing") != nullptr) ++iMismatches;
        if (shared.pNodeOwnerFind("leaf1000") != shared.pNodeByIdGet("b62")) ++iMismatches;
        if (!shared.boHasChildren()) ++iMismatches;
      }
    });
  }
  for (int iWriter = 0; iWriter < 4; ++iWriter) {
    vecThread.emplace_back([&iMismatches, iWriter] {
      for (int k = 0; k < 50; ++k) {
        Node own("own", "", "");
        Node* pNode = &own;
        for (int j = 0; j < 40; ++j) pNode = &pNode->nodeAdd(std::to_string(iWriter * 100 + j), "t", "");
        own.nodeAdd("extra", "", "");
        own.vNodeRemove(std::to_string(iWriter * 100));
        if (own.mapChildren.size() != 1) ++iMismatches;
      }
    });
  }
  for (std::thread& thread : vecThread) thread.join();
  EXPECT_EQ(iMismatches.load(), 0);
}

}  // namespace
}  // namespace olk::test
