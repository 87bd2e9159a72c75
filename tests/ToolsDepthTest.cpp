// The walk and the tools at any depth: a chain of a million nodes on the
// smallest stack a thread can have, in a host built at the optimisation of
// the build and again, as a second executable, at -O0; and the stack they
// take by depth.
#include <olk/definition/Tools.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "AllocationCounter.hpp"
#include "TreeTesting.hpp"

namespace olk::test {
namespace {

using definition::ConstWalk;
using definition::Walk;
using definition::WalkOrder;

// Whether this host is built with AddressSanitizer, whose frames are
// several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kboAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kboAddressSanitizer = true;
#else
constexpr bool kboAddressSanitizer = false;
#endif
#else
constexpr bool kboAddressSanitizer = false;
#endif

// The smallest stack, or 64 KiB for a host built with AddressSanitizer
// (the README gives its hosts that).
std::size_t uToolsStack() {
  return kboAddressSanitizer ? std::max<std::size_t>(64 * 1024, uSmallestStack()) : uSmallestStack();
}

// The most stack any tool takes, at any depth, in a host built without
// AddressSanitizer, as the README gives it.
constexpr std::size_t kToolStackBound = 8 * 1024;

constexpr std::size_t kDeepChain = 1000000;

// A chain of uLength nodes below root; every node carries strId.
Node& nodeChainBuild(Node& root, std::size_t uLength, const std::string& strId) {
  Node* pNode = &root;
  for (std::size_t u = 0; u < uLength; ++u) pNode = &pNode->nodeAdd(strId, "", "");
  return *pNode;
}

// A stream buffer that keeps only the count of bytes and lines, and the
// last line.
class CountingBuffer : public std::streambuf {
 public:
  std::size_t uBytes = 0;
  std::size_t uLines = 0;
  std::string strLine, strLastLine;

 protected:
  int_type overflow(int_type ch) override {
    if (ch == traits_type::eof()) return traits_type::not_eof(ch);
    ++uBytes;
    if (ch == '\n') {
      ++uLines;
      strLastLine.swap(strLine);
      strLine.clear();
    } else {
      strLine.push_back(static_cast<char>(ch));
    }
    return ch;
  }
};

// Every tool once, on a small tree.
void vToolsRun(Node& root) {
  for (const auto& step : ConstWalk(root, WalkOrder::kPreAndPost)) (void)step;
  std::vector<std::string_view> vecPath;
  (void)definition::boPathFind(root, "leaf", vecPath);
  (void)definition::pNodeAtPath(root, vecPath);
  (void)definition::pNodeFind(root, "leaf");
  (void)definition::uSubtreeDepth(root);
  CountingBuffer buffer;
  std::ostream os(&buffer);
  definition::vOutlinePrint(os, root);
  Node copy = definition::nodeCopy(root);
  (void)definition::boTreeEqual(copy, root);
  (void)copy.pNodeOwnerFind("leaf");
}

TEST(ToolsDepth, MillionNodeChainOnASmallStack) {
  const std::size_t uStack = uToolsStack();
  std::printf("a stack of %zu KiB\n", uStack / 1024);
  {
    // Once on the main thread first: the first call of a function through
    // the executable's PLT runs the dynamic linker's resolver, which takes
    // a few KiB of stack of its own (any program's first call does).
    Node root("root", "", "");
    nodeChainBuild(root, 300, "x").nodeAdd("leaf", "", "");
    vToolsRun(root);
  }
  Node root("root", "", "");
  Node& last = nodeChainBuild(root, kDeepChain, "x");
  last.nodeAdd("leaf", "", "");
  const Node& leaf = last.mapChildren.begin()->second;
  struct Check {
    const char* szName;
    std::function<void()> fn;
  };
  const Check aCheck[] = {
      {"walks in every order",
       [&] {
         for (const WalkOrder order : {WalkOrder::kPre, WalkOrder::kPost, WalkOrder::kPreAndPost}) {
           std::size_t uSteps = 0, uDeepest = 0;
           for (const auto& step : ConstWalk(root, order)) {
             ++uSteps;
             uDeepest = std::max(uDeepest, step.uDepth());
           }
           EXPECT_EQ(uSteps, (kDeepChain + 2) * (order == WalkOrder::kPreAndPost ? 2 : 1));
           EXPECT_EQ(uDeepest, kDeepChain + 1);
         }
       }},
      {"a walk that skips the last subtree",
       [&] {
         std::size_t uSteps = 0;
         for (auto& step : Walk(root)) {
           ++uSteps;
           if (&step.node() == &last) step.vSubtreeSkip();
         }
         EXPECT_EQ(uSteps, kDeepChain + 1);
       }},
      {"a walk that leaves a level half way down",
       [&] {
         std::size_t uSteps = 0;
         for (auto& step : ConstWalk(root, WalkOrder::kPreAndPost)) {
           ++uSteps;
           if (step.uDepth() == kDeepChain / 2) step.vLevelLeave();
         }
         EXPECT_EQ(uSteps, 2 * (kDeepChain / 2 + 1));
       }},
      {"counts",
       [&] {
         EXPECT_EQ(definition::uSubtreeNodes(root), kDeepChain + 2);
         EXPECT_EQ(definition::uSubtreeDepth(root), kDeepChain + 1);
       }},
      {"searches and paths",
       [&] {
         EXPECT_EQ(definition::pNodeFind(root, "leaf"), &leaf);
         std::vector<std::string_view> vecPath;
         ASSERT_TRUE(definition::boPathFind(root, "leaf", vecPath));
         EXPECT_EQ(vecPath.size(), kDeepChain + 1);
         EXPECT_EQ(vecPath.back(), "leaf");
         EXPECT_EQ(definition::pNodeAtPath(root, vecPath), &leaf);
       }},
      {"the outline",
       [&] {
         CountingBuffer buffer;
         std::ostream os(&buffer);
         definition::vOutlinePrint(os, root);
         EXPECT_EQ(buffer.uLines, kDeepChain + 2);
         EXPECT_EQ(buffer.strLastLine, std::string(2 * definition::kOutlineIndentLevels, ' ') + "[" +
                                           std::to_string(kDeepChain + 1) + "] \"leaf\" \"\" \"\"");
         EXPECT_LT(buffer.uBytes, 100 * (kDeepChain + 2));  // in proportion to the nodes
       }},
      {"a copy, compared and destroyed",
       [&] {
         Node copy = definition::nodeCopy(root);
         EXPECT_TRUE(definition::boTreeEqual(copy, root));
         copy.pNodeOwnerFind("leaf")->mapChildren.begin()->second.strText1 = "changed";
         EXPECT_FALSE(definition::boTreeEqual(copy, root));
       }},
      {"the parent and the path at the bottom",
       [&] {
         ConstWalk walk(root);
         while (walk.uDepth() <= kDeepChain) ASSERT_TRUE(walk.boNext());
         EXPECT_EQ(&walk.node(), &leaf);
         EXPECT_EQ(walk.pNodeParent(), &last);
         std::size_t uKeys = 0;
         walk.vPathForEach([&uKeys](std::string_view) { ++uKeys; });
         EXPECT_EQ(uKeys, kDeepChain + 1);
         std::string strPath;
         walk.vPathAppend(strPath, "/");
         EXPECT_EQ(strPath.size(), 2 * kDeepChain + 4);
         EXPECT_EQ(strPath.substr(strPath.size() - 6), "x/leaf");
       }},
      {"the outline read back, in either form",
       [&] {
         for (const definition::OutlineForm form :
              {definition::OutlineForm::kAscii, definition::OutlineForm::kReadable}) {
           std::ostringstream os;
           definition::vOutlinePrint(os, root, form);
           const Node nodeRead = definition::nodeOutlineRead(os.str());
           EXPECT_TRUE(definition::boTreeEqual(nodeRead, root));
         }
       }},
      {"grafts of the whole chain, moved and copied, and one refused",
       [&] {
         Node other("other", "", "");
         Node& copy = definition::nodeGraftCopy(other, root);
         EXPECT_EQ(definition::uSubtreeDepth(other), kDeepChain + 2);
         Node& moved = definition::nodeGraft(other.nodeAdd("below", "", ""), std::move(copy));
         EXPECT_EQ(definition::uSubtreeDepth(moved), kDeepChain + 1);
         Node* pBottom = moved.pNodeOwnerFind("leaf");
         ASSERT_NE(pBottom, nullptr);
         EXPECT_THROW(definition::nodeGraft(*pBottom, std::move(moved)), std::invalid_argument);
         EXPECT_TRUE(definition::boTreeEqual(moved, root));
       }},
  };
  for (const Check& check : aCheck) {
    SCOPED_TRACE(check.szName);
    vRunOnStack(uStack, check.fn);
  }
}

#if !defined(_WIN32)
TEST(ToolsDepth, StackUseDoesNotGrowWithDepth) {
  // Each tool takes as much stack on a chain of 10^5 nodes as on one of
  // 1000. fnMake prepares what the tool needs outside the measure (a
  // second tree, a text) and gives the call that is measured.
  using Call = std::function<void()>;
  struct Operation {
    const char* szName;
    std::function<Call(const Node& root)> fnMake;
  };
  const Operation aOperation[] = {
      {"a walk",
       [](const Node& root) -> Call {
         return [&root] {
           for (const auto& step : ConstWalk(root, WalkOrder::kPreAndPost)) (void)step;
         };
       }},
      {"counting",
       [](const Node& root) -> Call { return [&root] { EXPECT_GT(definition::uSubtreeNodes(root), 1u); }; }},
      {"a path found",
       [](const Node& root) -> Call {
         return [&root] {
           std::vector<std::string_view> vecPath;
           EXPECT_FALSE(definition::boPathFind(root, "missing", vecPath));
         };
       }},
      {"a path appended at the bottom",
       [](const Node& root) -> Call {
         return [&root] {
           ConstWalk walk(root);
           while (walk.boNext() && walk.node().boHasChildren()) {
           }
           std::string strPath;
           walk.vPathAppend(strPath, "/");
           EXPECT_FALSE(strPath.empty());
         };
       }},
      {"a copy, destroyed",
       [](const Node& root) -> Call {
         return [&root] {
           const Node copy = definition::nodeCopy(root);
           EXPECT_EQ(copy.mapChildren.size(), 1u);
         };
       }},
      {"a comparison",
       [](const Node& root) -> Call {
         auto pOther = std::make_shared<Node>(definition::nodeCopy(root));
         return [&root, pOther] { EXPECT_TRUE(definition::boTreeEqual(*pOther, root)); };
       }},
      {"a graft of a copy, destroyed",
       [](const Node& root) -> Call {
         return [&root] {
           Node other("other", "", "");
           definition::nodeGraftCopy(other, root);
           EXPECT_EQ(other.mapChildren.size(), 1u);
         };
       }},
      {"an outline printed",
       [](const Node& root) -> Call {
         return [&root] {
           CountingBuffer buffer;
           std::ostream os(&buffer);
           definition::vOutlinePrint(os, root, definition::OutlineForm::kReadable);
           EXPECT_GT(buffer.uLines, 1u);
         };
       }},
      {"an outline read, destroyed",
       [](const Node& root) -> Call {
         std::ostringstream os;
         definition::vOutlinePrint(os, root);
         auto pText = std::make_shared<const std::string>(os.str());
         return [pText] {
           std::istringstream is(*pText);
           const Node nodeRead = definition::nodeOutlineRead(is);
           EXPECT_EQ(nodeRead.mapChildren.size(), 1u);
         };
       }},
  };
  constexpr std::size_t kStack = 256 * 1024;
  for (const Operation& operation : aOperation) {
    SCOPED_TRACE(operation.szName);
    {
      Node root("root", "", "");
      nodeChainBuild(root, 1000, "x");
      operation.fnMake(root)();  // once before measuring: the first calls through the PLT
    }
    std::vector<std::size_t> vecUsed;
    const std::size_t auDepth[] = {2, 1000, 100000};
    for (const std::size_t uDepth : auDepth) {
      Node root("root", "", "");
      nodeChainBuild(root, uDepth, "x");
      const Call fnCall = operation.fnMake(root);
      vecUsed.push_back(uStackUsed(kStack, fnCall));
    }
    // Past the levels destruction recurses (copies are destroyed too), a
    // chain a hundred times deeper takes no more, give or take what the C
    // library's malloc takes as its heap grows.
    EXPECT_LE(vecUsed[2], vecUsed[1] + 256);
    if (!kboAddressSanitizer) {
      EXPECT_LE(vecUsed[2], kToolStackBound);
    }
    std::printf("%s, bytes of stack by depth:", operation.szName);
    for (std::size_t u = 0; u < vecUsed.size(); ++u) std::printf(" %zu: %zu", auDepth[u], vecUsed[u]);
    std::printf(" (a call's first 512 bytes are not seen)\n");
  }
}
#endif

}  // namespace
}  // namespace olk::test
