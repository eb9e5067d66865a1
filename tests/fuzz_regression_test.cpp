// Every input the fuzz runs ever found to crash, hang or read outside a
// block (tests/fuzz_regressions/<format>/) replayed through
// write_cursor_source (SDL's dummy video driver) and through
// texture_from_image (an OpenGL window), by fuzz_regression_replay in a
// process of its own on every SDL 1.2 the machine has: classic SDL 1.2 and
// sdl12-compat beside it. Each file must be refused with a message or give
// the same cursor text and texels on all of them, before the deadline.
// scripts/memcheck replays the same files under valgrind.
//
// Rows marked `Own::gif` hang SDL_image 1.2's GIF decoder: they run once
// the library decodes GIF itself (which the probe file, a GIF SDL_image
// spins on, shows by ending at all) and are skipped until then.
// GU_CORPUS_EVERY_ROW=1 runs them regardless.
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

enum class Own { nothing, gif };

struct Folder {
  const char *format;
  Own needs;
};

const Folder FOLDERS[] = {
    {"gif", Own::gif},     {"ico", Own::nothing}, {"lbm", Own::nothing}, {"pcx", Own::nothing},
    {"pnm", Own::nothing}, {"tga", Own::nothing}, {"tif", Own::nothing}, {"webp", Own::nothing},
    {"xcf", Own::nothing}, {"xpm", Own::nothing}, {"xv", Own::nothing},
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

// Whether the library's GIF reader ends on the probe file, a GIF on which
// SDL_image 1.2 spins for ever (run in a process of its own, killed if it
// does not end).
bool own_gif_decoder(const std::string &dir) {
  const std::vector<std::string> probe = files_of("gif");
  if (probe.empty()) return true;
  gut::Process process;
  gut::spawn(process, {REPLAY_PATH, probe[0]}, dir, {"SDL_VIDEODRIVER=dummy"});
  const bool ended = gut::wait_until([&] { return process.has_ended(); }, 10000);
  return ended;  // the process is killed on leaving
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
  if (GetParam().needs == Own::gif && !every_row() && !own_gif_decoder(dir))
    GTEST_SKIP() << "SDL_image 1.2 hangs on these; the library's own GIF decoder is not in "
                    "this build";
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
