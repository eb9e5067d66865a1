// The viewer's picture: the rocket texture set, one rocket built from GLU
// quadrics, and the scene of two rockets seen from a fixed camera.
#pragma once

#include <GL/gl.h>

// Texture names of the rocket's sections; 0 until the viewer loads them.
extern GLuint top_texture;     // nose cone, "rocket_top.jpg"
extern GLuint middle_texture;  // body, "rocket_middle.jpg"
extern GLuint bottom_texture;  // skirt, "rocket_bottom.jpg"
extern GLuint motor_texture;   // motor plate, "rocket_motor.jpg"

// Draws one rocket at the current modelview transform, nose along +z, widest
// ring (radius 0.5) in the plane z = 0. Leaves the modelview matrix as it was.
void draw_rocket();

// Draws and presents one whole frame. Needs the viewer's projection, depth
// testing and 2D texturing enabled, and a current OpenGL context made by SDL.
void draw_scene();
