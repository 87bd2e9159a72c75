// A program outside this project that uses the installed module: the
// check that its package, its header and its library work for a consumer.
#include <olk/definition/Node.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>

int main() {
  olk::definition::Node root("root", "", "");
  root.nodeAdd("a", "", "").nodeAdd("b", "found", "");
  const olk::definition::Node* pFound = root.pNodeFindRecursive("b");
  if (pFound == nullptr || pFound->strText1 != "found") return 1;
  if (root.pNodeOwnerFind("b") != root.pNodeByIdGet("a")) return 1;
  try {
    const char ch = 'x';
    root.nodeAdd(std::string_view(&ch, std::string().max_size() + 1), "", "");
    return 1;
  } catch (const std::length_error& error) {
    if (std::string(error.what()) != "string too long") return 1;
  }
  root.vNodeRemove("a");
  std::printf("consumer: %s\n", root.boHasChildren() ? "children left" : "ok");
  return root.boHasChildren() ? 1 : 0;
}
