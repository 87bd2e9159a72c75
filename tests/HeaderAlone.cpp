// The public header on its own, compiled with every warning of the project,
// as C++17 and as C++20: a caller needs nothing else to include it.
#include <olk/definition/Node.hpp>

bool boHeaderAloneCompiles() {
  olk::definition::Node node("id", "", "");
  return !node.boHasChildren() && node.pNodeByIdGet("id") == &node;
}
