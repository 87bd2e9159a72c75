// Misuses of the walk and the tools that must not compile. misuse.cmake
// compiles this file once for each OLK_MISUSE case, and expects exactly one
// error there, which names the deleted overload or says what is wrong;
// without OLK_MISUSE, the same calls made right must compile.
#include <olk/definition/Tools.hpp>

#include <string_view>
#include <utility>
#include <vector>

using namespace olk::definition;

#if !defined(OLK_MISUSE)
#define OLK_MISUSE 0
#endif

std::size_t uMisuse(Node& root, const Node& rootConst, std::vector<std::string_view>& vecPath) {
  std::size_t uSteps = 0;
#if OLK_MISUSE == 1  // a walk of a temporary tree
  for (const auto& step : ConstWalk(nodeCopy(root))) uSteps += step.uDepth();
#elif OLK_MISUSE == 2   // a const walk of a const node taken as a temporary
  ConstWalk walk(std::move(rootConst));
#elif OLK_MISUSE == 3   // a mutable walk of a temporary
  Walk walk(Node("x", "", ""));
#elif OLK_MISUSE == 4   // a mutable walk of a const node
  Walk walk(rootConst);
#elif OLK_MISUSE == 5   // a child of a temporary
  uSteps += pNodeChildGet(nodeCopy(root), "a") != nullptr;
#elif OLK_MISUSE == 6   // a text path into a temporary
  uSteps += pNodeAtPath(nodeCopy(root), "a/b") != nullptr;
#elif OLK_MISUSE == 7   // identifiers into a temporary
  uSteps += pNodeAtPath(nodeCopy(root), {"a", "b"}) != nullptr;
#elif OLK_MISUSE == 8   // a range of identifiers into a const node taken as a temporary
  uSteps += pNodeAtPath(std::move(rootConst), vecPath) != nullptr;
#elif OLK_MISUSE == 9   // a search of a temporary
  uSteps += pNodeFind(nodeCopy(root), "a") != nullptr;
#elif OLK_MISUSE == 10  // views into a temporary
  uSteps += boPathFind(nodeCopy(root), "a", vecPath);
#elif OLK_MISUSE == 11  // a graft of a node not moved in
  uSteps += nodeGraft(root, root.mapChildren.begin()->second).mapChildren.size();
#elif OLK_MISUSE == 12  // a copy of a tree without nodeCopy
  const Node copy = rootConst;
#else                   // right
  for (const auto& step : ConstWalk(rootConst)) uSteps += step.uDepth();
  for (auto& step : Walk(root)) uSteps += step.uDepth();
  uSteps += pNodeChildGet(rootConst, "a") != nullptr;
  uSteps += pNodeAtPath(root, "a/b") != nullptr;
  uSteps += pNodeAtPath(root, {"a", "b"}) != nullptr;
  uSteps += pNodeAtPath(rootConst, vecPath) != nullptr;
  uSteps += pNodeFind(root, "a") != nullptr;
  uSteps += boPathFind(rootConst, "a", vecPath);
  uSteps += nodeGraft(root, Node("x", "", "")).mapChildren.size();
  uSteps += nodeGraftCopy(root, rootConst).mapChildren.size();
  const Node copy = nodeCopy(rootConst);
  uSteps += copy.mapChildren.size();
#endif
  return uSteps;
}
