// The viewer's scene worked out independently of OpenGL: the camera and
// projection as plain vector maths, the two rockets as smooth cones and disks,
// and a ray cast per pixel that tells which section of which rocket a pixel of
// the 640 x 480 frame shows, and which half of the section's texture lands
// there. Used to check real frames, drawn in-process or captured from the
// running viewer.
#pragma once

#include <array>
#include <string>

#include "test_support.h"

namespace rocket_geometry {

constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 480;

enum Section { NOSE, BODY, SKIRT, MOTOR, SECTION_COUNT };
const char *section_name(Section section);

// Halves of a texture image: LOWER is t < 0.5 (the bottom half of the image
// file), UPPER is t >= 0.5 (its top half). GLU maps t along a cylinder's
// height, 0 at its base, and across a disk along its y axis, 0 at y = -radius.
enum Half { LOWER, UPPER };

// What a pixel shows: a section of rocket 0 (upright on the origin) or rocket
// 1 (on its side at (2, 0, 0)) and the half of that section's texture, or the
// background (rocket -1).
struct Hit {
  int rocket = -1;
  Section section = SECTION_COUNT;
  Half half = LOWER;
  bool operator==(const Hit &o) const {
    return rocket == o.rocket && (rocket < 0 || (section == o.section && half == o.half));
  }
  bool operator!=(const Hit &o) const { return !(*this == o); }
};
std::string describe(const Hit &hit);

// The front-most surface seen through the centre of pixel (x, y), counted from
// the top left of the upright frame.
Hit cast_ray(int x, int y);

// A pixel whose whole neighbourhood within `margin` pixels shows the same
// thing, so that the polygonal quadrics, rasterisation and texture filtering
// cannot change what it shows.
bool settled(int x, int y, int margin, Hit *what);

// Colours of each section's texture: [section][half].
using SectionColours = std::array<std::array<gut::Rgba, 2>, SECTION_COUNT>;

// Checks a frame (top row first) against the geometry: every settled pixel on
// a grid must show its section's colour for the texture half that lands there,
// or black where it shows the background, within `tolerance`. Also requires
// that what the camera sees well was checked on a few pixels, so that the
// check cannot pass by finding nothing to look at.
::testing::AssertionResult frame_matches_scene(const gut::Image &frame,
                                               const SectionColours &colours, int tolerance,
                                               const std::string &name);

// Two colours per section, lower and upper half, all eight far apart from
// each other and from black and white.
constexpr SectionColours SECTION_COLOURS = {{
    {{{120, 20, 160, 255}, {230, 40, 40, 255}}},   // nose: purple under red
    {{{20, 110, 120, 255}, {40, 210, 60, 255}}},   // body: teal under green
    {{{160, 160, 40, 255}, {40, 60, 230, 255}}},   // skirt: olive under blue
    {{{240, 130, 20, 255}, {240, 230, 40, 255}}},  // motor plate: orange under yellow
}};
constexpr SectionColours ALL_WHITE = {{{{gut::WHITE, gut::WHITE}},
                                       {{gut::WHITE, gut::WHITE}},
                                       {{gut::WHITE, gut::WHITE}},
                                       {{gut::WHITE, gut::WHITE}}}};

// The image for one section, top row first: the upper colour over the lower
// one, so that the top half of the image lands at t >= 0.5.
gut::Image section_image(const SectionColours &colours, Section section, int size);

}  // namespace rocket_geometry
