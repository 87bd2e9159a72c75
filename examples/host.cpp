// An example host: builds a small tree of definitions, updates a node,
// searches the tree, goes down a path, walks and prints the tree, reads the
// print back, copies and grafts subtrees, and removes one.
#include <olk/definition/Node.hpp>
#include <olk/definition/Tools.hpp>

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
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
  const Node* pInner = olk::definition::pNodeAtPath(root, "colours/colours");  // split at '/'

  std::printf("colours/colours: \"%s\"\n", pInner ? pInner->strText2.c_str() : "none");

  // A walk, here with a step after each subtree too: each node's count of
  // nodes below it goes to its parent's on the way back up.
  std::printf("\nNodes below each node:\n");
  std::map<const Node*, std::size_t> mapBelow;
  for (const auto& step : ConstWalk(root, WalkOrder::kPreAndPost)) {
    if (!step.boLeaving()) continue;
    const std::size_t uBelow = mapBelow[&step.node()];
    if (const Node* pParent = step.pNodeParent()) mapBelow[pParent] += uBelow + 1;
    std::string strPath = "/";
    step.vPathAppend(strPath, "/");  // the keys from the root down, without a vector
    std::printf("%-28s %zu\n", strPath.c_str(), uBelow);
  }

  // The outline reads back into a tree equal to the one printed; the
  // readable form shows UTF-8 as it is.
  root.nodeAdd("names", "Names", "").nodeAdd("F\xc5\x91", "F\xc5\x91tan\xc3\xbas\xc3\xadtv\xc3\xa1ny", "");
  std::ostringstream osOutline;
  olk::definition::vOutlinePrint(osOutline, root, olk::definition::OutlineForm::kReadable);
  const Node nodeRead = olk::definition::nodeOutlineRead(osOutline.str());
  std::printf("\nThe outline reads back %s\n",
              olk::definition::boTreeEqual(nodeRead, root) ? "equal" : "different");

  // A deep copy is a tree of its own; a subtree is grafted in whole, moved
  // or copied, under its own identifier.
  const Node copy = olk::definition::nodeCopy(root);
  Node palette("palette", "Palette", "");
  palette.nodeAdd("ochre", "Ochre", "#cc7722");
  olk::definition::nodeGraft(colours, std::move(palette));
  olk::definition::nodeGraftCopy(*olk::definition::pNodeChildGet(root, "names"), colours);
  std::printf("With colours/palette grafted in and a copy of colours below names:\n");
  olk::definition::vOutlinePrint(std::cout, root);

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
