// The outline: what vOutlinePrint writes in either form, whatever state
// the stream is in, and nodeOutlineRead reading it back, or refusing text
// that is not an outline with the line, the column and what it expected.
#include <olk/definition/Outline.hpp>
#include <olk/definition/Tools.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <ios>
#include <locale>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "AllocationCounter.hpp"
#include "TreeTesting.hpp"

namespace olk::test {
namespace {

using namespace std::string_literals;
using definition::boTreeEqual;
using definition::nodeOutlineRead;
using definition::OutlineError;
using definition::OutlineForm;
using definition::vOutlinePrint;
using definition::vQuotedWrite;

std::string strOutline(const Node& node, OutlineForm form = OutlineForm::kAscii) {
  std::ostringstream os;
  vOutlinePrint(os, node, form);
  return os.str();
}

std::string strQuoted(std::string_view sv, OutlineForm form) {
  std::ostringstream os;
  vQuotedWrite(os, sv, form);
  return os.str();
}

// A chain of uLength nodes below root, each filed under its level.
Node& nodeLevelsBuild(Node& root, std::size_t uLength) {
  // Returns the deepest node, or root itself when uLength is 0. With root named "0", each
  // identifier equals the level of its line, which lets the tests read a level from the text.
  Node* pNode = &root;
  for (std::size_t u = 1; u <= uLength; ++u) pNode = &pNode->nodeAdd(std::to_string(u), "", "");
  return *pNode;
}

TEST(Outline, QuotesAndEscapesEveryByte) {
  Node root("root", "Root", "");
  Node& a = root.nodeAdd("a b", "say \"hi\"", "back\\slash");
  a.nodeAdd("\0\x01\x1f\x7f\x80\xff"s, "tab\there", "line\nend");
  root.nodeAdd("", "", "\xc3\xa9");
  // The child with the empty identifier was added last but is printed first, because the outline
  // follows the map's order. A tab and a line feed become \x09 and \x0a, not \t and \n, and the
  // escaped line feed keeps its node on one line.
  EXPECT_EQ(strOutline(root),
            "\"root\" \"Root\" \"\"\n"
            "  \"\" \"\" \"\\xc3\\xa9\"\n"
            "  \"a b\" \"say \\\"hi\\\"\" \"back\\\\slash\"\n"
            "    \"\\x00\\x01\\x1f\\x7f\\x80\\xff\" \"tab\\x09here\" \"line\\x0aend\"\n");
}

// The ASCII form as a byte-by-byte escaper writes it.
std::string strAsciiQuoted(std::string_view sv) {
  static constexpr char kszHex[] = "0123456789abcdef";
  std::string str = "\"";
  for (const char ch : sv) {
    // Needed where char is signed: 0xc3 would be negative, pass for less than 0x20, and index
    // kszHex out of range when shifted. With the cast, 0xc3 gives the digits 'c' and '3'.
    const auto uByte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\')
      str += {'\\', ch};
    else if (uByte < 0x20 || uByte > 0x7e)
      str += {'\\', 'x', kszHex[uByte >> 4], kszHex[uByte & 0xf]};
    else
      str += ch;
  }
  return str + "\"";
}

TEST(Outline, PlainTextTakenEightBytesAtATimeMissesNoByte) {
  // Every byte value at every place of the words the writer reads eight
  // bytes at a time, between plain bytes of every kind, and random texts.
  for (const char chPlain : {' ', 'a', '~', '!', '#', '[', ']', '0'}) {
    // The plain bytes include the ends of the unescaped range, ' ' and '~', the neighbours of the
    // quote, '!' and '#', and those of the backslash, '[' and ']': the values that an off-by-one
    // in a test of a whole word would take wrongly.
    for (int iByte = 0; iByte < 256; ++iByte) {
      for (std::size_t uAt = 0; uAt < 17; ++uAt) {
        // Nineteen bytes make two words of eight and a rest of three; the places 0 to 16 cover
        // both words and the first byte of the rest.
        std::string str(19, chPlain);
        str[uAt] = static_cast<char>(iByte);
        ASSERT_EQ(strQuoted(str, OutlineForm::kAscii), strAsciiQuoted(str)) << iByte << " at " << uAt;
      }
    }
  }
  std::mt19937 rng(8);
  for (int i = 0; i < 20000; ++i) {
    std::string str(rng() % 40, ' ');
    // One byte in four takes any value; the others fall in 0x20 to 0x7e, so that runs long enough
    // for whole words still occur between escapes.
    for (char& ch : str) ch = static_cast<char>(rng() % 4 == 0 ? rng() % 256 : 0x20 + rng() % 95);
    ASSERT_EQ(strQuoted(str, OutlineForm::kAscii), strAsciiQuoted(str));
  }
}

TEST(Outline, ADeepChainMarksTheLevelsPastTheIndentation) {
  Node root("0", "", "");
  nodeLevelsBuild(root, 40);
  std::istringstream is(strOutline(root));
  std::string strLine;
  for (std::size_t uLevel = 0; std::getline(is, strLine); ++uLevel) {
    SCOPED_TRACE(uLevel);
    // Indentation stops growing at kOutlineIndentLevels, and from there the level is written out.
    // With the limit of 32 that the reader's cases show, level 32 has 64 spaces and no mark, level
    // 33 has 64 spaces and "[33] ".
    const std::size_t uIndent = 2 * std::min(uLevel, definition::kOutlineIndentLevels);
    const std::string strMark =
        uLevel > definition::kOutlineIndentLevels ? "[" + std::to_string(uLevel) + "] " : "";
    EXPECT_EQ(strLine, std::string(uIndent, ' ') + strMark + "\"" + std::to_string(uLevel) + "\" \"\" \"\"");
  }
}

TEST(Outline, TheStreamsFlagsWidthAndLocaleChangeNothing) {
  // Digits grouped by threes with a separator of their own, as a locale
  // may group them.
  struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '\''; }
    // The string holds group sizes as byte values, so "\1" separates every digit from the next:
    // printed through this locale, 1234 would read 1'2'3'4.
    std::string do_grouping() const override { return "\1"; }
  };
  Node root("root", "", "");
  nodeLevelsBuild(root, 1234).nodeAdd("x", "\xc3\xa9", "");
  for (const OutlineForm form : {OutlineForm::kAscii, OutlineForm::kReadable}) {
    const std::string strPlain = strOutline(root, form);
    // Makes sure the text holds a number of several digits; without one, the locale and the number
    // flags would have nothing to change.
    ASSERT_NE(strPlain.find("[1234] "), std::string::npos);
    std::ostringstream os;
    os.imbue(std::locale(os.getloc(), new Grouping));
    // Each of these could show if the writer used the stream's own formatting: 1234 would come out
    // as 0X4D2, and the first field padded with '*' to 30 characters.
    os << std::hex << std::uppercase << std::showbase << std::showpos << std::left;
    os.fill('*');
    os.width(30);
    vOutlinePrint(os, root, form);
    EXPECT_EQ(os.str(), strPlain);
  }
}

TEST(Outline, ReadableFormShowsUtf8ButNothingThatMisleads) {
  struct Case {
    std::string strIn;
    std::string strReadable;  // between the quotes
  };
  // Some literals are split because a \x escape takes every hexadecimal digit that follows:
  // unsplit, "\xae" before "cod" would swallow the 'c'. A broken sequence does not take the next
  // character with it: "\xc3(" keeps its '('.
  const Case aCase[] = {
      // Valid UTF-8 passes, at the ends of each length's range too.
      {"F\xc5\x91tan\xc3\xbas\xc3\xadtv\xc3\xa1ny.crt", "F\xc5\x91tan\xc3\xbas\xc3\xadtv\xc3\xa1ny.crt"},
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xc2\xa1 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xef\xbf\xbd \xf0\x90\x80\x80 \xf4\x8f\xbf\xbd",
       "\xc2\xa1 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xef\xbf\xbd \xf0\x90\x80\x80 \xf4\x8f\xbf\xbd"},
      // ASCII as in the other form.
      {"a \"b\" \\ \x01\x7f", "a \\\"b\\\" \\\\ \\x01\\x7f"},
      // Controls, bidirectional formatting, invisible characters, other
      // spaces, separators, noncharacters: escaped byte by byte.
      {"\xc2\x80 \xc2\x85 \xc2\x9f", "\\xc2\\x80 \\xc2\\x85 \\xc2\\x9f"},
      {"pay\xe2\x80\xae"
       "cod.exe",
       "pay\\xe2\\x80\\xaecod.exe"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x81\xa6\xe2\x81\xa9\xd8\x9c\xe2\x80\x8e\xe2\x80"
       "\x8f",
       "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad\\xe2\\x81\\xa6\\xe2\\x81\\xa9\\xd8\\x9c"
       "\\xe2\\x80\\x8e\\xe2\\x80\\x8f"},
      {"a\xe2\x80\x8b"
       "b\xe2\x80\x8d"
       "c\xef\xbb\xbf"
       "d\xc2\xad",
       "a\\xe2\\x80\\x8bb\\xe2\\x80\\x8dc\\xef\\xbb\\xbfd\\xc2\\xad"},
      {"\xef\xb8\x8f\xf3\xa0\x81\x81\xf3\xa0\x84\x80\xe1\x85\x9f\xe3\x85\xa4",
       "\\xef\\xb8\\x8f\\xf3\\xa0\\x81\\x81\\xf3\\xa0\\x84\\x80\\xe1\\x85\\x9f\\xe3\\x85\\xa4"},
      {"a\xc2\xa0"
       "b\xe3\x80\x80"
       "c\xe2\x80\xaf"
       "d\xe2\x80\xa8"
       "e\xe2\x80\xa9",
       "a\\xc2\\xa0b\\xe3\\x80\\x80c\\xe2\\x80\\xafd\\xe2\\x80\\xa8e\\xe2\\x80\\xa9"},
      {"\xef\xbf\xbf\xef\xbf\xbe\xf4\x8f\xbf\xbf\xef\xb7\x90",
       "\\xef\\xbf\\xbf\\xef\\xbf\\xbe\\xf4\\x8f\\xbf\\xbf\\xef\\xb7\\x90"},
      // Not UTF-8: a stray continuation, a cut sequence, overlong forms, a
      // surrogate, past U+10FFFF, bytes that never begin a sequence.
      {"\x80"
       "a\xc3",
       "\\x80a\\xc3"},
      {"\xc3(\xf0\x9f\x98", "\\xc3(\\xf0\\x9f\\x98"},
      {"\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf\\xf0\\x80\\x80\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80\xf5\xff", "\\xf4\\x90\\x80\\x80\\xf5\\xff"},
  };
  for (const Case& c : aCase) {
    SCOPED_TRACE(strQuoted(c.strIn, OutlineForm::kAscii));
    EXPECT_EQ(strQuoted(c.strIn, OutlineForm::kReadable), "\"" + c.strReadable + "\"");
    // The ASCII form escapes every byte above 0x7e, whatever it encodes.
    const std::string strAscii = strQuoted(c.strIn, OutlineForm::kAscii);
    EXPECT_TRUE(
        std::all_of(strAscii.begin(), strAscii.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; }));
    // Both read back.
    for (const OutlineForm form : {OutlineForm::kAscii, OutlineForm::kReadable}) {
      // The quoted string stands as the identifier of a root's line with two empty texts, the
      // smallest complete outline around it.
      const Node node = nodeOutlineRead(strQuoted(c.strIn, form) + " \"\" \"\"\n");
      EXPECT_EQ(node.strId, c.strIn);
    }
  }
}

// A byte string of up to uMax bytes drawn from pieces that exercise every
// path of both forms: ASCII, quotes and backslashes, controls, valid UTF-8
// of each length, the characters the readable form escapes, and bytes that
// are not UTF-8.
std::string strRandomBytes(std::mt19937& rng, std::size_t uMax) {
  // "[33] " and the blanks look like a level mark and indentation, and must stay plain text inside
  // quotes. Neighbouring pieces can also join: "\xc3" followed by "\x80" is valid UTF-8, U+00C0.
  // The s suffix keeps the zero byte, which would otherwise end the literal and leave an empty
  // piece.
  static const std::vector<std::string> kvecPiece = {"a",
                                                     "Z",
                                                     " ",
                                                     "\"",
                                                     "\\",
                                                     "\0"s,
                                                     "\t",
                                                     "\n",
                                                     "\r",
                                                     "\x7f",
                                                     "\xc3\xa9",
                                                     "\xe6\x97\xa5",
                                                     "\xf0\x9f\x98\x80",
                                                     "\xe2\x80\xae",
                                                     "\xe2\x80\x8b",
                                                     "\xc2\xa0",
                                                     "\xef\xbb\xbf",
                                                     "\xc2\x85",
                                                     "\x80",
                                                     "\xc3",
                                                     "\xed\xa0\x80",
                                                     "\xf4\x90\x80\x80",
                                                     "\xff",
                                                     "[33] ",
                                                     "  ",
                                                     "x"};
  // uMax counts pieces, not bytes: the longest piece has five bytes, so a uMax of 3 gives up to
  // 15.
  std::uniform_int_distribution<std::size_t> distPieces(0, uMax), distPiece(0, kvecPiece.size() - 1);
  std::string str;
  for (std::size_t u = distPieces(rng); u > 0; --u) str += kvecPiece[distPiece(rng)];
  return str;
}

// A random tree of random bytes whose children are filed under their
// identifiers, with some chains past the levels the indentation shows.
Node nodeRandomBytesTree(std::mt19937& rng) {
  Node root(strRandomBytes(rng, 3), strRandomBytes(rng, 3), strRandomBytes(rng, 3));
  std::vector<Node*> vecNodes{&root};
  std::uniform_int_distribution<int> distNodes(0, 60);
  for (int i = distNodes(rng); i > 0; --i) {
    // Any node made so far, the root included, may be the parent, which gives both wide and deep
    // trees. The pointers in vecNodes are used after further nodes are added, so a node must not
    // move when its siblings change.
    Node* pParent = vecNodes[std::uniform_int_distribution<std::size_t>(0, vecNodes.size() - 1)(rng)];
    vecNodes.push_back(
        &pParent->nodeAdd(strRandomBytes(rng, 2), strRandomBytes(rng, 4), strRandomBytes(rng, 4)));
  }
  // One tree in four gets a chain of 40 below the node added last, enough to pass the 32 levels of
  // indentation wherever it starts.
  if (rng() % 4 == 0) {
    Node* pNode = vecNodes.back();
    for (int i = 0; i < 40; ++i) pNode = &pNode->nodeAdd(strRandomBytes(rng, 1), strRandomBytes(rng, 1), "");
  }
  return root;
}

TEST(Outline, EveryTreePrintsAndReadsBackEqual) {
  std::mt19937 rng(1110);
  for (int iTree = 0; iTree < 2000; ++iTree) {
    const Node root = nodeRandomBytesTree(rng);
    for (const OutlineForm form : {OutlineForm::kAscii, OutlineForm::kReadable}) {
      SCOPED_TRACE("tree " + std::to_string(iTree) +
                   (form == OutlineForm::kAscii ? ", ASCII" : ", readable"));
      const std::string strText = strOutline(root, form);
      const Node nodeRead = nodeOutlineRead(strText);
      ASSERT_TRUE(boTreeEqual(nodeRead, root)) << strText;
      ASSERT_EQ(strOutline(nodeRead, form), strText);
      // The overload that takes a stream must read the same tree as the one that takes text.
      std::istringstream is(strText);
      ASSERT_TRUE(boTreeEqual(nodeOutlineRead(is), root));
    }
  }
}

TEST(Outline, ReaderTakesWhatTheWritersMightNot) {
  // Hexadecimal digits of either case, raw bytes above 0x7f whatever they
  // encode, and lines ending in "\r\n".
  const Node node = nodeOutlineRead("\"\\xC3\\xa9\" \"\xe2\x80\xae\xff\" \"\"\r\n  \"a\" \"\" \"\"\r\n");
  EXPECT_EQ(node.strId, "\xc3\xa9");
  EXPECT_EQ(node.strText1, "\xe2\x80\xae\xff");
  EXPECT_EQ(node.mapChildren.at("a").strId, "a");
  // The levels past the indentation, read back from the brackets.
  Node root("0", "", "");
  nodeLevelsBuild(root, 35);
  const std::string strText = strOutline(root);
  ASSERT_NE(strText.find("[35] \"35\""), std::string::npos);
  EXPECT_TRUE(boTreeEqual(nodeOutlineRead(strText), root));
}

TEST(Outline, AChildRenamedBehindItsKeyReadsBackUnderItsIdentifier) {
  Node root("root", "", "");
  // The key stays "key" while strId changes. The outline carries only strId, so the tree read back
  // files the child under "renamed" and the old key is gone.
  root.nodeAdd("key", "t", "").strId = "renamed";
  const Node nodeRead = nodeOutlineRead(strOutline(root));
  ASSERT_EQ(nodeRead.mapChildren.size(), 1u);
  EXPECT_EQ(nodeRead.mapChildren.begin()->first, "renamed");
  EXPECT_EQ(nodeRead.mapChildren.begin()->second.strText1, "t");
}

TEST(Outline, ReaderLeavesNothingWhenAnAllocationFails) {
  // Each allocation of reading a tree with long strings, a few levels past
  // the indentation, fails in turn: std::bad_alloc, and nothing is left.
  OLK_NEEDS_MODULE_ALLOCATIONS();
  Node root(strLong('r'), "", "");
  Node& last = nodeLevelsBuild(root, 40);
  last.nodeAdd(strLong('k'), strLong('a'), strLong('b'));
  last.nodeAdd("short", "", "");
  const std::string strText = strOutline(root);
  std::size_t uFailures = 0;
  // The loop has no count of its own: it lets allocation 1 fail, then 2, and so on, until uNth is
  // past the last one and the read succeeds.
  for (std::size_t uNth = 1;; ++uNth) {
    AllocationScope scope;
    bool boFailed = false;
    {
      // The inner block ends the failure and destroys nodeRead before the live bytes are counted.
      // The scope lies outside it and so sees both the allocations and their release.
      AllocationFailure failure(uNth);
      try {
        const Node nodeRead = nodeOutlineRead(strText);
        EXPECT_TRUE(boTreeEqual(nodeRead, root));
      } catch (const std::bad_alloc&) {
        boFailed = true;
      }
      // An injected failure must come out as std::bad_alloc: swallowed, it could leave a tree that
      // looks whole.
      ASSERT_EQ(failure.boFailed(), boFailed);
    }
    ASSERT_EQ(scope.iLiveBytes(), 0) << "allocation " << uNth;
    if (!boFailed) break;
    ++uFailures;
  }
  // The tree has 43 nodes: the root, 40 levels and two leaves. Each of the 42 below the root needs
  // an entry in its parent's map.
  EXPECT_GE(uFailures, 42u);  // an entry a node at least
}

// An outline of a chain of uLevels levels, root "0", and then strBad.
std::string strChainThen(std::size_t uLevels, const std::string& strBad) {
  Node root("0", "", "");
  nodeLevelsBuild(root, uLevels);
  return strOutline(root) + strBad;
}

TEST(Outline, ReaderRefusesWhatIsNotAnOutlineAndSaysWhere) {
  const std::string strRoot = "\"r\" \"\" \"\"\n";
  const std::string strIndent64(64, ' ');
  struct Case {
    const char* szName;
    std::string strText;
    std::size_t uLine, uColumn;
    std::string strExpected;
  };
  // Lines and columns count from 1. In the unterminated quote, the first text opens in column 7,
  // holds 'x' in column 8, and its missing end is reported in column 9. After 64 spaces, '[' is
  // column 65, the digits begin at 66, and the ']' of "[33]" is column 68.
  const Case aCase[] = {
      {"nothing", "", 1, 1, "the root's line"},
      {"an empty line", strRoot + "\n", 2, 1, "a node's line, not an empty one"},
      {"the root indented", "  \"r\" \"\" \"\"\n", 1, 1, "the root's line, without indentation"},
      {"a second root", strRoot + "\"s\" \"\" \"\"\n", 2, 1,
       "a line indented below the root: an outline has one root"},
      {"a level that jumps", strRoot + "    \"a\" \"\" \"\"\n", 2, 5,
       "a level of at most 1, one below the line before"},
      {"an odd indentation", strRoot + "   \"a\" \"\" \"\"\n", 2, 4,
       "two spaces of indentation a level, not an odd number"},
      {"an identifier twice among siblings",
       strRoot + "  \"a\" \"\" \"\"\n    \"b\" \"\" \"\"\n  \"a\" \"x\" \"\"\n", 4, 3,
       "an identifier that no sibling carries"},
      {"an unterminated quote", strRoot + "  \"a\" \"x\n", 2, 9, "'\"' to end the first text"},
      {"a quote ended by the line's end", "\"r\\\"\n", 1, 5, "'\"' to end the identifier"},
      {"no quote", "r \"\" \"\"\n", 1, 1, "'\"' to begin the identifier"},
      {"a bad escape", "\"r\" \"\\q\" \"\"\n", 1, 6,
       "an escape: \\\", \\\\, or \\x and two hexadecimal digits"},
      {"a short hexadecimal escape", "\"r\\x4\" \"\" \"\"\n", 1, 3, "an escape"},
      {"an escape cut by the line's end", "\"r\\", 1, 4, "'\\n' at the end of the last line"},
      {"an escape at the line's end", "\"r\\\n", 1, 3, "an escape"},
      {"a control byte", "\"r\t\" \"\" \"\"\n", 1, 3,
       "a printable byte or an escape: a control byte is written \\xHH"},
      {"a zero byte", "\"r\0\" \"\" \"\"\n"s, 1, 3, "a printable byte or an escape"},
      {"a carriage return inside", "\"r\" \"\r\" \"\"\n", 1, 6, "a printable byte or an escape"},
      {"no blank between the fields", "\"r\"\"\" \"\"\n", 1, 4, "' ' before the first text"},
      {"two blanks between the fields", "\"r\"  \"\" \"\"\n", 1, 5, "'\"' to begin the first text"},
      {"a field missing", "\"r\" \"\"\n", 1, 7, "' ' before the second text"},
      {"bytes after the second text", "\"r\" \"\" \"\" x\n", 1, 10,
       "the end of the line after the second text"},
      {"a truncated last line", strRoot + "  \"a\" \"\"", 2, 9, "'\\n' at the end of the last line"},
      {"a last line without its end", "\"r\" \"\" \"\"", 1, 10, "'\\n' at the end of the last line"},
      {"a level in brackets too soon", strChainThen(32, strIndent64 + "[32] \"x\" \"\" \"\"\n"), 34, 66,
       "a level above 32 in brackets"},
      {"a level in brackets that jumps", strChainThen(32, strIndent64 + "[34] \"x\" \"\" \"\"\n"), 34, 66,
       "a level of at most 33, one below the line before"},
      {"a level too large for any count",
       strChainThen(32, strIndent64 + "[99999999999999999999999] \"x\" \"\" \"\"\n"), 34, 66,
       "a level of at most 33"},
      {"a level with a leading zero", strChainThen(32, strIndent64 + "[033] \"x\" \"\" \"\"\n"), 34, 66,
       "the level's digits, without leading zeros"},
      {"a level without digits", strChainThen(32, strIndent64 + "[] \"x\" \"\" \"\"\n"), 34, 66,
       "the level's digits"},
      {"a level not closed", strChainThen(32, strIndent64 + "[33]\"x\" \"\" \"\"\n"), 34, 68,
       "\"] \" after the level"},
      {"brackets after fewer spaces", strChainThen(3, "  [4] \"x\" \"\" \"\"\n"), 5, 3,
       "'\"' to begin the identifier: a level in brackets follows 64 spaces"},
      {"more than 64 spaces", strChainThen(40, strIndent64 + "  \"x\" \"\" \"\"\n"), 42, 65,
       "'[' and the level after 64 spaces"},
  };
  for (const Case& c : aCase) {
    SCOPED_TRACE(c.szName);
    const std::string strWhere =
        "outline line " + std::to_string(c.uLine) + ", column " + std::to_string(c.uColumn) + ": expected ";
    auto vCheck = [&](const std::function<void()>& fnRead) {
      AllocationScope scope;
      try {
        fnRead();
        ADD_FAILURE() << "read without an error";
      } catch (const OutlineError& error) {
        EXPECT_EQ(error.uLine(), c.uLine);
        EXPECT_EQ(error.uColumn(), c.uColumn);
        // Only the beginning of the message is compared, up to the length of strExpected, so a
        // case may give just the first words, as "an escape" does.
        EXPECT_EQ(std::string(error.what()).substr(0, strWhere.size() + c.strExpected.size()),
                  strWhere + c.strExpected);
      }
      // The error, with any text it owns, is destroyed at the end of its catch block, so bytes
      // still live here would belong to a tree left behind.
      if (kboModuleAllocationsCounted) {
        EXPECT_EQ(scope.iLiveBytes(), 0);  // no partial tree left
      }
    };
    // Both overloads must report the same line, column and text.
    vCheck([&] { (void)nodeOutlineRead(c.strText); });
    vCheck([&] {
      std::istringstream is(c.strText);
      (void)nodeOutlineRead(is);
    });
  }
}

TEST(Outline, AStreamThatFailsIsNotTakenForTheEnd) {
  // A stream whose buffer fails after the root's line: the reader reports
  // the failure, not the tree of one node it had read.
  class FailingBuffer : public std::streambuf {
   public:
    FailingBuffer() { setg(achText, achText, achText + sizeof(achText) - 1); }

   protected:
    // Called once the get area is used up. The input functions of an istream catch what its buffer
    // throws and set badbit, so a reader that only asks whether another line came would stop as if
    // the text were complete.
    int_type underflow() override { throw std::runtime_error("the device failed"); }

   private:
    char achText[12] = "\"r\" \"\" \"\"\n";
  };
  FailingBuffer buffer;
  // The stream's exception mask is left at its default, so the stream throws nothing by itself:
  // the failure expected below has to come from the reader.
  std::istream is(&buffer);
  EXPECT_THROW((void)nodeOutlineRead(is), std::ios_base::failure);
}

}  // namespace
}  // namespace olk::test
