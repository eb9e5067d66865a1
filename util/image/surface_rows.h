// The rows of an SDL surface, for the image reader: the surfaces SDL_image
// makes of the formats it decodes, and the surfaces callers hand the reader.
// Internal to the library; not installed.
#pragma once

#include <memory>
#include <string>

#include "image/rows.h"
#include "sdl_owners.h"

namespace gu {

// The rows of `surface`, which they take over: colour-keyed pixels
// transparent black, palette colours opaque, everything else as SDL's
// conversion to RGBA8888 gives it. Null with `why` set if SDL's blitter
// cannot read the surface.
std::unique_ptr<ImageRows> rows_of_surface(SurfacePtr surface, std::string &why);

}  // namespace gu
