// An example host: builds a small tree of definitions, updates a node,
// searches the tree, removes a subtree and prints the tree on the way.
#include <olk/definition/Node.hpp>

#include <cstdio>
#include <string>

using olk::definition::Item;
using olk::definition::Node;

namespace {

void vTreePrint(const Node& node, int iIndent) {
  std::printf("%*s%s  \"%s\"  \"%s\"\n", iIndent * 2, "", node.strId.c_str(), node.strText1.c_str(),
              node.strText2.c_str());
  for (const auto& entry : node.mapChildren) vTreePrint(entry.second, iIndent + 1);
}

}  // namespace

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

  std::printf("The tree, children in identifier order:\n");
  vTreePrint(root, 1);

  // Adding under an identifier that is filed already updates that child in place.
  Node& red = colours.nodeAdd("red", "Red", "#e00000");
  std::printf("\nUpdated %s: \"%s\", still at the same address: %s\n", red.strId.c_str(),
              red.strText2.c_str(), &red == colours.pNodeByIdGet("red") ? "yes" : "no");

  // Searches reach any depth; the owner is the node that holds the match among its children.
  if (const Node* pRadius = root.pNodeFindRecursive("radius"))
    std::printf("Found %s = %s\n", pRadius->strId.c_str(), pRadius->strText2.c_str());
  if (Node* pOwner = root.pNodeOwnerFind("radius"))
    std::printf("Owner of radius: %s\n", pOwner->strId.c_str());
  std::printf("Lookup of radius among the root's children: %s\n",
              root.pNodeByIdGet("radius") ? "found" : "none (it is deeper)");

  // Removing a child removes everything below it.
  Node* pShapesOwner = root.pNodeOwnerFind("shapes");
  if (pShapesOwner) pShapesOwner->vNodeRemove("shapes");
  std::printf("\nAfter removing shapes:\n");
  vTreePrint(root, 1);
  std::printf("radius is %s\n", root.pNodeFindRecursive("radius") ? "still there" : "gone with its subtree");

  // Destroying the root, here at the end of main, frees the whole tree.
  return 0;
}
