/*
 * Gives callers the version compiled in here; a null pointer skips that part.
 */
#include "graphics_util.h"

void graphics_util_get_version(int *major, int *minor, int *patch) {
  if (major != nullptr) *major = GRAPHICS_UTIL_VERSION_MAJOR;
  if (minor != nullptr) *minor = GRAPHICS_UTIL_VERSION_MINOR;
  if (patch != nullptr) *patch = GRAPHICS_UTIL_VERSION_PATCH;
}
