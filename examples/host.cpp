// An example host: builds a small tree of definitions, updates a node,
// searches the tree, goes down a path, walks and prints the tree, copies it
// and removes a subtree.
#include <olk/definition/Node.hpp>
#include <olk/definition/Tools.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using olk::definition::ConstWalk;
using olk::definition::Item;
using olk::definition::Node;
using olk::definition::WalkOrder;

int main() {
  // The host owns the root; the module files every node below it.
  Node root("catalogue", "Catalogue", "all definitions");

  // nodeAdd returns the child, so a path is built in one expression.
  root.nodeAdd("shapes", "Shapes", "")
      .nodeAdd("circle", "Circle", "round")
      .nodeAdd("radius", "Radius", "1.0");
  Node& colours = root.nodeAdd("colours", "Colours", "");
  colours.nodeAdd("red", "Red", "#ff0000");
  colours.nodeAdd(Item{"green", "Green", "#00ff00"});
  colours.nodeAdd("blue", "Blue", "#0000ff");
  colours.nodeAdd("colours", "Colours", "a child may carry its parent's identifier");

  std::printf("The tree as an outline, children in identifier order:\n");
  olk::definition::vOutlinePrint(std::cout, root);

  // Adding under an identifier that is filed already updates that child in place.
  Node& red = colours.nodeAdd("red", "Red", "#e00000");
  std::printf("\nUpdated %s: \"%s\", still at the same address: %s\n", red.strId.c_str(),
              red.strText2.c_str(), &red == colours.pNodeByIdGet("red") ? "yes" : "no");

  // Searches reach any depth; the owner is the node that holds the match among its children.
  if (const Node* pRadius = root.pNodeFindRecursive("radius"))
    std::printf("Found %s = %s\n", pRadius->strId.c_str(), pRadius->strText2.c_str());
  if (Node* pOwner = root.pNodeOwnerFind("radius"))
    std::printf("Owner of radius: %s\n", pOwner->strId.c_str());
  std::vector<std::string_view> vecPath;
  if (olk::definition::boPathFind(root, "radius", vecPath)) {
    std::printf("Path to radius: ");
    for (const std::string_view svKey : vecPath)
      std::printf("/%.*s", static_cast<int>(svKey.size()), svKey.data());
    std::printf("\n");
  }

  // Going down a path takes the child-only lookup: pNodeByIdGet("colours")
  // on colours would answer with colours itself.
  const Node* pInner = olk::definition::pNodeAtPath(root, "colours/colours", '/');
  std::printf("colours/colours: \"%s\"\n", pInner ? pInner->strText2.c_str() : "none");

  // A walk, here with a step after each subtree too, to print the number of
  // nodes below each node on the way back up.
  std::printf("\nNodes below each node:\n");
  std::vector<std::size_t> vecBelow;  // one count for each level on the way down
  for (const auto& step : ConstWalk(root, WalkOrder::kPreAndPost)) {
    if (!step.boLeaving()) {
      vecBelow.push_back(0);
      continue;
    }
    const std::size_t uBelow = vecBelow.back();
    vecBelow.pop_back();
    if (!vecBelow.empty()) vecBelow.back() += uBelow + 1;
    std::printf("%*s%s: %zu\n", static_cast<int>(2 * step.uDepth()), "", step.node().strId.c_str(), uBelow);
  }

  // A deep copy is a tree of its own.
  const Node copy = olk::definition::nodeCopy(root);

  // Removing a child removes everything below it.
  Node* pShapesOwner = root.pNodeOwnerFind("shapes");
  if (pShapesOwner) pShapesOwner->vNodeRemove("shapes");
  std::printf("\nAfter removing shapes:\n");
  olk::definition::vOutlinePrint(std::cout, root);
  std::printf("radius is %s; the copy has %zu nodes, the tree %zu\n",
              root.pNodeFindRecursive("radius") ? "still there" : "gone with its subtree",
              olk::definition::uSubtreeNodes(copy), olk::definition::uSubtreeNodes(root));

  // Destroying the root, here at the end of main, frees the whole tree.
  return 0;
}
