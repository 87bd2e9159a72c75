// Concurrent use as the module allows it: readers share one tree while
// other threads build and prune trees of their own.
#include <olk/definition/Tools.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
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

TEST(Threads, ConstWalksAndToolsShareATree) {
  // Readers walk, count, print, compare, copy and find paths in one tree
  // at once: none of it writes to the tree.
  Node shared("shared", "", "");
  for (int i = 0; i < 32; ++i) {
    Node* pNode = &shared.nodeAdd("b" + std::to_string(i), "text", "");
    for (int j = 0; j < 300; ++j) pNode = &pNode->nodeAdd("n" + std::to_string(j % 7), "t", "");
  }
  const Node copy = definition::nodeCopy(shared);
  std::ostringstream osExpected;
  definition::vOutlinePrint(osExpected, shared);
  const std::string strExpected = osExpected.str();
  const std::size_t uNodes = definition::uSubtreeNodes(shared);
  // The paths of the 32 deepest nodes, one after the other: each branch's
  // key, then 300 keys of two bytes, each after a separator.
  std::size_t uPathBytes = 0;
  for (int i = 0; i < 32; ++i) uPathBytes += ("b" + std::to_string(i)).size() + 300 * 3;
  std::atomic<int> iMismatches{0};
  std::vector<std::thread> vecThread;
  for (int iReader = 0; iReader < 8; ++iReader) {
    vecThread.emplace_back([&] {
      for (int k = 0; k < 5; ++k) {
        std::size_t uSteps = 0;
        for (const auto& step : definition::ConstWalk(shared, definition::WalkOrder::kPreAndPost))
          uSteps += step.boLeaving() ? 0 : 1;
        if (uSteps != uNodes || definition::uSubtreeDepth(shared) != 301) ++iMismatches;
        std::ostringstream os;
        definition::vOutlinePrint(os, shared);
        if (os.str() != strExpected || !definition::boTreeEqual(shared, copy)) ++iMismatches;
        std::vector<std::string_view> vecPath;
        if (!definition::boPathFind(shared, "n6", vecPath) ||
            definition::pNodeAtPath(shared, vecPath) != shared.pNodeFindRecursive("n6"))
          ++iMismatches;
        // Each reader's own tree: a copy grafted from the shared one, and
        // the shared one's outline read back.
        Node own("own", "", "");
        definition::nodeGraftCopy(own, shared);
        std::ostringstream osReadable;
        definition::vOutlinePrint(osReadable, shared, definition::OutlineForm::kReadable);
        if (!definition::boTreeEqual(own.mapChildren.at("shared"), shared) ||
            !definition::boTreeEqual(definition::nodeOutlineRead(osReadable.str()), shared))
          ++iMismatches;
        std::string strPath;
        for (const auto& step : definition::ConstWalk(shared))
          if (step.pNodeParent() != nullptr && step.uDepth() == 301) step.vPathAppend(strPath, "/");
        if (strPath.size() != uPathBytes) ++iMismatches;
      }
    });
  }
  for (std::thread& thread : vecThread) thread.join();
  EXPECT_EQ(iMismatches.load(), 0);
}

}  // namespace
}  // namespace olk::test
