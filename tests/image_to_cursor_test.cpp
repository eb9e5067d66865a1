// The image_to_cursor command-line tool, run as a real process without a
// display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "end_to_end.h"
#include "graphics_util.h"
#include "test_support.h"

#ifndef IMAGE_TO_CURSOR
#error "IMAGE_TO_CURSOR must name the image_to_cursor program"
#endif

namespace {

// Runs the command-line tool as a child process and judges it by its exit status, its two output
// streams and the file it leaves behind. The tests pass their arguments through run_tool and build
// their input with make_image, so all files lie in the scratch folder. Three outcomes are told
// apart: 0 for success, 1 for an image or output file that fails, and 2 for wrong arguments.
struct ToolRun {
  int status = -1;  // exit status, or -1 if the program did not exit normally
  std::string out, err;
};

// Runs the tool with the given arguments, DISPLAY removed from its
// environment, and collects its exit status and output.
ToolRun run_tool(const std::vector<std::string> &args) {
  // The program comes first as argv[0], so an empty `args` runs the tool with no arguments at all.
  std::vector<std::string> argv{IMAGE_TO_CURSOR};
  argv.insert(argv.end(), args.begin(), args.end());
  gut::Process tool;
  gut::spawn(tool, argv, gut::scratch_dir(), {"DISPLAY"});
  ToolRun run;
  // Wait before taking the texts: output collected while the tool still runs could be incomplete.
  run.status = gut::wait_for_exit(tool);
  run.out = tool.stdout_text();
  run.err = tool.stderr_text();
  return run;
}

// A small image with transparent, black and white pixels.
std::string make_image(const std::string &name) {
  gut::Image image(11, 3, gut::Rgba{0, 0, 0, 0});
  image.at(0, 0) = gut::BLACK;
  image.at(10, 0) = gut::WHITE;
  // Red is neither black nor white, so the converter also has to class a colour between the two.
  image.at(3, 2) = gut::RED;
  image.at(4, 1) = gut::BLACK;
  const std::string path = gut::scratch_path(name);
  gut::write_png_rgba(path, image);
  return path;
}

// The first newline must also be the last character: "a\n" passes, "a" and "a\nb\n" do not.
// Without the check for empty text, size() - 1 would wrap to npos, equal what find returns, and
// let no output pass as a line.
bool is_one_line(const std::string &text) {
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
  ASSERT_EQ(write_cursor_source(image.c_str(), by_library.c_str()), 0) << SDL_GetError();
  EXPECT_EQ(gut::read_file(by_tool), gut::read_file(by_library));
  // rfind from position 0 can match only at the start, so this is a prefix test. The array takes
  // its name from pointer.png, not from the output file.
  EXPECT_EQ(gut::read_file(by_tool).rfind("const char *pointer[] =\n", 0), 0u);

  // "--" lets an image name start with a dash.
  const std::string dashed = make_image("-dash.png");
  const std::string dashed_out = gut::scratch_path("dashed.c");
  EXPECT_EQ(run_tool({"--", dashed, dashed_out}).status, 0);
  EXPECT_TRUE(gut::file_exists(dashed_out));
}

TEST(ImageToCursorTool, FailuresExitOneWithOneLineNamingTheFile) {
  const std::string image = make_image("ok.png");
  const std::string garbage = gut::scratch_path("garbage.png");
  gut::write_file(garbage, "not an image");
  const struct {
    const char *what;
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
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    // /dev/full exists before the run, and it opens normally but fails when written to, so only
    // the other outputs can be expected to be absent.
    if (c.output != "/dev/full") {
      EXPECT_FALSE(gut::file_exists(c.output));
    }
  }
}

TEST(ImageToCursorTool, HelpAndWrongArguments) {
  for (const char *help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const ToolRun run = run_tool({help});
    EXPECT_EQ(run.status, 0);
    // Requested help goes to stdout with status 0; the wrong arguments below get their usage text
    // on stderr instead.
    EXPECT_NE(run.out.find("usage: image_to_cursor"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Exit status"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }

  const std::string image = make_image("ok.png");
  const std::string output = gut::scratch_path("out.c");
  // Too few, too many, an unknown option, and --help where it is not the only argument.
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
    // The lists share one output path, so a file written by one would fail the later ones too.
    EXPECT_FALSE(gut::file_exists(output));
  }
}

}  // namespace
