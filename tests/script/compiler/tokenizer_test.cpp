/*
 * Drives TDSPasTokenizer over short script texts and checks what it reports. Scan calls Next until
 * the end or the first invalid token and flattens the stream into one string, so a table row can
 * compare a whole text at once. The other tests step the tokenizer by hand, because line, column,
 * position and the previous/current/lookahead window are lost in that string. The last test needs
 * no tokenizer and checks the name tables for token kinds and keywords.
 */
#include "script/compiler/tokenizer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace engine {
namespace {

// Renders every token up to the end (or the first invalid one) as
// "Kind" or "Kind:value"; keywords as "kw:<code>".
std::string Scan(const std::string& text) {
  TDSPasTokenizer t(text);
  std::ostringstream out;
  // The bound keeps a tokenizer that never reaches its end from hanging the test; the output then
  // stops after 64 tokens and fails the comparison.
  for (int guard = 0; guard < 64; ++guard) {
    TDSTokenKind kind = t.Next();
    const TDSPasToken& tok = t.Current();
    if (guard) out << ' ';
    // Skips the first three characters of the name, the "tok" prefix, so tokInteger prints as
    // "Integer".
    out << (TokenKindName(kind) + 3);
    switch (kind) {
      case tokInteger:
        out << ':' << tok.IntValue;
        break;
      case tokFloat:
        out << ':' << tok.FloatValue;
        break;
      case tokString:
        out << ":'" << tok.Text << "'";
        break;
      case tokIdentifier:
        out << ':' << tok.Text;
        break;
      case tokKeyword:
        out << ':' << int(tok.Keyword);
        break;
      case tokHash:
        out << ':' << tok.Text;
        break;
      default:
        break;
    }
    if (kind == tokEnd || kind == tokInvalid) break;
  }
  return out.str();
}

// Rows worth knowing before a change: adjacent string parts join, so 'a'#66#67"d'e" is one token,
// with 66 and 67 giving B and C. Hex digits may fill all 32 bits, so $FFFFFFFF reads as -1, while
// decimal 2147483648 is invalid. The dots in 1..5 belong to the range, not to a float.
TEST(TokenizerTest, Cases) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      // strings
      {"'it''s'", "String:'it's' End"},
      {"'a'#66#67\"d'e\"", "String:'aBCd'e' End"},
      {"\"say \"\"hi\"\"\"", "String:'say \"hi\"' End"},
      {"#65;", "String:'A' Semicolon End"},
      {"x := #65", "Identifier:x Assign Invalid"},  // a code that ends the text
      {"#256;", "Invalid"},
      {"#65a;", "Invalid"},
      {"'open", "Invalid"},
      {"'' + x", "String:'' Plus Identifier:x End"},
      {"'\xE4\xF6'", "String:'\xE4\xF6' End"},
      // hash and the debug directive
      {"# ;", "Hash:; End"},
      {"#debug", "Keyword:46 End"},
      {"# Debug x", "Keyword:46 Identifier:x End"},
      {"#", "Hash: End"},
      // numbers
      {"1..5", "Integer:1 Range Integer:5 End"},
      {".5", "Float:0.5 End"},
      {"1.;", "Float:1 Semicolon End"},
      {"2.25", "Float:2.25 End"},
      {"1e5", "Invalid"},
      {"12abc", "Invalid"},
      {"$FF", "Integer:255 End"},
      {"$ff+$", "Integer:255 Plus Integer:0 End"},
      {"$FG", "Invalid"},
      {"$FFFFFFFF", "Integer:-1 End"},
      {"0b101", "Integer:5 End"},
      {"0B12", "Invalid"},
      {"2147483647", "Integer:2147483647 End"},
      {"2147483648", "Invalid"},
      {"007", "Integer:7 End"},
      // keywords and identifiers
      {"begin BEGIN BeGiN", "Keyword:24 Keyword:24 Keyword:24 End"},
      {"debug _x1 self", "Identifier:debug Identifier:_x1 Keyword:45 End"},
      {"exit downto packed", "Keyword:1 Keyword:16 Keyword:41 End"},
      // symbols
      {":= = <> < > <= >= ( ) [ ] : ; . .. , * / + -",
       "Assign Equal NotEqual Less Greater LessEqual GreaterEqual OpenParen CloseParen OpenBracket CloseBracket "
       "Colon Semicolon Dot Range Comma Star Slash Plus Minus End"},
      {"a.b", "Identifier:a Dot Identifier:b End"},
      {"@", "Invalid"},
      {"x ^", "Identifier:x Invalid"},
      // comments and blanks
      {"a { never closed", "Identifier:a End"},
      {"a // last line", "Identifier:a End"},
      {"a {x}\tb // c\r\n c", "Identifier:a Identifier:b Identifier:c End"},
      {"(* no *)", "OpenParen Star Identifier:no Star CloseParen End"},
      {"", "End"},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.text), c.tokens) << "text: " << c.text;
}

TEST(TokenizerTest, LinesAndColumns) {
  TDSPasTokenizer t("ab cd\nef\n  { two\nlines } gh");
  struct Want {
    const char* text;
    int line, column, position;
  } want[] = {{"ab", 0, 0, 1}, {"cd", 0, 3, 4}, {"ef", 1, 1, 7}, {"gh", 3, 9, 26}};
  for (const Want& w : want) {
    t.Next();
    EXPECT_EQ(t.Current().Text, w.text);
    EXPECT_EQ(t.Current().Line, w.line) << w.text;
    EXPECT_EQ(t.Current().Column, w.column) << w.text;
    EXPECT_EQ(t.Current().Position, w.position) << w.text;
  }
  EXPECT_EQ(t.Next(), tokEnd);
  EXPECT_EQ(t.Next(), tokEnd);  // past the end it stays at the end
}

TEST(TokenizerTest, WindowAndAccept) {
  TDSPasTokenizer t("begin x := 1 end");
  EXPECT_EQ(t.Current().Kind, tokInvalid);  // before the first Next
  EXPECT_EQ(t.Lookahead().Keyword, kwBegin);
  t.Next();
  // A refused Accept must leave the window where it is, or the next check would no longer find
  // "begin".
  EXPECT_FALSE(t.Accept(tokIdentifier));
  EXPECT_TRUE(t.AcceptKeyword(kwBegin));
  EXPECT_EQ(t.Previous().Keyword, kwBegin);
  // AcceptText ignores case, while Previous keeps the spelling of the source, "x".
  EXPECT_TRUE(t.AcceptText("X"));
  EXPECT_EQ(t.Previous().Text, "x");
  EXPECT_EQ(t.Take(), tokAssign);
  EXPECT_TRUE(t.Accept(tokInteger));
  EXPECT_EQ(t.Previous().IntValue, 1);
  EXPECT_EQ(t.Current().Keyword, kwEnd);
}

TEST(TokenizerTest, NamesRoundTrip) {
  for (int i = 0; i < kTokenKindCount; ++i) {
    TDSTokenKind k{};
    ASSERT_TRUE(TokenKindFromName(TokenKindName(TDSTokenKind(i)), k));
    EXPECT_EQ(k, i);
  }
  // Stops before kwDebug because that word does not round trip: plain "debug" scans as an
  // identifier and becomes a keyword only after a hash.
  for (int code = 1; code < kwDebug; ++code) EXPECT_EQ(KeywordCode(KeywordText(uint8_t(code))), code);
  EXPECT_EQ(KeywordCode("debug"), kwNone);
}

}  // namespace
}  // namespace engine
