/* stb_image_write's PNG writer, compiled once for the benchmarks' baseline
   (Debian's libstb-dev ships the header only). */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FOPEN_S
#include <stb_image_write.h>
