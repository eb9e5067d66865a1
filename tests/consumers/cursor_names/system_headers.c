/* The headers the cursors are named after are the system's and SDL's own,
 * whichever way they are included. */
#include <SDL.h>
#include <string.h>
#include <time.h>

#include "SDL.h"
#include "graphics_util.h"
#include "string.h"
#include "time.h"

#ifdef __cplusplus
extern "C"
#endif
    int
    check_system_headers(void) {
  const time_t now = time(NULL);
  SDL_Rect rect = {0, 0, 1, 1};
  return (now == (time_t)-1 || strlen("four") != 4 || rect.w != 1) ? 1 : 0;
}
