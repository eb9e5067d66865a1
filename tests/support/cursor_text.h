// Reading cursor source text back, for tests and fuzz targets: the layout
// check of what write_cursor_source writes, and the cursor bits that
// cursor_from_source_lines should make from an array of strings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace gut {

// The text of one cursor source file, taken apart.
struct CursorText {
  std::string name;                   // the array's name
  int width = 0, height = 0;          // from the values line
  std::vector<std::string> elements;  // the array's strings, values line first
};

// Checks `text` line by line against the layout write_cursor_source writes
// (fixed lines, values line " W H 3 1 " with W a multiple of 8, H rows of W
// characters from "X. ",
// hot spot `hot_spot`, "0,0" unless told) and fills `out`. On the first difference returns false
// and says what and where in `error`.
inline bool parse_cursor_text(const std::string &text, CursorText &out, std::string &error,
                              const std::string &hot_spot_wanted = "0,0") {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (std::string::size_type nl; (nl = text.find('\n', start)) != std::string::npos;
       start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start != text.size()) {
    error = "text does not end with a newline";
    return false;
  }
  auto fail = [&](std::size_t line, const std::string &what) {
    error = "line " + std::to_string(line + 1) + ": " + what + ": \"" +
            (line < lines.size() ? lines[line].substr(0, 80) : std::string("<missing>")) + "\"";
    return false;
  };
  auto expect_line = [&](std::size_t line, const std::string &wanted) {
    return line < lines.size() && lines[line] == wanted;
  };
  // A quoted element line: tab, tab, quote, content, quote, then "," or not.
  auto element = [&](std::size_t line, bool comma, std::string &content) {
    if (line >= lines.size()) return false;
    const std::string &l = lines[line];
    const std::string tail = comma ? "\"," : "\"";
    if (l.size() < 3 + tail.size() || l.compare(0, 3, "\t\t\"") != 0 ||
        l.compare(l.size() - tail.size(), tail.size(), tail) != 0)
      return false;
    content = l.substr(3, l.size() - 3 - tail.size());
    return content.find('"') == std::string::npos;
  };

  const std::string head = "const char *", head_tail = "[] =";
  if (lines.empty() || lines[0].compare(0, head.size(), head) != 0 ||
      lines[0].size() < head.size() + head_tail.size() ||
      lines[0].compare(lines[0].size() - head_tail.size(), head_tail.size(), head_tail) != 0)
    return fail(0, "not an array definition");
  out.name = lines[0].substr(head.size(), lines[0].size() - head.size() - head_tail.size());
  if (!expect_line(1, "\t{")) return fail(1, "expected an opening brace");
  if (!expect_line(2, "\t\t/* width height num_colors chars_per_pixel */"))
    return fail(2, "expected the values comment");
  std::string values;
  if (!element(3, true, values)) return fail(3, "expected the values line");
  if (std::sscanf(values.c_str(), "%d %d", &out.width, &out.height) != 2 ||
      values != " " + std::to_string(out.width) + " " + std::to_string(out.height) + " 3 1 ")
    return fail(3, "values line is not \" W H 3 1 \"");
  // An image with no columns or no rows gives a 0 there.
  if (out.width < 0 || out.width % 8 != 0 || out.height < 0)
    return fail(3, "width must be a multiple of 8 and neither may be negative");
  const char *const fixed[] = {"\t\t/* colors */", "\t\t\"X c #000000\",", "\t\t\". c #ffffff\",",
                               "\t\t\"  c None\",", "\t\t/* pixels */"};
  for (std::size_t i = 0; i < 5; ++i)
    if (!expect_line(4 + i, fixed[i])) return fail(4 + i, std::string("expected ") + fixed[i]);
  out.elements.assign(1, values);
  out.elements.push_back("X c #000000");
  out.elements.push_back(". c #ffffff");
  out.elements.push_back("  c None");
  const std::size_t first_row = 9;
  for (int r = 0; r < out.height; ++r) {
    std::string row;
    if (!element(first_row + r, true, row)) return fail(first_row + r, "expected a pixel row");
    if (row.size() != std::size_t(out.width))
      return fail(first_row + r, "row is " + std::to_string(row.size()) + " characters, not " +
                                     std::to_string(out.width));
    if (row.find_first_not_of("X. ") != std::string::npos)
      return fail(first_row + r, "row holds a character other than X, . and space");
    out.elements.push_back(row);
  }
  const std::size_t hot = first_row + std::size_t(out.height);
  std::string hot_spot;
  if (!element(hot, false, hot_spot) || hot_spot != hot_spot_wanted)
    return fail(hot, "expected the hot spot \"" + hot_spot_wanted + "\"");
  out.elements.push_back(hot_spot);
  if (!expect_line(hot + 1, "\t};")) return fail(hot + 1, "expected the closing brace");
  if (lines.size() != hot + 2) return fail(hot + 2, "text goes on after the closing brace");
  return true;
}

// The data and mask planes SDL_CreateCursor should receive for a W x H cursor
// whose rows are `rows` (X black, . white, anything else or past the end of a
// row transparent): W / 8 bytes a row, leftmost pixel in the top bit.
struct CursorBits {
  std::vector<std::uint8_t> data, mask;
};

inline CursorBits expected_cursor_bits(int width, int height, const char *const *rows) {
  CursorBits bits;
  const std::size_t row_bytes = std::size_t(width) / 8;
  bits.data.assign(row_bytes * std::size_t(height), 0);
  bits.mask.assign(row_bytes * std::size_t(height), 0);
  for (int r = 0; r < height; ++r) {
    const std::size_t length = std::strlen(rows[r]);
    for (int c = 0; c < width; ++c) {
      const char ch = std::size_t(c) < length ? rows[r][c] : ' ';
      const std::size_t byte = std::size_t(r) * row_bytes + std::size_t(c) / 8;
      const std::uint8_t bit = std::uint8_t(0x80u >> (c % 8));
      if (ch == 'X') bits.data[byte] |= bit;
      if (ch == 'X' || ch == '.') bits.mask[byte] |= bit;
    }
  }
  return bits;
}

}  // namespace gut
