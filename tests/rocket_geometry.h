// The viewer's scene worked out independently of OpenGL: the camera and
// projection as plain vector maths, the two rockets as smooth cones and disks,
// and a ray cast per pixel that tells which section of which rocket a pixel of
// the 640 x 480 frame shows. Used to check real frames, drawn in-process or
// captured from the running viewer.
#pragma once

#include <array>
#include <string>

#include "test_support.h"

namespace rocket_geometry {

constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 480;

enum Section { NOSE, BODY, SKIRT, MOTOR, SECTION_COUNT };
const char *section_name(Section section);

// What a pixel shows: a section of rocket 0 (upright on the origin) or rocket
// 1 (on its side at (2, 0, 0)), or the background (rocket -1).
struct Hit {
  int rocket = -1;
  Section section = SECTION_COUNT;
  bool operator==(const Hit &o) const { return rocket == o.rocket && section == o.section; }
  bool operator!=(const Hit &o) const { return !(*this == o); }
};
std::string describe(const Hit &hit);

// The front-most surface seen through the centre of pixel (x, y), counted from
// the top left of the upright frame.
Hit cast_ray(int x, int y);

// A pixel whose whole neighbourhood within `margin` pixels shows the same
// thing, so that the polygonal quadrics, rasterisation and filtering cannot
// change what it shows.
bool settled(int x, int y, int margin, Hit *what);

// Checks a frame (top row first) against the geometry: every settled pixel on
// a grid must show the colour of its section (`colours`), or black where it
// shows the background, within `tolerance`. Also requires that every section
// the camera sees well was checked on a few pixels, so that the check cannot
// pass by finding nothing to look at.
::testing::AssertionResult frame_matches_scene(const gut::Image &frame,
                                               const std::array<gut::Rgba, SECTION_COUNT> &colours,
                                               int tolerance, const std::string &name);

// One solid colour per section, each distinct in every channel from the others
// and from black and white.
constexpr std::array<gut::Rgba, SECTION_COUNT> SECTION_COLOURS = {{
    {220, 40, 30, 255},   // nose: red
    {40, 200, 60, 255},   // body: green
    {50, 60, 220, 255},   // skirt: blue
    {230, 210, 40, 255},  // motor plate: yellow
}};
constexpr std::array<gut::Rgba, SECTION_COUNT> ALL_WHITE = {
    {gut::WHITE, gut::WHITE, gut::WHITE, gut::WHITE}};

}  // namespace rocket_geometry
