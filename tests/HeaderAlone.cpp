// The public headers on their own, compiled with every warning of the
// project, as C++17 and as C++20: a caller needs nothing else to include
// them. Tools.hpp brings Walk.hpp and Node.hpp with it. CI's clang-tidy
// reads the headers' templates through this file too, so each is used.
#include <olk/definition/Tools.hpp>

#include <string_view>
#include <vector>

bool boHeaderAloneCompiles() {
  using namespace olk::definition;
  Node node("id", "", "");
  std::size_t uSteps = 0;
  for (auto& step : Walk(node, WalkOrder::kPreAndPost)) uSteps += step.node().strId.size();
  const std::vector<std::string_view> vecIds = {"id"};
  return !node.boHasChildren() && node.pNodeByIdGet("id") == &node && uSubtreeNodes(node) == 1 &&
         uSteps == 4 && pNodeAtPath(node, vecIds) == nullptr && pNodeAtPath(node, {"id"}) == nullptr &&
         pNodeAtPath(static_cast<const Node&>(node), "id", '/') == nullptr;
}
