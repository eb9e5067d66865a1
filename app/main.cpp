#include "graphics_util.h"
#include "rocket_scene.h"

int main(int, char **) { return 0; }
