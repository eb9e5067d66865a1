// One frame of the viewer's scene (draw_scene: both rockets, then the swap)
// beside the least a frame costs here: clearing and presenting an empty one.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <string>

#include "bench_common.h"
#include "graphics_util.h"
#include "rocket_scene.h"

#ifndef GU_BENCH_DATA_DIR
#error "GU_BENCH_DATA_DIR must name the folder with the rocket images"
#endif

namespace bench {

namespace {

constexpr double MIN_TIME_S = 0.3;
constexpr int ROUNDS = 9;

// The viewer's projection and state, and its four textures: from data/ when
// the images are there, else photo-like stand-ins of 512 x 512.
void set_up_scene() {
  glViewport(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(70, double(WINDOW_WIDTH) / WINDOW_HEIGHT, 1, 1000);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  if (top_texture != 0) return;
  GLuint *slots[] = {&top_texture, &middle_texture, &bottom_texture, &motor_texture};
  const char *names[] = {"rocket_top.jpg", "rocket_middle.jpg", "rocket_bottom.jpg",
                         "rocket_motor.jpg"};
  for (int i = 0; i < 4; ++i) {
    const std::string in_data = std::string(GU_BENCH_DATA_DIR) + "/" + names[i];
    *slots[i] = texture_from_image(in_data.c_str(), true);
    if (*slots[i] != 0) continue;
    const std::string stand_in = work_path(names[i]);
    write_jpeg(stand_in, 512, 512, photo_like_rgb(512, 512, 11 + i), 90);
    *slots[i] = texture_from_image(stand_in.c_str(), true);
  }
}

void tear_down_scene() {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void frame_of_scene(benchmark::State &state) {
  set_up_scene();
  for (auto _ : state) {
    draw_scene();
    glFinish();
  }
  tear_down_scene();
}

void empty_frame(benchmark::State &state) {
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFlush();
    SDL_GL_SwapBuffers();
    glFinish();
  }
}

void add(benchmark::internal::Benchmark *b) {
  b->Unit(benchmark::kMillisecond)->MinTime(MIN_TIME_S);
}

}  // namespace

void register_frame_benchmarks() {
  add_job("frame", ROUNDS);
  add(benchmark::RegisterBenchmark("frame/graphics_util", frame_of_scene));
  add(benchmark::RegisterBenchmark("frame/floor", empty_frame));
}

}  // namespace bench
