#ifndef OLK_DEFINITION_OUTLINE_HPP
#define OLK_DEFINITION_OUTLINE_HPP

// A tree as text and back: vOutlinePrint writes a subtree to a stream, a
// line a node, and nodeOutlineRead turns that text into a new tree equal to
// the one printed. The module reads and writes no files: these are inline
// code in the host, and the host's streams carry the outline. Neither
// recurses, so both work at any depth on any stack.
//
// The outline, a line a node in the walk's order (each node, then its
// children's subtrees in identifier order):
//
//   "catalogue" "Catalogue" ""
//     "shapes" "Shapes" ""
//       "circle" "Circle" "round"
//
// Each line is the node's strId, strText1 and strText2, each in double
// quotes and one space apart, after two spaces for each level below the
// first node, and ends in '\n'. In the quotes, '"' and '\' are written \"
// and \\, and other bytes as they are or as \x and two hexadecimal digits
// (see OutlineForm). Lines more than 32 levels down keep the indentation of
// level 32 and begin with their level in brackets, "[40] ", so that an
// outline takes space in proportion to its nodes at any depth.

#include <olk/definition/Node.hpp>
#include <olk/definition/Walk.hpp>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

// Below C++17 Node.hpp gives the one error that says so.
#if OLK_DEFINITION_CPLUSPLUS >= 201703L

namespace olk::definition {

// How the outline writes the bytes of a string that are not printable
// ASCII. Either form reads back, and neither can show two strings alike.
enum class OutlineForm : unsigned char {
  // Each as \xHH: the outline is printable ASCII throughout.
  kAscii,
  // Valid UTF-8 as it is, so that "Főtanúsítvány" reads as such, except
  // characters that would make a listing ambiguous or mislead its reader,
  // which stay \xHH byte by byte: controls, bidirectional formatting
  // (U+202E and the like), invisible and default-ignorable characters
  // (zero-width spaces and joiners, variation selectors, tags, U+FEFF),
  // spaces other than ' ', line and paragraph separators, noncharacters.
  // Bytes that are not valid UTF-8 are \xHH too.
  kReadable,
};

// Levels that vOutlinePrint shows by indentation alone.
inline constexpr std::size_t kOutlineIndentLevels = 32;

namespace detail {

// Whether the code point u (0x80 or above) stays escaped in the readable
// form: C1 controls, Unicode's format characters (Cf), its separators
// other than ' ' (Zs, Zl, Zp), its default-ignorable code points and its
// noncharacters.
constexpr bool boCodePointEscaped(char32_t u) noexcept {
  constexpr char32_t kaRange[][2] = {
      {0x0080, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},
      {0x1680, 0x1680},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x206F},   {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFDD0, 0xFDEF},   {0xFE00, 0xFE0F},
      {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  if ((u & 0xFFFE) == 0xFFFE) return true;  // U+FFFE and U+FFFF of every plane
  for (const auto& range : kaRange)
    if (u >= range[0] && u <= range[1]) return true;
  return false;
}

// The length of the valid UTF-8 sequence at the start of sv (1 to 4) with
// its code point in uCode, or 0 where sv does not begin with one: a stray
// continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF, a sequence cut short.
inline std::size_t uUtf8Length(std::string_view sv, char32_t& uCode) noexcept {
  const auto uLead = static_cast<unsigned char>(sv[0]);
  std::size_t uLength = 0;
  unsigned char uLow = 0x80, uHigh = 0xBF;  // the range of the second byte
  if (uLead >= 0xC2 && uLead <= 0xDF) {
    uLength = 2;
  } else if (uLead >= 0xE0 && uLead <= 0xEF) {
    uLength = 3;
    if (uLead == 0xE0) uLow = 0xA0;   // no overlong form
    if (uLead == 0xED) uHigh = 0x9F;  // no surrogate
  } else if (uLead >= 0xF0 && uLead <= 0xF4) {
    uLength = 4;
    if (uLead == 0xF0) uLow = 0x90;   // no overlong form
    if (uLead == 0xF4) uHigh = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (sv.size() < uLength) return 0;
  char32_t u = uLead & (0x7F >> uLength);
  for (std::size_t uAt = 1; uAt < uLength; ++uAt) {
    const auto uByte = static_cast<unsigned char>(sv[uAt]);
    if (uByte < (uAt == 1 ? uLow : 0x80) || uByte > (uAt == 1 ? uHigh : 0xBF)) return 0;
    u = (u << 6) | (uByte & 0x3F);
  }
  uCode = u;
  return uLength;
}

}  // namespace detail

namespace detail {

// The outline gathered in blocks before it goes to the stream: one call of
// the stream a block, where writing straight to it would take a dozen, each
// with its sentry, a line.
class OutlineSink {
 public:
  explicit OutlineSink(std::ostream& osTo) noexcept : os(osTo) {}
  OutlineSink(const OutlineSink&) = delete;
  OutlineSink& operator=(const OutlineSink&) = delete;

  void vPut(char ch) {
    if (uUsed == kBytes) vFlush();
    ach[uUsed++] = ch;
  }
  void vWrite(const char* pch, std::size_t uBytes) {
    if (uBytes > kBytes - uUsed) {
      vFlush();
      if (uBytes >= kBytes) {
        os.write(pch, static_cast<std::streamsize>(uBytes));
        return;
      }
    }
    if (uBytes <= 16) {  // a short run: cheaper than the call of memcpy
      for (std::size_t u = 0; u < uBytes; ++u) ach[uUsed + u] = pch[u];
    } else {
      std::memcpy(ach + uUsed, pch, uBytes);
    }
    uUsed += uBytes;
  }
  // Hands the block to the stream.
  void vFlush() {
    os.write(ach, static_cast<std::streamsize>(uUsed));
    uUsed = 0;
  }
  // Whether the stream is still good, as the last block found it.
  [[nodiscard]] bool boGood() const noexcept { return static_cast<bool>(os); }

 private:
  static constexpr std::size_t kBytes = 1024;

  std::ostream& os;
  std::size_t uUsed = 0;
  char ach[kBytes];
};

// Whether any of the 8 bytes at pch is one that vQuotedPut does not copy as
// it is in either form: below 0x20, 0x7f or above, '"' or '\\'. (Each test
// is exact for "any byte", the borrows only ever mark more bytes.)
inline bool boAnyOfEightEscaped(const char* pch) noexcept {
  constexpr std::uint64_t kuOnes = 0x0101010101010101u, kuHighs = 0x8080808080808080u;
  std::uint64_t u;
  std::memcpy(&u, pch, sizeof u);
  auto uZeroIn = [](std::uint64_t uWord) { return (uWord - kuOnes) & ~uWord & kuHighs; };
  return (((u - kuOnes * 0x20) & ~u) | u | uZeroIn(u ^ (kuOnes * 0x7f)) | uZeroIn(u ^ (kuOnes * '"')) |
          uZeroIn(u ^ (kuOnes * '\\'))) &
         kuHighs;
}

// Whether a byte is written as it is in either form: printable ASCII but
// '"' and '\\'.
inline constexpr struct PlainBytes {
  bool abo[256] = {};
  constexpr PlainBytes() {
    for (int i = 0x20; i < 0x7f; ++i) abo[i] = i != '"' && i != '\\';
  }
  constexpr bool operator[](unsigned char uByte) const { return abo[uByte]; }
} kaboPlain{};

// sv in double quotes into sink, as vQuotedWrite writes it.
inline void vQuotedPut(OutlineSink& sink, std::string_view sv, OutlineForm form) {
  static constexpr char kszHex[] = "0123456789abcdef";
  sink.vPut('"');
  std::size_t uRun = 0;  // the first byte not yet written
  std::size_t u = 0;
  while (u < sv.size()) {
    // Plain text, 8 bytes a step, then byte by byte.
    while (sv.size() - u >= 8 && !boAnyOfEightEscaped(sv.data() + u)) u += 8;
    while (u < sv.size() && kaboPlain[static_cast<unsigned char>(sv[u])]) ++u;
    if (u == sv.size()) break;
    const auto uByte = static_cast<unsigned char>(sv[u]);
    std::size_t uEscaped = 1;  // bytes to write as escapes
    if (uByte >= 0x80 && form == OutlineForm::kReadable) {
      char32_t uCode = 0;
      const std::size_t uLength = uUtf8Length(sv.substr(u), uCode);
      if (uLength != 0 && !boCodePointEscaped(uCode)) {
        u += uLength;
        continue;
      }
      if (uLength != 0) uEscaped = uLength;
    }
    sink.vWrite(sv.data() + uRun, u - uRun);
    for (const std::size_t uEnd = u + uEscaped; u < uEnd; ++u) {
      const auto uEscape = static_cast<unsigned char>(sv[u]);
      if (uEscape == '"' || uEscape == '\\') {
        const char achEscape[2] = {'\\', static_cast<char>(uEscape)};
        sink.vWrite(achEscape, 2);
      } else {
        const char achEscape[4] = {'\\', 'x', kszHex[uEscape >> 4], kszHex[uEscape & 0xf]};
        sink.vWrite(achEscape, 4);
      }
    }
    uRun = u;
  }
  sink.vWrite(sv.data() + uRun, sv.size() - uRun);
  sink.vPut('"');
}

}  // namespace detail

// Writes sv in double quotes: printable ASCII bytes as they are, but \" and
// \\; every other byte as \xHH (two lowercase hexadecimal digits), or, in
// the readable form, as it is where it belongs to a character that form
// lets through. Unformatted output: the stream's flags, width and locale
// change nothing. Throws what the stream throws.
inline void vQuotedWrite(std::ostream& os, std::string_view sv, OutlineForm form = OutlineForm::kAscii) {
  detail::OutlineSink sink(os);
  detail::vQuotedPut(sink, sv, form);
  sink.vFlush();
}

// Writes node's subtree as an outline (above), node itself at level 0, in
// blocks of 1 KiB. Unformatted output: the stream's flags, width and locale
// change nothing. Throws what the stream throws, and std::bad_alloc (a walk
// more than 256 levels deep). The outline shows each node's strId: a child
// a host renamed behind its key reads back filed under its strId.
inline void vOutlinePrint(std::ostream& os, const Node& node, OutlineForm form = OutlineForm::kAscii) {
  static constexpr char kszSpaces[] = "                                                                ";
  static_assert(sizeof(kszSpaces) - 1 == 2 * kOutlineIndentLevels);
  detail::OutlineSink sink(os);
  for (ConstWalk walk(node); !walk.boDone() && sink.boGood(); walk.boNext()) {  // none once it fails
    const std::size_t uDepth = walk.uDepth();
    const std::size_t uLevels = uDepth < kOutlineIndentLevels ? uDepth : kOutlineIndentLevels;
    sink.vWrite(kszSpaces, 2 * uLevels);
    if (uDepth > kOutlineIndentLevels) {
      char achLevel[24] = {'['};
      char* const pchEnd = std::to_chars(achLevel + 1, achLevel + sizeof(achLevel) - 2, uDepth).ptr;
      pchEnd[0] = ']';
      pchEnd[1] = ' ';
      sink.vWrite(achLevel, static_cast<std::size_t>(pchEnd + 2 - achLevel));
    }
    const Node& nodeAt = walk.node();
    detail::vQuotedPut(sink, nodeAt.strId, form);
    sink.vPut(' ');
    detail::vQuotedPut(sink, nodeAt.strText1, form);
    sink.vPut(' ');
    detail::vQuotedPut(sink, nodeAt.strText2, form);
    sink.vPut('\n');
  }
  sink.vFlush();
}

// What nodeOutlineRead found wrong and where: the line (from 1) and the
// column (the byte of that line, from 1), and what was expected there.
// what() says all three: "outline line 3, column 9: expected ...".
class OutlineError : public std::runtime_error {
 public:
  OutlineError(std::size_t uLine, std::size_t uColumn, std::string_view svExpected)
      : std::runtime_error(strMessage(uLine, uColumn, svExpected)), uLineAt(uLine), uColumnAt(uColumn) {}

  [[nodiscard]] std::size_t uLine() const noexcept { return uLineAt; }
  [[nodiscard]] std::size_t uColumn() const noexcept { return uColumnAt; }

 private:
  static std::string strMessage(std::size_t uLine, std::size_t uColumn, std::string_view svExpected) {
    std::string str = "outline line ";
    str += std::to_string(uLine);
    str += ", column ";
    str += std::to_string(uColumn);
    str += ": expected ";
    str += svExpected;
    return str;
  }

  std::size_t uLineAt;
  std::size_t uColumnAt;
};

namespace detail {

// Reads an outline line by line into a tree of its own: the first line is
// the root, each later one a child of the node last read a level up.
class OutlineReader {
 public:
  // Reads one line, without its '\n' (a '\r' before it is allowed), as
  // line uLine. Throws OutlineError, or std::bad_alloc.
  void vLineRead(std::string_view svLine, std::size_t uLine) {
    uLineAt = uLine;
    if (!svLine.empty() && svLine.back() == '\r') svLine.remove_suffix(1);
    if (svLine.empty()) vFail(1, "a node's line, not an empty one");
    std::size_t u = 0;
    while (u < svLine.size() && svLine[u] == ' ') ++u;
    std::size_t uLevel = u / 2;
    if (vecAt.empty()) {
      if (u != 0) vFail(1, "the root's line, without indentation");
    } else {
      if (u % 2 != 0) vFail(u + 1, "two spaces of indentation a level, not an odd number");
      if (uLevel > kOutlineIndentLevels)
        vFail(2 * kOutlineIndentLevels + 1, "'[' and the level after 64 spaces");
      if (u < svLine.size() && svLine[u] == '[') {
        if (uLevel != kOutlineIndentLevels)
          vFail(u + 1, "'\"' to begin the identifier: a level in brackets follows 64 spaces");
        const std::size_t uDigits = ++u;
        uLevel = 0;
        while (u < svLine.size() && svLine[u] >= '0' && svLine[u] <= '9') {
          if (uLevel > vecAt.size()) vFail(uDigits + 1, strLevelExpected());  // too deep already: no overflow
          uLevel = uLevel * 10 + static_cast<std::size_t>(svLine[u] - '0');
          ++u;
        }
        if (u == uDigits || svLine[uDigits] == '0')
          vFail(uDigits + 1, "the level's digits, without leading zeros");
        if (svLine.compare(u, 2, "] ") != 0) vFail(u + 1, "\"] \" after the level");
        if (uLevel <= kOutlineIndentLevels) vFail(uDigits + 1, "a level above 32 in brackets");
        if (uLevel > vecAt.size()) vFail(uDigits + 1, strLevelExpected());
        u += 2;
      } else if (uLevel == 0) {
        vFail(1, "a line indented below the root: an outline has one root");
      } else if (uLevel > vecAt.size()) {
        vFail(u + 1, strLevelExpected());
      }
    }
    const std::size_t uIdColumn = u + 1;
    static constexpr const char* kaszField[] = {"the identifier", "the first text", "the second text"};
    for (std::size_t uField = 0; uField < 3; ++uField) {
      if (uField > 0) {
        if (u >= svLine.size() || svLine[u] != ' ')
          vFail(u + 1, std::string("' ' before ") + kaszField[uField]);
        ++u;
      }
      u = uQuotedRead(svLine, u, astrField[uField], kaszField[uField]);
    }
    if (u != svLine.size()) vFail(u + 1, "the end of the line after the second text");
    if (vecAt.empty()) {
      nodeRoot.strId = astrField[0];
      nodeRoot.strText1 = astrField[1];
      nodeRoot.strText2 = astrField[2];
      vecAt.push_back(&nodeRoot);
      return;
    }
    Node::MapChildren& mapChildren = vecAt[uLevel - 1]->mapChildren;
    const std::size_t uBefore = mapChildren.size();
    const auto it = mapChildren.emplace_hint(
        mapChildren.end(), std::piecewise_construct, std::forward_as_tuple(astrField[0]),
        std::forward_as_tuple(std::string_view(astrField[0]), std::string_view(astrField[1]),
                              std::string_view(astrField[2])));
    if (mapChildren.size() == uBefore) vFail(uIdColumn, "an identifier that no sibling carries");
    vecAt.resize(uLevel);
    vecAt.push_back(&it->second);
  }

  // Whether a line has been read.
  [[nodiscard]] bool boStarted() const noexcept { return !vecAt.empty(); }

  // The tree read.
  Node nodeTake() noexcept { return std::move(nodeRoot); }

 private:
  [[noreturn]] void vFail(std::size_t uColumn, std::string_view svExpected) const {
    throw OutlineError(uLineAt, uColumn, svExpected);
  }

  [[nodiscard]] std::string strLevelExpected() const {
    return "a level of at most " + std::to_string(vecAt.size()) + ", one below the line before";
  }

  static bool boHexDigit(char ch) noexcept {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
  }
  static unsigned uHexValue(char ch) noexcept {
    return ch <= '9' ? static_cast<unsigned>(ch - '0') : static_cast<unsigned>((ch | 0x20) - 'a' + 10);
  }

  // Reads the quoted string at svLine[u] into str; the position after it.
  std::size_t uQuotedRead(std::string_view svLine, std::size_t u, std::string& str,
                          const char* szField) const {
    if (u >= svLine.size() || svLine[u] != '"') vFail(u + 1, std::string("'\"' to begin ") + szField);
    str.clear();
    ++u;
    for (;;) {
      std::size_t uRun = u;  // bytes taken as they are
      while (uRun < svLine.size()) {
        const auto uByte = static_cast<unsigned char>(svLine[uRun]);
        if (uByte == '"' || uByte == '\\' || uByte < 0x20 || uByte == 0x7f) break;
        ++uRun;
      }
      str.append(svLine.data() + u, uRun - u);
      u = uRun;
      if (u >= svLine.size()) vFail(u + 1, std::string("'\"' to end ") + szField);
      const char ch = svLine[u];
      if (ch == '"') return u + 1;
      if (ch != '\\') vFail(u + 1, "a printable byte or an escape: a control byte is written \\xHH");
      if (u + 1 < svLine.size() && (svLine[u + 1] == '"' || svLine[u + 1] == '\\')) {
        str.push_back(svLine[u + 1]);
        u += 2;
      } else if (u + 3 < svLine.size() && svLine[u + 1] == 'x' && boHexDigit(svLine[u + 2]) &&
                 boHexDigit(svLine[u + 3])) {
        str.push_back(static_cast<char>(uHexValue(svLine[u + 2]) << 4 | uHexValue(svLine[u + 3])));
        u += 4;
      } else {
        vFail(u + 1, R"(an escape: \", \\, or \x and two hexadecimal digits)");
      }
    }
  }

  Node nodeRoot;
  std::vector<Node*> vecAt;  // the node last read at each level, the root first
  std::string astrField[3];  // the strings of the line being read
  std::size_t uLineAt = 0;
};

}  // namespace detail

// A new tree from the outline in svOutline, as vOutlinePrint writes it in
// either form: the root from its first line, each later line a child of the
// node last read a level up. Hexadecimal digits may be of either case, and
// a line may end in "\r\n". Throws OutlineError, naming the line, the
// column and what was expected there, for any text that is not such an
// outline: an unterminated quote, a bad escape, a control byte, a level
// that jumps, an identifier filed twice under one parent, a second root,
// bytes after the second text, a last line without its '\n', no line at
// all; std::bad_alloc when memory runs out. Either way nothing of the tree
// is left. Reads at any depth on any stack.
[[nodiscard]] inline Node nodeOutlineRead(std::string_view svOutline) {
  detail::OutlineReader reader;
  std::size_t uLine = 0;
  while (!svOutline.empty()) {
    const std::size_t uEnd = svOutline.find('\n');
    ++uLine;
    if (uEnd == std::string_view::npos)
      throw OutlineError(uLine, svOutline.size() + 1, "'\\n' at the end of the last line");
    reader.vLineRead(svOutline.substr(0, uEnd), uLine);
    svOutline.remove_prefix(uEnd + 1);
  }
  if (!reader.boStarted()) throw OutlineError(1, 1, "the root's line");
  return reader.nodeTake();
}

// The same, reading the outline from is to its end. Throws as the other
// does, what the stream throws, and std::ios_base::failure when the stream
// fails before its end.
[[nodiscard]] inline Node nodeOutlineRead(std::istream& is) {
  detail::OutlineReader reader;
  std::string strLine;
  std::size_t uLine = 0;
  while (std::getline(is, strLine)) {
    ++uLine;
    if (is.eof()) throw OutlineError(uLine, strLine.size() + 1, "'\\n' at the end of the last line");
    reader.vLineRead(strLine, uLine);
  }
  if (is.bad() || !is.eof())
    throw std::ios_base::failure("nodeOutlineRead: the stream failed before its end");
  if (!reader.boStarted()) throw OutlineError(1, 1, "the root's line");
  return reader.nodeTake();
}

}  // namespace olk::definition

#endif  // C++17 or later

#endif
