// The XPM decoder: colours of every form (X11 names in any case and
// spacing, #rgb to #rrrrggggbbbb, None), the choice among a colour line's
// kinds, 1 to 4 characters a pixel, XPM2 and XPM3 with comments, each
// against its texels; damaged files refused with what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_run.h"
#include "image/formats.h"
#include "test_support.h"

namespace {

using gut::Rgba;

// Builds XPM files as strings in memory, decodes them, and compares either every texel or the
// reason for refusal. The xpm helper writes whatever it is given without checking that the counts
// agree, which is what lets the second test make damaged files with it; one_of_each uses it to put
// a list of colours into a single row. The first test also checks the size limit worked out for
// each file, since a long comment can push the values line beyond the part read first.
constexpr Rgba CLEAR{0, 0, 0, 0};

// An XPM3 file: its values line, colour lines and rows, each quoted.
std::string xpm(const std::string &values, const std::vector<std::string> &colours,
                const std::vector<std::string> &rows) {
  // The signature comment comes first, then the values line exactly as passed in.
  std::string text = "/* XPM */\nstatic char *picture[] = {\n\"" + values + "\",\n";
  for (const std::string &c : colours) text += "\"" + c + "\",\n";
  // The last row has no comma after it, as in a C initialiser; with no rows the last colour line
  // keeps its own.
  for (std::size_t i = 0; i < rows.size(); ++i)
    text += "\"" + rows[i] + "\"" + (i + 1 < rows.size() ? ",\n" : "\n");
  return text + "};\n";
}

// A row of one pixel per colour line, its keys `a`, `b`, ...: the texels
// of the colours in order.
std::string one_of_each(const std::vector<std::string> &colours) {
  std::vector<std::string> lines;
  std::string row;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // One-character keys counted up from 'a', so a list of up to 26 colours stays within the
    // letters.
    const char key = char('a' + i);
    lines.push_back(std::string(1, key) + " " + colours[i]);
    row += key;
  }
  // Three colours give the values line "3 1 3 1" (width, height, colours, characters a pixel) and
  // the row "abc".
  return xpm(std::to_string(colours.size()) + " 1 " + std::to_string(colours.size()) + " 1", lines,
             {row});
}

// Expected texels are held as rows[y][x], top row first. The width is taken from rows[0], so a
// case needs at least one row.
struct Case {
  const char *name;
  std::string file;
  std::vector<std::vector<Rgba>> rows;
};

// The 16-bit hex cases tell rounding from cutting off the low byte: 00ff is 255 / 257 = 0.99 and
// gives 1, ff7f is 254.502 and gives 255, while 0080 is 0.498 and gives 0. With one digit a
// channel the digit is repeated, so 8 becomes 0x88 = 136.
TEST(XpmDecoder, EachFormOfColourAndLayoutGivesItsTexels) {
  // Kinds go by rank, not by their place in the line: g wins although s, m and g4 stand before it,
  // and an unknown name after c falls through to m. With two characters a pixel, "a  aaa" splits
  // into "a ", " a" and "aa"; "a " is defined twice and keeps its first colour. In the last case
  // the comment lines take 7 + 2 + 1013 + 1 = 1023 bytes, so the head ends after the "1" of width
  // 12.
  const Case cases[] = {
      {"X11 names, any case, any spacing",
       one_of_each({"c grey77", "c DeepPink", "c dark slate gray", "c DARK SLATE GREY",
                    "c LightGoldenrod1", "c  navy   blue "}),
       {{{196, 196, 196, 255},
         {255, 20, 147, 255},
         {47, 79, 79, 255},
         {47, 79, 79, 255},
         {255, 236, 139, 255},
         {0, 0, 128, 255}}}},
      {"hex forms, rounded to 8 bits",
       one_of_each({"c #f80", "c #1A2b3C", "c #123456789", "c #80ff00ff7f7f", "c #ff7f0080ff80"}),
       {{{255, 136, 0, 255},
         {0x1A, 0x2B, 0x3C, 255},
         {18, 69, 120, 255},
         {128, 1, 127, 255},
         {255, 0, 255, 255}}}},
      {"None in any case is transparent",
       one_of_each({"c None", "c NONE", "m white c none"}),
       {{CLEAR, CLEAR, CLEAR}}},
      {"c, then g, g4, m, s; the first that is a colour",
       one_of_each({"s sym m #ff0000 g4 #00ff00 g #0000ff", "m #ff0000 g4 #00ff00",
                    "s sym m #ff0000", "g #0000ff m white", "c nosuchcolour m #010203", "s None",
                    "s background c #040506"}),
       {{{0, 0, 255, 255},
         {0, 255, 0, 255},
         {255, 0, 0, 255},
         {0, 0, 255, 255},
         {1, 2, 3, 255},
         CLEAR,
         {4, 5, 6, 255}}}},
      {"two characters a pixel, a key with a space, the first of two alike",
       xpm("3 2 4 2 0 0", {"a  c #010101", " a c #020202", "aa c #030303", "a  c #FFFFFF"},
           {"a  aaa", " aaaa "}),
       {{{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}},
        {{2, 2, 2, 255}, {3, 3, 3, 255}, {1, 1, 1, 255}}}},
      {"four characters a pixel",
       xpm("2 1 2 4", {"ab.. c red", "ab.: c blue"}, {"ab.:ab.."}),
       {{gut::BLUE, gut::RED}}},
      {"comments, a hot spot and an extension",
       "/* XPM */\n/* a \"quoted\" word in a comment */\nstatic char *x[] = {\n"
       "/* width height colours chars */ \"2 2 2 1 1 0 XPMEXT\",\n\". c #102030\", /* one */\n"
       "\"# c None\",\n/* pixels */\n\".#\",\n\"#.\",\n\"XPMEXT ext\",\n\"XPMENDEXT\"\n};\n",
       {{{16, 32, 48, 255}, CLEAR}, {CLEAR, {16, 32, 48, 255}}}},
      {"XPM2",
       "! XPM2\n3 2 2 1\n! a comment line\n. c #102030\n# c Red\n.#.\r\n##.\n",
       {{{16, 32, 48, 255}, gut::RED, {16, 32, 48, 255}}, {gut::RED, gut::RED, {16, 32, 48, 255}}}},
      {"a file that ends after its last row",
       "/* XPM */\n\"2 1 1 1\",\n\"x c #0A0B0C\",\n\"xx\",",
       {{{10, 11, 12, 255}, {10, 11, 12, 255}}}},
      // The reader's head, the first 1024 bytes, holds no values line or a
      // part of one.
      {"a values line after a comment of 5000 bytes",
       "/* XPM */\n/* " + std::string(5000, '-') + " */\n" + xpm("2 1 1 1", {"a c red"}, {"aa"}),
       {{gut::RED, gut::RED}}},
      {"an XPM2 values line after a comment line of 5000 bytes",
       "! XPM2\n! " + std::string(5000, '-') + "\n2 1 1 1\na c red\naa\n",
       {{gut::RED, gut::RED}}},
      {"an XPM2 values line across the 1024th byte",
       "! XPM2\n! " + std::string(1013, '-') + "\n12 1 1 1\na c red\n" + std::string(12, 'a') +
           "\n",
       {std::vector<Rgba>(12, gut::RED)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // As the reader reads it: no further than the limit its head gives.
    const unsigned long long limit = gut::run_size_limit(gu::xpm_size_limit, c.file);
    // A limit below the file's size would make the reader cut the file short before decoding.
    ASSERT_GE(limit, c.file.size());
    const gut::Decoded d = gut::run_decoder(gu::xpm_decode, c.file);
    ASSERT_TRUE(d.ok) << d.why;
    // Both sizes must match before the loop, which indexes the expected rows by the decoded width
    // and height.
    ASSERT_EQ(d.image.height, int(c.rows.size()));
    ASSERT_EQ(d.image.width, int(c.rows[0].size()));
    for (int y = 0; y < d.image.height; ++y)
      for (int x = 0; x < d.image.width; ++x)
        EXPECT_EQ(d.image.at(x, y), c.rows[std::size_t(y)][std::size_t(x)])
            << "at " << x << "," << y;
  }
}

// The messages are fragments, looked for anywhere in the decoder's reason. Most cases let the
// values line promise something the rest does not hold: "2 1 2 1" announces two colours but one
// line follows, hence "1 colour lines where". Rows are counted from 1 in the messages, so "aaa"
// and "aa" at width 3 blame row 2.
TEST(XpmDecoder, DamagedFilesAreRefusedWithWhatIsWrong) {
  // In the first case a complete XPM follows the wrong comment, so a signature further on must not
  // count. "#12345G" has an accepted length of six, yet gets the same message as five digits
  // because G is not a hex digit.
  const struct {
    const char *what;
    std::string file;
    const char *message;
  } damages[] = {
      {"no signature: an XPM after a comment",
       "/* XPM stat */\n" + xpm("1 1 1 1", {"a c red"}, {"a"}), "not an XPM file"},
      {"no values line", "/* XPM */ nothing quoted", "without its values line"},
      {"values line of three numbers", xpm("2 1 1", {"a c red"}, {"aa"}),
       "not four positive numbers"},
      {"no colours", xpm("2 1 0 1", {}, {"aa"}), "not four positive numbers"},
      {"nine characters a pixel", xpm("1 1 1 9", {"abcdefghi c red"}, {"abcdefghi"}),
       "9 characters a pixel is not read"},
      {"wider than 32768", xpm("32769 1 1 1", {"a c red"}, {"a"}), "32769 x 1 pixels: too large"},
      {"a colour line missing", xpm("2 1 2 1", {"a c red"}, {}), "1 colour lines where"},
      {"a colour line shorter than its key", xpm("1 1 1 2", {"a"}, {"aa"}), "shorter than its key"},
      {"a colour line without a colour", xpm("1 1 1 1", {"a c"}, {"a"}), "has no colour"},
      {"an unknown colour name", xpm("1 1 1 1", {"a c reddish"}, {"a"}),
       "unknown colour \"reddish\""},
      {"a colour of 5 digits", xpm("1 1 1 1", {"a c #12345"}, {"a"}), "of no known length"},
      {"a colour that is not hex", xpm("1 1 1 1", {"a c #12345G"}, {"a"}), "of no known length"},
      {"a row missing", xpm("2 2 1 1", {"a c red"}, {"aa"}),
       "1 whole pixel rows where its values line says 2"},
      {"a row too short", xpm("3 2 1 1", {"a c red"}, {"aaa", "aa"}),
       "row 2 is not 3 characters long"},
      {"a row too long", xpm("3 1 1 1", {"a c red"}, {"aaaa"}), "row 1 is not 3 characters long"},
      {"a pixel of no colour", xpm("2 2 1 1", {"a c red"}, {"aa", "ab"}),
       "row 2 has a pixel of no colour it defines"},
  };
  for (const auto &damage : damages) {
    SCOPED_TRACE(damage.what);
    const gut::Decoded d = gut::run_decoder(gu::xpm_decode, damage.file);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.why.find(damage.message), std::string::npos) << d.why;
  }
}

}  // namespace
