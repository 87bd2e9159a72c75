// Fuzz target of the outline reader. Any input either reads into a tree or
// is refused with an OutlineError (never a crash, a hang or a leak, which
// the sanitizers and libFuzzer's limits catch), the same way by the reader
// of a text and the reader of a stream; a tree read prints in either form
// and reads back equal, and prints the same again.
#include <olk/definition/Outline.hpp>
#include <olk/definition/Tools.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using olk::definition::boTreeEqual;
using olk::definition::Node;
using olk::definition::nodeOutlineRead;
using olk::definition::OutlineError;
using olk::definition::OutlineForm;

#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (false)

std::string strPrinted(const Node& node, OutlineForm form) {
  std::ostringstream os;
  olk::definition::vOutlinePrint(os, node, form);
  return os.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize) {
  const std::string_view svInput(reinterpret_cast<const char*>(pData), uSize);
  std::optional<Node> optText, optStream;
  std::string strErrorText, strErrorStream;
  try {
    optText.emplace(nodeOutlineRead(svInput));
  } catch (const OutlineError& error) {
    strErrorText = error.what();
  }
  std::istringstream is{std::string(svInput)};
  try {
    optStream.emplace(nodeOutlineRead(is));
  } catch (const OutlineError& error) {
    strErrorStream = error.what();
  }
  FUZZ_CHECK(optText.has_value() == optStream.has_value());
  FUZZ_CHECK(strErrorText == strErrorStream);
  if (!optText) return 0;
  FUZZ_CHECK(boTreeEqual(*optText, *optStream));
  for (const OutlineForm form : {OutlineForm::kAscii, OutlineForm::kReadable}) {
    const std::string strText = strPrinted(*optText, form);
    const Node nodeAgain = nodeOutlineRead(strText);
    FUZZ_CHECK(boTreeEqual(nodeAgain, *optText));
    FUZZ_CHECK(strPrinted(nodeAgain, form) == strText);
  }
  return 0;
}
