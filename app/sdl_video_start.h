// Starting SDL video, the same way in the viewer, the example, the tests and
// the fuzz targets, on classic SDL 1.2 and on sdl12-compat (SDL 1.2 over SDL 2).
//
// - A driver named in SDL_VIDEODRIVER is used as it is.
// - Otherwise the start names the drivers that can show an OpenGL window and
//   have something to connect to: on sdl12-compat "wayland" first when
//   WAYLAND_DISPLAY names a compositor's socket, then "x11" when DISPLAY is
//   set. With neither it fails at once, where SDL left to itself would fall
//   back to a driver that shows nothing: classic SDL's terminal driver (which
//   writes escape codes on stdout) or SDL 2's invisible offscreen one.
// - SDL_Init is tried for about a second: an X server refuses, now and then, a
//   connection opened right after another closed, and SDL_Init opens one right
//   after its probe connection. A try counts only when SDL_WasInit says video
//   runs: after a failed SDL_Init, sdl12-compat's next SDL_Init returns 0
//   without starting anything. A failed try is undone with
//   SDL_QuitSubSystem(SDL_INIT_VIDEO), which clears that mark (SDL_Quit does
//   not), and the error of the last try is the one left in SDL_GetError().
// - sdl12-compat draws an OpenGL program into a buffer of its own and copies
//   every frame through it to the window, so that it can scale the picture;
//   that copy about doubles what a frame of the viewer costs. The programs
//   never ask for a scaled window, so the start turns it off unless the user
//   set SDL12COMPAT_OPENGL_SCALING. Classic SDL ignores the variable.
#pragma once

#include <SDL.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace sdl_video_start {

constexpr int START_ATTEMPTS = 20;
constexpr Uint32 RETRY_MS = 50;

// sdl12-compat numbers its releases from 1.2.50 on; classic SDL 1.2 ended at
// 1.2.15.
inline bool linked_sdl_is_compat() {
  const SDL_version *linked = SDL_Linked_Version();
  return linked->major == 1 && linked->minor == 2 && linked->patch >= 50;
}

inline bool named(const char *variable) {
  const char *value = std::getenv(variable);
  return value && value[0];
}

// Whether WAYLAND_DISPLAY names a compositor's socket that exists: the name
// itself when absolute, else under XDG_RUNTIME_DIR, as Wayland clients look
// for it. Checked before SDL tries, so that the Wayland client library does not
// print its own complaints (no XDG_RUNTIME_DIR, a path too long) on stderr.
inline bool wayland_socket_present() {
  const char *name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !name[0]) return false;
  std::string path = name;
  if (name[0] != '/') {
    const char *dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/') return false;
    path = std::string(dir) + "/" + name;
  }
  struct stat status {};
  return path.size() < sizeof(sockaddr_un{}.sun_path) && stat(path.c_str(), &status) == 0 &&
         S_ISSOCK(status.st_mode);
}

// Sets SDL_VIDEODRIVER when the user left it unset or empty. Returns false,
// with SDL's error saying what is missing, when no driver that can show an
// OpenGL window has a display to use.
inline bool choose_video_driver() {
  if (named("SDL_VIDEODRIVER")) return true;
  const bool x11 = named("DISPLAY");
  const bool compat = linked_sdl_is_compat();
  const bool wayland = compat && wayland_socket_present();
  if (!x11 && !wayland) {
    if (!named("WAYLAND_DISPLAY"))
      SDL_SetError("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    else if (compat)
      SDL_SetError(
          "no display: DISPLAY is not set, and WAYLAND_DISPLAY names no compositor socket");
    else
      SDL_SetError("no X display (DISPLAY is not set), and classic SDL 1.2 has no Wayland driver");
    return false;
  }
  setenv("SDL_VIDEODRIVER", wayland ? (x11 ? "wayland,x11" : "wayland") : "x11", 1);
  return true;
}

// SDL_Init(SDL_INIT_VIDEO) as described at the top. Returns true when video
// runs; false with SDL_GetError() giving the reason.
inline bool start_sdl_video() {
  if (!choose_video_driver()) return false;
  setenv("SDL12COMPAT_OPENGL_SCALING", "0", 0);
  std::string error;
  for (int attempt = 0; attempt < START_ATTEMPTS; ++attempt) {
    if (attempt > 0) SDL_Delay(RETRY_MS);
    SDL_ClearError();
    if (SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_WasInit(SDL_INIT_VIDEO)) return true;
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // Classic SDL says only this when its x11 driver cannot connect.
  const char *display = std::getenv("DISPLAY");
  if (error == "No available video device" && display && display[0] &&
      std::strcmp(std::getenv("SDL_VIDEODRIVER"), "x11") == 0)
    error = std::string("Couldn't open X11 display ") + display;
  if (error.empty()) error = "SDL_Init left video stopped and gave no reason";
  SDL_SetError("%s", error.c_str());
  return false;
}

}  // namespace sdl_video_start
