// write_cursor_source: image file -> cursor source text, byte for byte.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cursor/source_text.h"
#include "error_text.h"
#include "graphics_util.h"
#include "test_support.h"

namespace {

using gut::Image;
using gut::Rgba;

// Fixture pixels by letter, chosen on both sides of the thresholds.
const std::map<char, Rgba> &fixture_colours() {
  static const std::map<char, Rgba> colours = {
      {'K', {0, 0, 0, 255}},        // black -> X
      {'W', {255, 255, 255, 255}},  // white -> .
      {'a', {255, 255, 255, 127}},  // alpha 127, white -> transparent
      {'b', {127, 127, 127, 128}},  // alpha 128, every channel 127 -> X
      {'c', {0, 0, 128, 255}},      // blue at 128 -> .
      {'d', {128, 0, 0, 255}},      // red at 128 -> .
      {'e', {0, 128, 0, 255}},      // green at 128 -> .
      {'f', {127, 0, 0, 255}},      // red at 127 -> X
      {'g', {0, 127, 0, 255}},      // green at 127 -> X
      {'h', {0, 0, 127, 255}},      // blue at 127 -> X
      {'t', {0, 0, 0, 0}},          // fully transparent
      {'z', {255, 255, 255, 0}},    // white, alpha 0 -> transparent
      {'r', {255, 0, 0, 255}},      // red -> .
      {'u', {0, 0, 255, 255}},      // blue -> .
  };
  return colours;
}

Image image_from_letters(const std::vector<std::string> &rows) {
  Image image(int(rows.at(0).size()), int(rows.size()));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.at(x, y) = fixture_colours().at(rows[y][x]);
  return image;
}

// The text for the given name and pixel rows (already padded), laid out as the
// reader and a C compiler expect it.
std::string cursor_text(const std::string &name, const std::vector<std::string> &rows) {
  std::string text = "const char *" + name + "[] =\n\t{\n";
  text += "\t\t/* width height num_colors chars_per_pixel */\n";
  text += "\t\t\" " + std::to_string(rows.at(0).size()) + " " + std::to_string(rows.size()) +
          " 3 1 \",\n";
  text += "\t\t/* colors */\n\t\t\"X c #000000\",\n\t\t\". c #ffffff\",\n\t\t\"  c None\",\n";
  text += "\t\t/* pixels */\n";
  for (const std::string &row : rows) text += "\t\t\"" + row + "\",\n";
  text += "\t\t\"0,0\"\n\t};\n";
  return text;
}

// The array name written on the first line, or "" if that line is not there.
std::string written_name(const std::string &text) {
  const std::string head = "const char *";
  const std::string::size_type end = text.find("[] =\n");
  if (text.compare(0, head.size(), head) != 0 || end == std::string::npos) return "";
  return text.substr(head.size(), end - head.size());
}

TEST(CursorWriter, WritesTheTextByteForByte) {
  // 13 x 5, so every row gets 3 columns of padding; no row or column is a
  // mirror of another, so flips and transposes show.
  const std::string path = gut::scratch_path("tiny.png");
  gut::write_png_rgba(path, image_from_letters({
                                "KWabcdefghtzK",
                                "KKKKKKKKKKKKW",
                                "ttttttttttttt",
                                "WrrrrruuuuuuK",
                                "btttttttttttW",
                            }));
  const std::string output = gut::scratch_path("tiny.c");
  ASSERT_EQ(write_cursor_source(path.c_str(), output.c_str()), 0) << SDL_GetError();

  const std::string expected =
      "const char *tiny[] =\n"
      "\t{\n"
      "\t\t/* width height num_colors chars_per_pixel */\n"
      "\t\t\" 16 5 3 1 \",\n"
      "\t\t/* colors */\n"
      "\t\t\"X c #000000\",\n"
      "\t\t\". c #ffffff\",\n"
      "\t\t\"  c None\",\n"
      "\t\t/* pixels */\n"
      "\t\t\"X. X...XXX  X   \",\n"
      "\t\t\"XXXXXXXXXXXX.   \",\n"
      "\t\t\"                \",\n"
      "\t\t\"............X   \",\n"
      "\t\t\"X           .   \",\n"
      "\t\t\"0,0\"\n"
      "\t};\n";
  EXPECT_EQ(gut::read_file(output), expected);
}

// A hot spot changes the last line alone; 0,0 is write_cursor_source's text.
TEST(CursorWriter, HotSpotChangesTheHotSpotLineAlone) {
  const std::string path = gut::scratch_path("aim.png");
  gut::write_png_rgba(path, image_from_letters({"KWtWtWtWtK", "tttttKtttt", "WKWKWKWKWK"}));
  const std::vector<std::string> rows = {"X. . . . X      ", "     X          ",
                                         ".X.X.X.X.X      "};
  std::string plain = cursor_text("aim", rows);
  const std::string output = gut::scratch_path("aim.c");
  const struct { int x, y; } spots[] = {{0, 0}, {5, 1}, {9, 2}, {9, 0}, {0, 2}};
  for (const auto &spot : spots) {
    const std::string line = std::to_string(spot.x) + "," + std::to_string(spot.y);
    SCOPED_TRACE(line);
    ASSERT_EQ(write_cursor_source_with_hot_spot(path.c_str(), output.c_str(), spot.x, spot.y), 0)
        << SDL_GetError();
    std::string expected = plain;
    expected.replace(expected.rfind("\"0,0\""), 5, "\"" + line + "\"");
    EXPECT_EQ(gut::read_file(output), expected);
  }
  ASSERT_EQ(write_cursor_source(path.c_str(), output.c_str()), 0) << SDL_GetError();
  EXPECT_EQ(gut::read_file(output), plain);
}

// Outside the image means outside its own pixels, not the padding.
TEST(CursorWriter, HotSpotOutsideTheImageIsRefusedAndNothingWritten) {
  const std::string path = gut::scratch_path("aim.png");
  gut::write_png_rgba(path, image_from_letters({"KWtWtWtWtK", "tttttKtttt", "WKWKWKWKWK"}));
  const std::string output = gut::scratch_path("aim.c");
  const struct {
    int x, y;
  } spots[] = {{-1, 0}, {0, -1}, {10, 0}, {0, 3}, {15, 2}, {10, 3}, {INT_MIN, INT_MAX}};
  for (const auto &spot : spots) {
    SCOPED_TRACE(std::to_string(spot.x) + "," + std::to_string(spot.y));
    EXPECT_EQ(write_cursor_source_with_hot_spot(path.c_str(), output.c_str(), spot.x, spot.y), -1);
    const std::string error = SDL_GetError();
    EXPECT_EQ(error, "write_cursor_source_with_hot_spot: the hot spot " + std::to_string(spot.x) +
                         "," + std::to_string(spot.y) + " lies outside " +
                         gu::path_for_error(path.c_str()) + " (10x3 pixels)");
    EXPECT_FALSE(gut::file_exists(output));
  }
}

TEST(CursorWriter, WidthAlreadyAMultipleOfEightIsNotPadded) {
  const std::string path = gut::scratch_path("wide.png");
  gut::write_png_rgba(path, image_from_letters({"KKKKKKKKWtWtWtWt", "tttttttttttttttK"}));
  const std::string output = gut::scratch_path("wide.c");
  ASSERT_EQ(write_cursor_source(path.c_str(), output.c_str()), 0) << SDL_GetError();
  EXPECT_EQ(gut::read_file(output), cursor_text("wide", {"XXXXXXXX. . . . ", "               X"}));
}

TEST(CursorWriter, ReplacesAnExistingFileWhole) {
  const std::string path = gut::scratch_path("small.png");
  gut::write_png_rgba(path, image_from_letters({"KW"}));
  const std::string output = gut::scratch_path("small.c");
  gut::write_file(output, std::string(4096, '#'));
  ASSERT_EQ(write_cursor_source(path.c_str(), output.c_str()), 0) << SDL_GetError();
  EXPECT_EQ(gut::read_file(output), cursor_text("small", {"X.      "}));
}

// Images without an alpha channel come out opaque: no transparent pixel but
// the padding.
TEST(CursorWriter, ImagesWithoutAlphaAreOpaque) {
  Image halves(12, 4, gut::WHITE);
  for (int y = 0; y < 4; ++y)
    for (int x = 6; x < 12; ++x) halves.at(x, y) = gut::BLACK;
  const std::vector<std::string> halves_rows(4, "......XXXXXX    ");

  struct Case {
    const char *file;
    void (*write)(const std::string &path, const Image &image);
    Image image;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"halves.jpg", [](const std::string &p, const Image &i) { gut::write_jpeg(p, i); }, halves,
       halves_rows},
      {"pattern.bmp",
       [](const std::string &p, const Image &i) { gut::write_bmp_rgb24(p, i); },
       image_from_letters({"KWfdKtzaK", "rKKKKKKKu", "bWWWWWWWK"}),
       {"X.X.XX..X       ", ".XXXXXXX.       ", "X.......X       "}},
      {"grey.png",
       [](const std::string &p, const Image &image) {
         std::vector<std::uint8_t> grey;
         for (const Rgba &c : image.pixels) grey.push_back(c.r);
         gut::write_png_grey(p, image.width, image.height, grey);
       },
       [] {
         Image g(3, 2);
         const std::uint8_t levels[] = {0, 127, 128, 255, 200, 10};
         for (int i = 0; i < 6; ++i) g.pixels[i] = Rgba{levels[i], levels[i], levels[i], 255};
         return g;
       }(),
       {"XX.     ", "..X     "}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = gut::scratch_path(c.file);
    c.write(path, c.image);
    const std::string output = path + ".c";
    ASSERT_EQ(write_cursor_source(path.c_str(), output.c_str()), 0) << SDL_GetError();
    const std::string name = std::string(c.file).substr(0, std::string(c.file).find('.'));
    EXPECT_EQ(gut::read_file(output), cursor_text(name, c.rows));
  }
}

TEST(CursorWriter, ImageThatCannotBeReadGivesNoOutput) {
  const std::string garbage = gut::scratch_path("garbage.png");
  gut::write_file(garbage, "this is not an image\n");
  const std::string missing = gut::scratch_path("missing.png");
  for (const std::string &image : {missing, garbage}) {
    SCOPED_TRACE(image);
    const std::string output = gut::scratch_path("out.c");
    SDL_ClearError();
    EXPECT_EQ(write_cursor_source(image.c_str(), output.c_str()), -1);
    EXPECT_FALSE(gut::file_exists(output));
    EXPECT_NE(std::string(SDL_GetError()).find(gu::path_for_error(image.c_str())),
              std::string::npos)
        << SDL_GetError();
  }
}

TEST(CursorWriter, OutputThatCannotBeWrittenFails) {
  const std::string image = gut::scratch_path("ok.png");
  gut::write_png_rgba(image, image_from_letters({"KW", "WK"}));
  const std::string folder = gut::scratch_path("folder");
  std::filesystem::create_directory(folder);
  // A missing folder and a folder fail at open; a full device (which stays a
  // device) when the text is written.
  const std::string full_device = gut::device_node_like("/dev/full");
  ASSERT_NE(full_device, "") << "no full device to write to safely";
  for (const std::string &output :
       {gut::scratch_path("no/such/folder/out.c"), folder, full_device}) {
    SCOPED_TRACE(output);
    SDL_ClearError();
    EXPECT_EQ(write_cursor_source(image.c_str(), output.c_str()), -1);
    EXPECT_NE(std::string(SDL_GetError()).find(gu::path_for_error(output.c_str())),
              std::string::npos)
        << SDL_GetError();
  }
  EXPECT_FALSE(gut::file_exists(gut::scratch_path("no")));
  struct stat full {};
  ASSERT_EQ(stat(full_device.c_str(), &full), 0);
  EXPECT_TRUE(S_ISCHR(full.st_mode)) << full_device << " is no longer a device";
}

std::set<std::string> folder_entries(const std::string &folder) {
  std::set<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// An output reached through symbolic links, each link name -> its contents,
// made in the case's own folder; contents starting with '/' get that folder's
// path in front (an absolute link). The chain ends at targets/out.c.
struct LinkedOutput {
  const char *name;
  std::vector<std::pair<std::string, std::string>> links;  // the first is the output
  bool target_exists;  // else the link dangles and the target is created, as fopen creates it
};

const LinkedOutput LINKED_OUTPUTS[] = {
    {"relative_link", {{"out.c", "targets/out.c"}}, true},
    {"absolute_link", {{"out.c", "/targets/out.c"}}, true},
    {"link_to_a_link", {{"out.c", "second.c"}, {"second.c", "targets/../targets/out.c"}}, true},
    {"dangling_link", {{"out.c", "targets/out.c"}}, false},
};

TEST(CursorWriter, OutputThatIsALinkKeepsTheLinkAndReplacesItsTarget) {
  const std::string image = gut::scratch_path("ok.png");
  gut::write_png_rgba(image, image_from_letters({"KW", "WK"}));
  for (const LinkedOutput &c : LINKED_OUTPUTS) {
    SCOPED_TRACE(c.name);
    const std::string folder = gut::scratch_path(c.name);
    std::filesystem::create_directories(folder + "/targets");
    const std::string target = folder + "/targets/out.c";
    if (c.target_exists) gut::write_file(target, std::string(4096, '#'));
    std::set<std::string> names = {"targets"};
    for (const auto &[link, contents] : c.links) {
      std::filesystem::create_symlink(contents[0] == '/' ? folder + contents : contents,
                                      folder + "/" + link);
      names.insert(link);
    }
    const std::string output = folder + "/" + c.links.front().first;
    ASSERT_EQ(write_cursor_source(image.c_str(), output.c_str()), 0) << SDL_GetError();

    EXPECT_EQ(gut::read_file(target), cursor_text("ok", {"X.      ", ".X      "}));
    for (const auto &[link, contents] : c.links) {
      ASSERT_TRUE(std::filesystem::is_symlink(folder + "/" + link)) << link;
      EXPECT_EQ(std::filesystem::read_symlink(folder + "/" + link).string(),
                contents[0] == '/' ? folder + contents : contents);
    }
    EXPECT_EQ(folder_entries(folder), names);
    EXPECT_EQ(folder_entries(folder + "/targets"), std::set<std::string>{"out.c"});
  }
}

// A device or a FIFO is written in place: it stays what it was, and a FIFO's
// reader gets exactly the text.
TEST(CursorWriter, OutputThatIsADeviceOrFifoIsWrittenInPlace) {
  const std::string image = gut::scratch_path("ok.png");
  gut::write_png_rgba(image, image_from_letters({"KW", "WK"}));

  const std::string null_device = gut::device_node_like("/dev/null");
  ASSERT_NE(null_device, "") << "no null device to write to safely";
  struct stat before {};
  ASSERT_EQ(stat(null_device.c_str(), &before), 0);
  ASSERT_EQ(write_cursor_source(image.c_str(), null_device.c_str()), 0) << SDL_GetError();
  struct stat after {};
  ASSERT_EQ(stat(null_device.c_str(), &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode) && after.st_rdev == before.st_rdev)
      << null_device << " is no longer the null device";

  const std::string folder = gut::scratch_path("fifo");
  std::filesystem::create_directory(folder);
  const std::string fifo = folder + "/out.c";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int read_end = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(read_end, 0);
  EXPECT_EQ(write_cursor_source(image.c_str(), fifo.c_str()), 0) << SDL_GetError();
  EXPECT_EQ(gut::read_written_fifo(read_end), cursor_text("ok", {"X.      ", ".X      "}));
  close(read_end);
  ASSERT_EQ(stat(fifo.c_str(), &after), 0);
  EXPECT_TRUE(S_ISFIFO(after.st_mode));
  EXPECT_EQ(folder_entries(folder), std::set<std::string>{"out.c"});
}

// A name for one of the process's open descriptors is written through it, as
// it was opened: a pipe gets the text, a file opened for appending keeps what
// it held and gets the text after it, a file opened plainly is written at its
// offset. No file is made beside any of them.
TEST(CursorWriter, OutputThatNamesAnOpenDescriptorIsWrittenThroughIt) {
  const std::string image = gut::scratch_path("ok.png");
  gut::write_png_rgba(image, image_from_letters({"KW", "WK"}));
  const std::string text = cursor_text("ok", {"X.      ", ".X      "});

  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
  for (const char *folder : {"/dev/fd/", "/proc/self/fd/"}) {
    SCOPED_TRACE(folder);
    const std::string name = folder + std::to_string(pipe_ends[1]);
    EXPECT_EQ(write_cursor_source(image.c_str(), name.c_str()), 0) << SDL_GetError();
    EXPECT_EQ(gut::read_written_fifo(pipe_ends[0]), text);
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);

  const std::string folder = gut::scratch_path("descriptors");
  std::filesystem::create_directory(folder);
  const struct {
    const char *file;
    int flags;
    const char *expected_before_text;
  } cases[] = {
      {"appended.c", O_WRONLY | O_APPEND, "earlier\n"},
      {"at_offset.c", O_WRONLY, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder + "/" + c.file;
    gut::write_file(path, "earlier\n");
    const int file = open(path.c_str(), c.flags | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const std::string name = "/dev/fd/" + std::to_string(file);
    EXPECT_EQ(write_cursor_source(image.c_str(), name.c_str()), 0) << SDL_GetError();
    close(file);
    EXPECT_EQ(gut::read_file(path), c.expected_before_text + text);
  }
  EXPECT_EQ(folder_entries(folder), (std::set<std::string>{"appended.c", "at_offset.c"}));

  // A descriptor that is not open fails, and makes nothing.
  EXPECT_EQ(write_cursor_source(image.c_str(), "/proc/self/fd/999999"), -1);
  EXPECT_NE(std::string(SDL_GetError()).find("write_cursor_source: "), std::string::npos);
}

TEST(CursorWriter, ArrayNameComesFromTheFileName) {
  const struct {
    const char *file;  // inside the scratch folder
    const char *name;
  } cases[] = {
      {"arrow.png", "arrow"},
      {"cursors/arrow.big.png", "arrow"},
      {"./arrow.png", "arrow"},
      {"9lives.png", "cursor_9lives"},
      {"123.png", "cursor_123"},
      {"my-cursor.png", "my_cursor"},
      {".png", "cursor"},
      {"dir\\win.png", "win"},  // a backslash separates too
      {"plain", "plain"},
      // Keywords of C23 and C++20, alternative tokens and main get a '_'.
      {"default.png", "default_"},
      {"int.cur.png", "int_"},
      {"typeof.png", "typeof_"},
      {"concept.png", "concept_"},
      {"char8_t.png", "char8_t_"},
      {"co_await.png", "co_await_"},
      {"constinit.png", "constinit_"},
      {"bitor.png", "bitor_"},
      {"main.png", "main_"},
      {"integer.png", "integer"},
      {"Main.png", "Main"},
      // Spellings reserved to the compiler or, at file scope, to the
      // library: no double underscore, no leading underscore.
      {"_Atomic.png", "Atomic"},
      {"_Bool.png", "Bool"},
      {"my__icon.png", "my_icon"},
      {"__init__.png", "init_"},
      {"and__eq.png", "and_eq_"},  // squeezed into a keyword, then escaped
      {"_lower.png", "lower"},
      {"_x.png", "x"},
      {"__init.png", "init"},  // _init and _start would not link
      {"_start.png", "start"},
      {"_9.png", "cursor_9"},
      {"___.png", "cursor"},
      {"caf\xc3\xa9 au lait.png", "caf_au_lait"},
      // Link names of the libraries below and macros of their headers: the
      // static library's own calls would land on an array named close.
      {"close.png", "close_cursor"},
      {"write.png", "write_cursor"},
      {"free.png", "free_cursor"},
      {"printf.png", "printf_cursor"},
      {"time.png", "time_cursor"},
      {"sqrt.png", "sqrt_cursor"},
      {"NULL.png", "NULL_cursor"},
      {"EOF.png", "EOF_cursor"},
      {"linux.png", "linux_cursor"},  // predefined in GNU C
      {"SDL_Init.png", "SDL_Init_cursor"},
      {"IMG_Load.png", "IMG_Load_cursor"},
      {"glBegin.png", "glBegin_cursor"},
      {"GL_TEXTURE_2D.png", "GL_TEXTURE_2D_cursor"},
      {"gluPerspective.png", "gluPerspective_cursor"},
      {"cursor_from_source_lines.png", "cursor_from_source_lines_cursor"},
      {"GRAPHICS_UTIL_H.png", "GRAPHICS_UTIL_H_cursor"},
      // Names near them that no library takes stay.
      {"closed.png", "closed"},
      {"Free.png", "Free"},
      {"string.png", "string"},
      {"SDL.png", "SDL"},
      {"GL_my_cursor.png", "GL_my_cursor"},
  };
  const Image image = image_from_letters({"KWt"});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = gut::scratch_path(c.file);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    gut::write_png_rgba(path, image);
    const std::string output = gut::scratch_path("named.c");
    ASSERT_EQ(write_cursor_source(path.c_str(), output.c_str()), 0) << SDL_GetError();
    const std::string text = gut::read_file(output);
    EXPECT_EQ(written_name(text), c.name);
    EXPECT_EQ(text, cursor_text(c.name, {"X.      "}));
  }
}

// Every name of the list, and every keyword, as an image's name: what comes
// out is an identifier no compiler reserves, not on the list, and each name
// of the list is found there (the list is sorted for the search).
TEST(CursorWriter, NoNameOfTheListSurvives) {
  static const char *const RESERVED[] = {
#include "cursor/reserved_names.inc"
  };
  std::vector<std::string> names(std::begin(RESERVED), std::end(RESERVED));
  for (const char *keyword : {"int", "default", "typeof", "main", "xor_eq", "co_yield"})
    names.push_back(keyword);
  const char *previous = "";
  for (const char *name : RESERVED) {
    ASSERT_LT(std::strcmp(previous, name), 0) << name << " is out of order";
    previous = name;
  }
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    const std::string made = gu::cursor_array_name((name + ".png").c_str());
    EXPECT_NE(made, name);
    EXPECT_FALSE(gu::is_reserved_cursor_name(made)) << made;
    EXPECT_NE(made[0], '_') << made;
    EXPECT_EQ(made.find("__"), std::string::npos) << made;
    EXPECT_EQ(gu::cursor_array_name(made.c_str()), made) << "not stable";
  }
}

}  // namespace
