// The image_to_cursor command-line tool, run as a real process without a
// display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "end_to_end.h"
#include "error_text.h"
#include "graphics_util.h"
#include "test_support.h"

#ifndef IMAGE_TO_CURSOR
#error "IMAGE_TO_CURSOR must name the image_to_cursor program"
#endif

namespace {

// What one finished run of the tool left behind. A status of 0 means success, 1 a failure with a
// file or hot spot, and 2 a usage error; the tests below rely on that split.
struct ToolRun {
  int status = -1;  // exit status, or -1 if the program did not exit normally
  std::string out, err;
};

// Runs the tool with the given arguments, DISPLAY removed from its
// environment, and collects its exit status and output.
ToolRun run_tool(const std::vector<std::string> &args) {
  std::vector<std::string> argv{IMAGE_TO_CURSOR};
  argv.insert(argv.end(), args.begin(), args.end());
  gut::Process tool;
  gut::spawn(tool, argv, gut::scratch_dir(), {"DISPLAY"});
  ToolRun run;
  // Waiting comes first, so that the output collected next is that of a finished process.
  run.status = gut::wait_for_exit(tool);
  run.out = tool.stdout_text();
  run.err = tool.stderr_text();
  return run;
}

// A small image with transparent, black and white pixels.
std::string make_image(const std::string &name) {
  // Starts fully transparent, and the pixels set below leave the rest so. The size matters to the
  // hot-spot test: 10,2 is the last pixel and 11,0 the first one outside.
  gut::Image image(11, 3, gut::Rgba{0, 0, 0, 0});
  image.at(0, 0) = gut::BLACK;
  image.at(10, 0) = gut::WHITE;
  image.at(3, 2) = gut::RED;
  image.at(4, 1) = gut::BLACK;
  const std::string path = gut::scratch_path(name);
  gut::write_png_rgba(path, image);
  return path;
}

bool is_one_line(const std::string &text) {
  // The first newline must also be the last character: "a\n" passes, "a\nb\n" and "a" do not. The
  // empty text needs its own test, because size() - 1 would wrap round to npos, the very value
  // find returns when there is no newline.
  return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST(ImageToCursorTool, WritesWhatTheLibraryWrites) {
  const std::string image = make_image("pointer.png");
  const std::string by_tool = gut::scratch_path("by_tool.c");
  const std::string by_library = gut::scratch_path("by_library.c");
  const ToolRun run = run_tool({image, by_tool});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // The library is called in this process on the same image, so its text serves as the expected
  // output of the tool.
  ASSERT_EQ(write_cursor_source(image.c_str(), by_library.c_str()), 0) << SDL_GetError();
  EXPECT_EQ(gut::read_file(by_tool), gut::read_file(by_library));
  // The array is named after the image file, not after by_tool.c.
  EXPECT_EQ(gut::read_file(by_tool).rfind("const char *pointer[] =\n", 0), 0u);

  // "--" lets an image name start with a dash.
  const std::string dashed = make_image("-dash.png");
  const std::string dashed_out = gut::scratch_path("dashed.c");
  // The "--" is not counted as a file: the two arguments after it are the image and the output.
  EXPECT_EQ(run_tool({"--", dashed, dashed_out}).status, 0);
  EXPECT_TRUE(gut::file_exists(dashed_out));
}

TEST(ImageToCursorTool, FailuresExitOneWithOneLineNamingTheFile) {
  const std::string image = make_image("ok.png");
  const std::string garbage = gut::scratch_path("garbage.png");
  gut::write_file(garbage, "not an image");
  const struct {
    const char *what;
    // named is the file the message must mention: the image when reading fails, the output when
    // writing does.
    std::string image, output, named;
  } cases[] = {
      {"missing image", gut::scratch_path("missing.png"), gut::scratch_path("a.c"),
       gut::scratch_path("missing.png")},
      {"unreadable image", garbage, gut::scratch_path("b.c"), garbage},
      {"output in a missing folder", image, gut::scratch_path("none/c.c"),
       gut::scratch_path("none/c.c")},
      {"output on a full device", image, "/dev/full", "/dev/full"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = run_tool({c.image, c.output});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(is_one_line(run.err)) << run.err;
    // The message holds the path in the form path_for_error gives it, so the expected name goes
    // through the same function.
    EXPECT_NE(run.err.find(gu::path_for_error(c.named.c_str())), std::string::npos) << run.err;
    // The device exists before and after the run, so its presence says nothing; the other outputs
    // must not have been created.
    if (c.output != "/dev/full") {
      EXPECT_FALSE(gut::file_exists(c.output));
    }
  }
}

// The output may not be the image, under any spelling of its name: the
// image is kept as it was.
TEST(ImageToCursorTool, OutputThatIsTheImageIsRefused) {
  const std::string image = make_image("self.png");
  // Taken before the runs, to show afterwards that no refused run changed the image.
  const std::string bytes = gut::read_file(image);
  const std::string link = gut::scratch_path("link.png");
  const std::string hard_link = gut::scratch_path("hard.png");
  ASSERT_EQ(symlink(image.c_str(), link.c_str()), 0);
  // The :: is needed because the local variable link hides the function of that name.
  ASSERT_EQ(::link(image.c_str(), hard_link.c_str()), 0);
  // The cases go from equal text to equal file. Comparing names would catch just the first, and
  // resolving symbolic links would still miss the hard link, which is a separate name for the same
  // file.
  const struct {
    const char *what;
    std::string output;
  } cases[] = {
      {"the same name", image},
      {"another spelling", gut::scratch_dir() + "/./self.png"},
      {"a symbolic link to it", link},
      {"a hard link to it", hard_link},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = run_tool({image, c.output});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(is_one_line(run.err)) << run.err;
    EXPECT_NE(run.err.find("is the image itself"), std::string::npos) << run.err;
    // Checked after each case, since the next one also needs the image intact.
    EXPECT_EQ(gut::read_file(image), bytes);
  }
}

// What graphics_util_add_cursor asks: the array name of an image, or of a
// name given for it, without reading any file.
TEST(ImageToCursorTool, PrintsTheArrayNameTheTextGets) {
  for (const char *file :
       {"pointer.png", "default.png", "main.png", "_Hidden.png", "9.png", "free.png", "_x.png"}) {
    SCOPED_TRACE(file);
    const std::string image = make_image(file);
    const std::string output = gut::scratch_path("named.c");
    ASSERT_EQ(run_tool({image, output}).status, 0);
    const std::string text = gut::read_file(output);
    // The name lies between the 12 characters of "const char *" and the first bracket: in "const
    // char *pointer[] =" the bracket is at 19, so 19 - 12 = 7 characters are taken.
    const std::string written = text.substr(12, text.find('[') - 12);  // after "const char *"
    // The printed name must be the one found in the written text, so a build can refer to the
    // array before the text exists.
    const ToolRun run = run_tool({"--print-name", image});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, written + "\n");
    EXPECT_EQ(run.err, "");
  }
  // Folders are dropped and so is the extension. A keyword gets "_", a name starting with a digit
  // gets "cursor_" in front, and a name taken by a library or header gets "_cursor". After "--",
  // "-x.png" is a name and not an option.
  const struct {
    std::vector<std::string> args;
    const char *out;
  } names[] = {
      {{"--print-name", "no/such/folder/odd*/star.png"}, "star\n"},
      {{"--print-name", "renamed_pointer"}, "renamed_pointer\n"},
      {{"--print-name", "typeof"}, "typeof_\n"},
      {{"--print-name", "--", "-x.png"}, "x\n"},
      {{"--print-name", "__init.png"}, "init\n"},
      {{"--print-name", "123.png"}, "cursor_123\n"},
      {{"--print-name", "close.png"}, "close_cursor\n"},
      {{"--print-name", "GRAPHICS_UTIL_H"}, "GRAPHICS_UTIL_H_cursor\n"},
  };
  for (const auto &c : names) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out);
  }
  // The option takes exactly one name and has to come before it.
  for (const auto &args : std::vector<std::vector<std::string>>{
           {"--print-name"}, {"--print-name", "a.png", "b.png"}, {"a.png", "--print-name"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(run_tool(args).status, 2);
  }
}

// "-" and /dev/stdout reach standard output as the shell set it up: a pipe,
// a file truncated by ">", a file appended to by ">>".
TEST(ImageToCursorTool, StandardOutputIsWrittenAsTheShellOpenedIt) {
  const std::string image = make_image("pointer.png");
  const std::string expected = gut::scratch_path("expected.c");
  // The library writes the reference text that each redirection below must deliver.
  ASSERT_EQ(write_cursor_source(image.c_str(), expected.c_str()), 0) << SDL_GetError();
  const std::string text = gut::read_file(expected);
  const std::string out = gut::scratch_path("out.c");
  const struct {
    const char *script;  // $1 the tool, $2 the image, $3 the file
    std::string expected;
  } cases[] = {
      {"\"$1\" \"$2\" - | cat > \"$3\"", text},
      {"\"$1\" \"$2\" /dev/stdout | cat > \"$3\"", text},
      {"\"$1\" \"$2\" - > \"$3\"", text},
      {"\"$1\" \"$2\" /dev/stdout > \"$3\"", text},
      {"\"$1\" \"$2\" - >> \"$3\"", "a longer earlier line\n" + text},
      {"\"$1\" \"$2\" /dev/stdout >> \"$3\"", "a longer earlier line\n" + text},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    // Filled afresh for each case. After ">" none of this line may remain, and after ">>" it must
    // still stand in front of the text.
    gut::write_file(out, "a longer earlier line\n");
    // The argument after the script becomes $0, so the tool, the image and the file arrive as $1,
    // $2 and $3.
    const gut::CommandResult run =
        gut::run_command({"sh", "-c", c.script, "sh", IMAGE_TO_CURSOR, image, out});
    // For the two pipe cases this is the status of cat, the last command, so a failure of the tool
    // itself shows in the file comparison below.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(gut::read_file(out), c.expected);
  }
  // "-" stands for standard output and must not be taken as the name of a file.
  EXPECT_FALSE(gut::file_exists(gut::scratch_path("-")));
}

TEST(ImageToCursorTool, HotSpotIsWrittenAsTheLibraryWritesIt) {
  const std::string image = make_image("aim.png");
  const std::string by_tool = gut::scratch_path("by_tool.c");
  const std::string by_library = gut::scratch_path("by_library.c");
  const ToolRun run = run_tool({"--hot-spot", "10,2", image, by_tool});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(write_cursor_source_with_hot_spot(image.c_str(), by_library.c_str(), 10, 2), 0)
      << SDL_GetError();
  EXPECT_EQ(gut::read_file(by_tool), gut::read_file(by_library));
  // The hot spot is the last element of the array, so no comma follows its closing quote.
  EXPECT_NE(gut::read_file(by_tool).find("\"10,2\"\n"), std::string::npos);

  // Outside the image: a failure, not a usage error; the output untouched.
  const ToolRun outside = run_tool({"--hot-spot", "11,0", image, by_tool});
  // The option is well formed and only the image's size rules it out, hence 1 and not 2.
  EXPECT_EQ(outside.status, 1);
  EXPECT_TRUE(is_one_line(outside.err)) << outside.err;
  EXPECT_NE(outside.err.find("hot spot 11,0 lies outside"), std::string::npos) << outside.err;
  // by_tool still holds the text of the successful run, which shows that the refused run left it
  // alone.
  EXPECT_EQ(gut::read_file(by_tool), gut::read_file(by_library));

  // Malformed or repeated: usage errors, nothing written.
  const std::vector<std::vector<std::string>> wrong = {
      {"--hot-spot"},
      {"--hot-spot", "1", image, by_tool},
      {"--hot-spot", "1,", image, by_tool},
      {"--hot-spot", ",1", image, by_tool},
      {"--hot-spot", "-1,0", image, by_tool},
      {"--hot-spot", "+1,0", image, by_tool},
      {"--hot-spot", "1,2,3", image, by_tool},
      {"--hot-spot", "1, 2", image, by_tool},
      {"--hot-spot", "99999999999,0", image, by_tool},
      {"--hot-spot", "1,1", "--hot-spot", "1,1", image, by_tool},
      {"--print-name", "--hot-spot", "1,1", image},
  };
  // Known contents make a write by one of the refused runs visible in the check after the loop.
  gut::write_file(by_tool, "earlier");
  // Signs, spaces, missing numbers and values too large for an int are refused. The space matters:
  // the cursor reader takes " 7, 1", but the command line does not take "1, 2". Giving the option
  // twice is an error even with the same value.
  for (const auto &args : wrong) {
    // The first entry has no value after the option, so args[1] would be out of range for it.
    SCOPED_TRACE(args.size() > 1 ? args[1] : args[0]);
    EXPECT_EQ(run_tool(args).status, 2);
  }
  EXPECT_EQ(gut::read_file(by_tool), "earlier");
}

TEST(ImageToCursorTool, VersionNamesTheToolAndTheLibrary) {
  const std::string version = std::to_string(GRAPHICS_UTIL_VERSION_MAJOR) + "." +
                              std::to_string(GRAPHICS_UTIL_VERSION_MINOR) + "." +
                              std::to_string(GRAPHICS_UTIL_VERSION_PATCH);
  const ToolRun run = run_tool({"--version"});
  EXPECT_EQ(run.status, 0);
  // The tool and the library each report a version, and both must equal the numbers of the header
  // this test is compiled with.
  EXPECT_EQ(run.out, "image_to_cursor (graphics_util) " + version + "\nlibrary " + version + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run_tool({"--version", "extra"}).status, 2);
}

TEST(ImageToCursorTool, HelpAndWrongArguments) {
  // Help that was asked for goes to standard output with status 0; the same usage line after a
  // mistake goes to standard error with status 2.
  for (const char *help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const ToolRun run = run_tool({help});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("usage: image_to_cursor"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Exit status"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }

  const std::string image = make_image("ok.png");
  const std::string output = gut::scratch_path("out.c");
  // The last entry shows that "--help" after the file names is a usage error and not a request for
  // help.
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {image},
      {image, output, "extra"},
      {"--verbose", image, output},
      {image, output, "--help"},
  };
  for (const auto &args : wrong) {
    SCOPED_TRACE(testing::PrintToString(args));
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: image_to_cursor"), std::string::npos) << run.err;
    // The output name is shared by the cases, so a file made by one of them would be noticed at
    // once.
    EXPECT_FALSE(gut::file_exists(output));
  }
}

}  // namespace
