// Compiled, never run, when the module is configured: the settings that
// decide the layout of Item and Node, as Layout.hpp sees them here, and
// their sizes. Each number is written into the object as a text line
// "OLK_LAYOUT:<NAME>=<seven digits>", each text as "OLK_LAYOUT_TEXT:<NAME>=
// <text>", which the build reads back to write LayoutRecord.hpp.
#define OLK_DEFINITION_LAYOUT_PROBE
#include <olk/definition/Node.hpp>

#include <cstddef>

namespace olk_layout_probe {

// The tag without its terminator, seven digits, a terminator.
template <std::size_t N>
struct Line {
  char a[N + 7];
};

template <std::size_t N>
constexpr Line<N> lineMake(const char (&szTag)[N], std::size_t uValue) {
  Line<N> line{};
  for (std::size_t u = 0; u + 1 < N; ++u) line.a[u] = szTag[u];
  for (std::size_t u = 0; u < 7; ++u) {
    line.a[N + 5 - u] = static_cast<char>('0' + uValue % 10);
    uValue /= 10;
  }
  return line;
}

using olk::definition::Item;
using olk::definition::Node;

extern const auto kStdlib = lineMake("OLK_LAYOUT:STDLIB=", OLK_DEFINITION_HERE_STDLIB);
extern const auto kCxx11Abi =
    lineMake("OLK_LAYOUT:GLIBCXX_USE_CXX11_ABI=", OLK_DEFINITION_HERE_GLIBCXX_USE_CXX11_ABI);
extern const auto kDebug = lineMake("OLK_LAYOUT:GLIBCXX_DEBUG=", OLK_DEFINITION_HERE_GLIBCXX_DEBUG);
extern const auto kLibcppAbiVersion =
    lineMake("OLK_LAYOUT:LIBCPP_ABI_VERSION=", OLK_DEFINITION_HERE_LIBCPP_ABI_VERSION);
extern const char kLibcppAbiNamespace[] =
    "OLK_LAYOUT_TEXT:LIBCPP_ABI_NAMESPACE=" OLK_DEFINITION_HERE_LIBCPP_ABI_NAMESPACE;
extern const auto kLibcppAbiUnstable =
    lineMake("OLK_LAYOUT:LIBCPP_ABI_UNSTABLE=", OLK_DEFINITION_HERE_LIBCPP_ABI_UNSTABLE);
extern const auto kLibcppAlternateString = lineMake("OLK_LAYOUT:LIBCPP_ABI_ALTERNATE_STRING_LAYOUT=",
                                                    OLK_DEFINITION_HERE_LIBCPP_ABI_ALTERNATE_STRING_LAYOUT);
extern const auto kLibcppDebug = lineMake("OLK_LAYOUT:LIBCPP_DEBUG=", OLK_DEFINITION_HERE_LIBCPP_DEBUG);
extern const auto kIteratorDebug =
    lineMake("OLK_LAYOUT:ITERATOR_DEBUG_LEVEL=", OLK_DEFINITION_HERE_ITERATOR_DEBUG_LEVEL);
extern const auto kSizeofItem = lineMake("OLK_LAYOUT:SIZEOF_ITEM=", sizeof(Item));
extern const auto kAlignofItem = lineMake("OLK_LAYOUT:ALIGNOF_ITEM=", alignof(Item));
extern const auto kSizeofNode = lineMake("OLK_LAYOUT:SIZEOF_NODE=", sizeof(Node));
extern const auto kAlignofNode = lineMake("OLK_LAYOUT:ALIGNOF_NODE=", alignof(Node));

}  // namespace olk_layout_probe
