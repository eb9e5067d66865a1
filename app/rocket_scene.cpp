#include "rocket_scene.h"

GLuint top_texture = 0;
GLuint middle_texture = 0;
GLuint bottom_texture = 0;
GLuint motor_texture = 0;

void draw_rocket() {}

void draw_scene() {}
