// The public headers on their own, compiled with every warning of the
// project, as C++17 and as C++20: a caller needs nothing else to include
// them. Tools.hpp brings Outline.hpp, Walk.hpp and Node.hpp with it. CI's
// clang-tidy reads the headers' templates through this file too, so each
// is used. As C++20, the walks are input ranges of input iterators.
#include <olk/definition/Tools.hpp>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#if __cplusplus >= 202002L
#include <iterator>
#include <ranges>
static_assert(std::input_iterator<olk::definition::Walk::Iterator>);
static_assert(std::input_iterator<olk::definition::ConstWalk::Iterator>);
static_assert(std::ranges::input_range<olk::definition::Walk>);
static_assert(std::ranges::input_range<olk::definition::ConstWalk>);
#endif

bool boHeaderAloneCompiles() {
  using namespace olk::definition;
  Node node("id", "", "");
  std::size_t uSteps = 0;
  std::string strPath;
  for (auto& step : Walk(node, WalkOrder::kPreAndPost)) {
    uSteps += step.node().strId.size() + (step.pNodeParent() == nullptr ? 0 : 1);
    step.vPathAppend(strPath, "/");
  }
  const std::vector<std::string_view> vecIds = {"id"};
  std::ostringstream os;
  vOutlinePrint(os, node, OutlineForm::kReadable);
  const Node nodeRead = nodeOutlineRead(os.str());
  Node& nodeGrafted = nodeGraft(node, Node("child", "", ""));
  vItemSet(node, Item{"id", "t1", "t2"});
  return !nodeRead.boHasChildren() && node.pNodeByIdGet("id") == &node && uSubtreeNodes(node) == 2 &&
         uSteps == 4 && pNodeAtPath(node, vecIds) == nullptr && pNodeAtPath(node, {"id"}) == nullptr &&
         pNodeAtPath(static_cast<const Node&>(node), "child") == &nodeGrafted && strPath.empty();
}
