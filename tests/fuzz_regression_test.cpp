// Every input the fuzz runs ever found to crash, hang or read outside a
// block (tests/fuzz_regressions/<format>/) replayed through
// write_cursor_source (SDL's dummy video driver) and through
// texture_from_image (an OpenGL window), by fuzz_regression_replay in a
// process of its own on every SDL 1.2 the machine has: classic SDL 1.2 and
// sdl12-compat beside it. Each file must be refused with a message or give
// the same cursor text and texels on all of them, before the deadline.
// scripts/memcheck replays the same files under valgrind.
//
// Most of these files SDL_image 1.2 crashes, hangs or reads outside a block
// on; the library keeps them from it with checks in front of its decoders,
// or decodes their format itself. A folder marked with what it needs runs
// once the library in this build does it, which a probe file shows: the
// checks are in when a PCX whose rows are shorter than its width is
// refused; the library reads GIF itself when a GIF SDL_image spins on ends.
// Until then the folder is skipped with that reason. GU_CORPUS_EVERY_ROW=1
// runs every folder regardless.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "test_support.h"

#ifndef REGRESSIONS_DIR
#error "REGRESSIONS_DIR must name tests/fuzz_regressions"
#endif
#ifndef REPLAY_PATH
#error "REPLAY_PATH must name the built fuzz_regression_replay"
#endif
#ifndef SDL12_COMPAT_DIR
#error "SDL12_COMPAT_DIR must name sdl12-compat's folder beside classic SDL, or be empty"
#endif

namespace {

namespace fs = std::filesystem;

enum class Own { checks, gif };

struct Folder {
  const char *format;
  Own needs;
};

const Folder FOLDERS[] = {
    {"gif", Own::gif},     {"ico", Own::checks}, {"lbm", Own::checks}, {"pcx", Own::checks},
    {"png", Own::checks},  {"pnm", Own::checks}, {"tga", Own::checks}, {"tif", Own::checks},
    {"webp", Own::checks}, {"xcf", Own::checks}, {"xpm", Own::checks}, {"xv", Own::checks},
    {"dds", Own::checks},
};

std::vector<std::string> files_of(const std::string &format) {
  std::vector<std::string> files;
  std::error_code ignored;
  for (const auto &entry :
       fs::directory_iterator(std::string(REGRESSIONS_DIR) + "/" + format, ignored))
    if (entry.is_regular_file() && entry.path().extension() != ".md")
      files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The SDL 1.2 builds to replay on: the system's, and sdl12-compat where it
// stands beside classic SDL.
std::vector<std::vector<std::string>> environments(bool gl) {
  std::vector<std::string> base = {"LD_LIBRARY_PATH"};
  if (!gl) base.push_back("SDL_VIDEODRIVER=dummy");
  std::vector<std::vector<std::string>> all = {base};
  if (std::string(SDL12_COMPAT_DIR).empty()) return all;
  base[0] = std::string("LD_LIBRARY_PATH=") + SDL12_COMPAT_DIR;
  all.push_back(base);
  return all;
}

struct Replay {
  int status = -1;
  std::string results, messages;
};

Replay replay(const std::vector<std::string> &files, bool gl, const std::vector<std::string> &env,
              const std::string &dir) {
  std::vector<std::string> argv = {REPLAY_PATH};
  if (gl) argv.push_back("--gl");
  argv.insert(argv.end(), files.begin(), files.end());
  gut::Process process;
  gut::spawn(process, argv, dir, env);
  Replay result;
  result.status = gut::wait_for_exit(process, 120000);
  result.results = process.stdout_text();
  result.messages = process.stderr_text();
  return result;
}

bool every_row() {
  const char *all = std::getenv("GU_CORPUS_EVERY_ROW");
  return all && std::strcmp(all, "1") == 0;
}

// Whether the library in this build does what `needs` names, from its
// probe file (run in a process of its own, killed if it does not end).
bool library_does(Own needs, const std::string &dir) {
  static int known[2] = {-1, -1};
  int &answer = known[int(needs)];
  if (answer >= 0) return answer == 1;
  const std::string probe =
      std::string(REGRESSIONS_DIR) + (needs == Own::gif ? "/gif/spins-for-ever-36-bytes.gif"
                                                        : "/pcx/rows-shorter-than-the-width.pcx");
  gut::Process process;
  gut::spawn(process, {REPLAY_PATH, probe}, dir, {"SDL_VIDEODRIVER=dummy", "LD_LIBRARY_PATH"});
  const bool ended = gut::wait_until([&] { return process.has_ended(); }, 10000);
  answer = ended && process.exit_status() == 0 &&
           (needs == Own::gif || process.stdout_text().find(" refused") != std::string::npos);
  return answer == 1;  // a process still running is killed on leaving
}

void PrintTo(const Folder &folder, std::ostream *os) {
  *os << folder.format;
}

class FuzzRegressions : public ::testing::TestWithParam<Folder> {};

TEST_P(FuzzRegressions, EveryKeptInputIsRefusedOrReadAlikeOnEverySdl) {
  const std::vector<std::string> files = files_of(GetParam().format);
  if (files.empty()) GTEST_SKIP() << "no kept inputs of this format";
  const std::string dir = gut::scratch_path(std::string("replay-") + GetParam().format);
  fs::create_directories(dir);
  if (!every_row() && !library_does(GetParam().needs, dir))
    GTEST_SKIP() << (GetParam().needs == Own::gif
                         ? "SDL_image 1.2 hangs on these; this build has no GIF decoder of its own"
                         : "this build hands these to SDL_image 1.2 unchecked");
  for (const bool gl : {false, true}) {
    std::vector<Replay> runs;
    for (const std::vector<std::string> &env : environments(gl)) {
      runs.push_back(replay(files, gl, env, dir));
      const Replay &run = runs.back();
      ASSERT_EQ(run.status, 0) << (gl ? "texture_from_image" : "write_cursor_source") << " with "
                               << env[0] << ":\n"
                               << run.results << run.messages;
      std::istringstream lines(run.results);
      std::size_t count = 0;
      for (std::string line; std::getline(lines, line);) ++count;
      EXPECT_EQ(count, files.size()) << run.results;
    }
    // Refused alike, or read alike.
    for (std::size_t i = 1; i < runs.size(); ++i)
      EXPECT_EQ(runs[0].results, runs[i].results)
          << (gl ? "texture_from_image" : "write_cursor_source") << " differs on sdl12-compat:\n"
          << runs[0].messages << "----\n"
          << runs[i].messages;
  }
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzRegressions, ::testing::ValuesIn(FOLDERS),
                         [](const ::testing::TestParamInfo<Folder> &info) {
                           return std::string(info.param.format);
                         });

}  // namespace
