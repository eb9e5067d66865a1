#include "graphics_util.h"

void draw_axis_tripod(double) {}
