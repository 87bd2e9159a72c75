#ifndef OLK_DEFINITION_BENCH_PEERTOOLS_HPP
#define OLK_DEFINITION_BENCH_PEERTOOLS_HPP

// The tools of Tools.hpp and what each peer of Trees.hpp offers for the
// same work, on the trees Shapes.hpp builds, each behind one interface:
//
//   ToolsOf<T>::uRead(root)          a walk of every node in document
//                                    order, reading each node's first text:
//                                    the sum of their lengths
//   ToolsOf<T>::uCount(root)         the nodes of the tree, root included
//   ToolsOf<T>::vPrint(os, root)     the tree as text: the module's outline,
//                                    the peer's own document writer
//   ToolsOf<T>::copyOf(root)         a deep copy, owned by the result
//   ToolsOf<T>::boEqual(r1, r2)      whether two trees are equal
//   ToolsOf<T>::kszWalk, kszCount,   how each is done, for the tables
//   kszPrint, kszCopy, kszEqual
//   ToolsOf<T>::kboPeer              whether T is a peer with these tools
//
// Each peer is used the way its documentation shows: its own walker, writer,
// copy and comparison where it has one, else the loop its users write.
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include <olk/definition/Tools.hpp>

#include "Trees.hpp"

#ifdef OLK_BENCH_HAVE_PTREE
#include <boost/optional.hpp>
#include <boost/property_tree/info_parser.hpp>
#endif

namespace olk::bench {

// A stream buffer that drops what is written to it and counts the bytes:
// printing without the file system. It buffers as a file's stream does, so
// that a character put is a store and a pointer bump, not a virtual call.
class NullBuffer : public std::streambuf {
 public:
  NullBuffer() { setp(achBuffer, achBuffer + sizeof achBuffer); }
  // The bytes written so far.
  std::size_t uBytes() const { return uDropped + static_cast<std::size_t>(pptr() - pbase()); }

 protected:
  int_type overflow(int_type iCh) override {
    uDropped += static_cast<std::size_t>(pptr() - pbase());
    setp(achBuffer, achBuffer + sizeof achBuffer);
    if (traits_type::eq_int_type(iCh, traits_type::eof())) return traits_type::not_eof(iCh);
    *pptr() = traits_type::to_char_type(iCh);
    pbump(1);
    return iCh;
  }

 private:
  char achBuffer[4096];
  std::size_t uDropped = 0;
};

// The trees without the tools: the reference tree, RapidJSON.
template <class T>
struct ToolsOf {
  static constexpr bool kboPeer = false;
};

template <>
struct ToolsOf<ModuleTree> {
  static constexpr bool kboPeer = false;
  using Node = definition::Node;
  static constexpr const char* kszWalk = "ConstWalk";
  static constexpr const char* kszCount = "uSubtreeNodes";
  static constexpr const char* kszPrint = "vOutlinePrint";
  static constexpr const char* kszCopy = "nodeCopy";
  static constexpr const char* kszEqual = "boTreeEqual";

  __attribute__((noinline)) static std::size_t uRead(const Node& node) {
    std::size_t u = 0;
    for (const auto& step : definition::ConstWalk(node)) u += step.node().strText1.size();
    return u;
  }
  static std::size_t uCount(const Node& node) { return definition::uSubtreeNodes(node); }
  static void vPrint(std::ostream& os, const Node& node) { definition::vOutlinePrint(os, node); }
  static std::unique_ptr<Node> copyOf(const Node& node) {
    return std::make_unique<Node>(definition::nodeCopy(node));
  }
  static bool boEqual(const Node& node1, const Node& node2) { return definition::boTreeEqual(node1, node2); }
};

#ifdef OLK_BENCH_HAVE_PTREE
// What write_info writes for a node's data: both texts, a blank between.
struct TextsTranslator {
  using internal_type = Texts;
  using external_type = std::string;
  boost::optional<std::string> get_value(const Texts& texts) const {
    std::string str;
    str.reserve(texts.strText1.size() + 1 + texts.strText2.size());
    str.append(texts.strText1).append(1, ' ').append(texts.strText2);
    return str;
  }
};
}  // namespace olk::bench

template <>
struct boost::property_tree::translator_between<olk::bench::Texts, std::string> {
  using type = olk::bench::TextsTranslator;
};

namespace olk::bench {

template <>
struct ToolsOf<PtreeTree> {
  static constexpr bool kboPeer = true;
  using Node = PtreeTree::Node;
  static constexpr const char* kszWalk = "a recursive loop over the children";
  static constexpr const char* kszCount = "a recursive count";
  static constexpr const char* kszPrint = "write_info";
  static constexpr const char* kszCopy = "the copy constructor";
  static constexpr const char* kszEqual = "operator==";

  __attribute__((noinline)) static std::size_t uRead(const Node& node) {
    std::size_t u = node.data().strText1.size();
    for (const auto& entry : node) u += uRead(entry.second);
    return u;
  }
  __attribute__((noinline)) static std::size_t uCount(const Node& node) {
    std::size_t u = 1;
    for (const auto& entry : node) u += uCount(entry.second);
    return u;
  }
  static void vPrint(std::ostream& os, const Node& node) { boost::property_tree::write_info(os, node); }
  static std::unique_ptr<Node> copyOf(const Node& node) { return std::make_unique<Node>(node); }
  static bool boEqual(const Node& node1, const Node& node2) { return node1 == node2; }
};
#endif

#ifdef OLK_BENCH_HAVE_JSON
template <>
struct ToolsOf<JsonTree> {
  static constexpr bool kboPeer = true;
  using Node = nlohmann::json;
  static constexpr const char* kszWalk = "a recursive loop over \"children\"";
  static constexpr const char* kszCount = "a recursive count";
  static constexpr const char* kszPrint = "dump()";
  static constexpr const char* kszCopy = "the copy constructor";
  static constexpr const char* kszEqual = "operator==";

  __attribute__((noinline)) static std::size_t uRead(const Node& node) {
    std::size_t u = 0;
    const auto itText = node.find("text1");
    if (itText != node.end()) u += itText->get_ref<const std::string&>().size();
    const auto itChildren = node.find("children");
    if (itChildren != node.end())
      for (const Node& child : *itChildren) u += uRead(child);
    return u;
  }
  __attribute__((noinline)) static std::size_t uCount(const Node& node) {
    std::size_t u = 1;
    const auto itChildren = node.find("children");
    if (itChildren != node.end())
      for (const Node& child : *itChildren) u += uCount(child);
    return u;
  }
  static void vPrint(std::ostream& os, const Node& node) {
    const std::string str = node.dump();
    os.write(str.data(), static_cast<std::streamsize>(str.size()));
  }
  static std::unique_ptr<Node> copyOf(const Node& node) { return std::make_unique<Node>(node); }
  static bool boEqual(const Node& node1, const Node& node2) { return node1 == node2; }
};
#endif

#ifdef OLK_BENCH_HAVE_PUGIXML
// pugixml walks a subtree with xml_node::traverse, which calls a walker's
// for_each for each node below the start, without recursion. Its nodes
// link to their parents, so a loop of first_child, next_sibling and parent
// walks a tree too, but each of those is a call into the library, where
// traverse follows the links inside it. pugixml has no comparison of
// trees: Equal is that loop over both trees at once.
template <>
struct ToolsOf<PugiTree> {
  static constexpr bool kboPeer = true;
  using Node = PugiRoot;
  static constexpr const char* kszWalk = "xml_node::traverse";
  static constexpr const char* kszCount = "xml_node::traverse, counting";
  static constexpr const char* kszPrint = "xml_document::print";
  static constexpr const char* kszCopy = "append_copy into a new document";
  static constexpr const char* kszEqual = "a loop over both trees, names and attributes by strcmp";

  static std::size_t uTextSize(pugi::xml_node node) { return std::strlen(node.attribute("text1").value()); }

  struct Reader : pugi::xml_tree_walker {
    std::size_t u = 0;
    bool for_each(pugi::xml_node& node) override {
      u += uTextSize(node);
      return true;
    }
  };
  struct Counter : pugi::xml_tree_walker {
    std::size_t u = 0;
    bool for_each(pugi::xml_node&) override {
      ++u;
      return true;
    }
  };
  __attribute__((noinline)) static std::size_t uRead(const Node& root) {
    Reader reader;
    pugi::xml_node nodeRoot = root.nodeRoot;
    nodeRoot.traverse(reader);
    return uTextSize(nodeRoot) + reader.u;
  }
  __attribute__((noinline)) static std::size_t uCount(const Node& root) {
    Counter counter;
    pugi::xml_node nodeRoot = root.nodeRoot;
    nodeRoot.traverse(counter);
    return 1 + counter.u;
  }
  static void vPrint(std::ostream& os, const Node& root) { root.doc.print(os); }
  static std::unique_ptr<Node> copyOf(const Node& root) { return std::make_unique<Node>(root); }
  static bool boSame(pugi::xml_node node1, pugi::xml_node node2) {
    if (std::strcmp(node1.name(), node2.name()) != 0) return false;
    pugi::xml_attribute attr1 = node1.first_attribute(), attr2 = node2.first_attribute();
    for (; attr1 && attr2; attr1 = attr1.next_attribute(), attr2 = attr2.next_attribute())
      if (std::strcmp(attr1.name(), attr2.name()) != 0 || std::strcmp(attr1.value(), attr2.value()) != 0)
        return false;
    return !attr1 && !attr2;
  }
  __attribute__((noinline)) static bool boEqual(const Node& root1, const Node& root2) {
    pugi::xml_node node1 = root1.nodeRoot, node2 = root2.nodeRoot;
    while (node1) {
      if (!node2 || !boSame(node1, node2) || !node1.first_child() != !node2.first_child()) return false;
      if (node1.first_child()) {
        node1 = node1.first_child();
        node2 = node2.first_child();
        continue;
      }
      // Up to the first ancestor with a next sibling, both trees alike.
      while (node1 != root1.nodeRoot && !node1.next_sibling()) {
        if (node2.next_sibling()) return false;
        node1 = node1.parent();
        node2 = node2.parent();
      }
      if (node1 == root1.nodeRoot) return true;
      node1 = node1.next_sibling();
      node2 = node2.next_sibling();
    }
    return false;
  }
};
#endif

}  // namespace olk::bench

#endif
