// textures_from_images: image files made into textures, decoded on worker
// threads while the calling thread, which holds the OpenGL context, makes
// the textures from them.
//
// The files are handed out one at a time, in order, to whichever thread is
// free, the calling thread included when it has nothing to upload. A thread
// takes a slot before it decodes and gives it back once the image is a
// texture: there are workers + 1 slots, so that no more than that many
// decoded images are held at once.
//
// Every SDL call (SDL_image's decoders, SDL's surfaces, SDL's error) is made
// under one lock: SDL 1.2 keeps one error message for all the threads it did
// not start itself, and SDL_image counts the users of its decoders without a
// lock. OpenGL is called from the calling thread alone. The workers set no
// SDL error: each file's message is kept with it and the calling thread sets
// them all, joined, at the end.
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics_util.h"
#include "image_file.h"
#include "sdl_owners.h"
#include "texture_loader.h"

namespace {

constexpr char FUNCTION[] = "textures_from_images";
constexpr char WORKERS_VARIABLE[] = "GRAPHICS_UTIL_TEXTURE_WORKERS";
constexpr int MAX_WORKERS = 64;
// SDL 1.2 keeps at most this many arguments of a message.
constexpr int SDL_ERROR_ARGUMENTS = 5;

std::mutex &sdl_lock() {
  static std::mutex lock;
  return lock;
}

// The cores this process may run on: the machine's, or fewer when its CPU
// affinity (taskset, a container's cpuset) says so.
int cores_available() {
  const unsigned machine = std::thread::hardware_concurrency();
  int cores = machine > 0 ? int(machine) : 1;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0 && count < cores) cores = count;
  }
  return cores;
}

// One worker a core beside the calling thread's, none that would have no
// file to decode; GRAPHICS_UTIL_TEXTURE_WORKERS (a count, for tests) takes
// the place of the cores.
int worker_count(int files) {
  int workers = cores_available() - 1;
  if (const char *knob = std::getenv(WORKERS_VARIABLE)) {
    char *end = nullptr;
    const long wanted = std::strtol(knob, &end, 10);
    if (end != knob && *end == '\0' && wanted >= 0)
      workers = wanted > MAX_WORKERS ? MAX_WORKERS : int(wanted);
  }
  return std::max(0, std::min(workers, files - 1));
}

// A file as a worker leaves it: the image, or why there is none.
struct Decoded {
  gu::SurfacePtr image{nullptr, &SDL_FreeSurface};
  std::string message;  // "textures_from_images: ..." when there is no image
};

void decode(const char *path, Decoded &decoded) {
  std::lock_guard<std::mutex> hold(sdl_lock());
  try {
    decoded.image = gu::load_image(FUNCTION, path);
    if (!decoded.image) decoded.message = SDL_GetError();
  } catch (...) {
    decoded.image.reset();
    decoded.message = std::string(FUNCTION) + ": out of memory";
  }
}

// The texture of a decoded file, or 0 with `message` set. The image is
// freed either way.
GLuint make_texture(const char *path, bool build_mipmaps, Decoded &decoded, std::string &message) {
  std::lock_guard<std::mutex> hold(sdl_lock());
  GLuint name = 0;
  try {
    if (decoded.image) {
      name = gu::texture_from_loaded_image(FUNCTION, decoded.image.get(), path, build_mipmaps);
      if (name == 0) message = SDL_GetError();
    } else {
      message = std::move(decoded.message);
    }
  } catch (...) {
    message = std::string(FUNCTION) + ": out of memory";
  }
  decoded.image.reset();
  return name;
}

// What the threads share, under `lock`.
struct Work {
  const char *const *paths = nullptr;
  int count = 0;
  std::vector<Decoded> decoded;  // by file
  std::vector<int> ready;        // decoded files not yet made textures, oldest first
  std::size_t ready_taken = 0;
  int next = 0;   // the next file to decode
  int slots = 0;  // decoded images that may still be started
  bool stop = false;
  std::mutex lock;
  std::condition_variable changed;
};

void run_worker(Work &work) {
  for (;;) {
    int file;
    {
      std::unique_lock<std::mutex> hold(work.lock);
      work.changed.wait(hold,
                        [&work] { return work.stop || work.next >= work.count || work.slots > 0; });
      if (work.stop || work.next >= work.count) return;
      file = work.next++;
      --work.slots;
    }
    decode(work.paths[file], work.decoded[std::size_t(file)]);
    {
      std::lock_guard<std::mutex> hold(work.lock);
      work.ready.push_back(file);  // within the capacity reserved: no allocation
    }
    work.changed.notify_all();
  }
}

// The worker threads; they are stopped and joined on every path out.
class Workers {
 public:
  explicit Workers(Work &work) : work_(work) {}
  ~Workers() {
    {
      std::lock_guard<std::mutex> hold(work_.lock);
      work_.stop = true;
    }
    work_.changed.notify_all();
    for (std::thread &thread : threads_) thread.join();
  }
  // Starts up to `count` workers; as many as the system gives.
  int start(int count) {
    try {
      threads_.reserve(std::size_t(count));
      for (int i = 0; i < count; ++i) threads_.emplace_back(run_worker, std::ref(work_));
    } catch (...) {
    }
    return int(threads_.size());
  }

 private:
  Work &work_;
  std::vector<std::thread> threads_;
};

// The calling thread: makes a texture of each decoded file as it comes, and
// decodes the next file itself when none is waiting.
void make_textures(Work &work, bool build_mipmaps, GLuint textures[],
                   std::vector<std::string> &messages) {
  for (int made = 0; made < work.count; ++made) {
    int file;
    bool decode_here = false;
    {
      std::unique_lock<std::mutex> hold(work.lock);
      work.changed.wait(hold, [&work] {
        return work.ready_taken < work.ready.size() || (work.next < work.count && work.slots > 0);
      });
      if (work.ready_taken < work.ready.size()) {
        file = work.ready[work.ready_taken++];
      } else {
        file = work.next++;
        --work.slots;
        decode_here = true;
      }
    }
    Decoded &decoded = work.decoded[std::size_t(file)];
    if (decode_here) decode(work.paths[file], decoded);
    textures[file] =
        make_texture(work.paths[file], build_mipmaps, decoded, messages[std::size_t(file)]);
    {
      std::lock_guard<std::mutex> hold(work.lock);
      ++work.slots;
    }
    work.changed.notify_all();
  }
}

// `text` cut to at most `bytes` bytes, not inside a UTF-8 sequence.
std::size_t utf8_cut(const std::string &text, std::size_t from, std::size_t bytes) {
  std::size_t end = std::min(text.size(), from + bytes);
  if (end < text.size())
    while (end > from && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// Sets SDL's error to the failures' messages, in the files' order:
// "textures_from_images: K of N files failed: <why>; <why>...". SDL 1.2 keeps
// five arguments of 127 bytes each, so the text goes in as five parts and a
// longer one ends in "...".
void set_joined_error(const std::vector<std::string> &messages, int failed) {
  const std::string prefix = std::string(FUNCTION) + ": ";
  std::string text = prefix + std::to_string(failed) + " of " + std::to_string(messages.size()) +
                     (messages.size() == 1 ? " file" : " files") + " failed: ";
  bool first = true;
  for (const std::string &message : messages) {
    if (message.empty()) continue;
    if (!first) text += "; ";
    first = false;
    text +=
        message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
  }
  constexpr std::size_t PART = gu::SDL_ERROR_STRING_MAX;
  constexpr std::size_t ROOM = PART * SDL_ERROR_ARGUMENTS;
  if (text.size() > ROOM) text = text.substr(0, utf8_cut(text, 0, ROOM - 3)) + "...";
  std::string parts[SDL_ERROR_ARGUMENTS];
  for (std::size_t i = 0, at = 0; i < SDL_ERROR_ARGUMENTS && at < text.size(); ++i) {
    const std::size_t end = utf8_cut(text, at, PART);
    parts[i] = text.substr(at, end - at);
    at = end;
  }
  SDL_SetError("%s%s%s%s%s", parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str(),
               parts[4].c_str());
}

}  // namespace

int textures_from_images(const char *const paths[], int count, bool build_mipmaps,
                         GLuint textures[]) {
  if (count < 0 || (count > 0 && (!paths || !textures))) {
    SDL_SetError("%s: %s", FUNCTION,
                 count < 0 ? "negative count"
                 : !paths  ? "no list of files"
                           : "no texture array");
    return -1;
  }
  if (count == 0) return 0;
  std::fill(textures, textures + count, 0u);

  // ---- GL state: the caller's 2D texture binding comes back at the end;
  // each texture is made as texture_from_image makes it, with the caller's
  // unpack state set aside and restored.
  GLint previous_binding = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_binding);

  int made = 0;
  try {
    std::vector<std::string> messages(static_cast<std::size_t>(count));
    Work work;
    work.paths = paths;
    work.count = count;
    work.decoded.resize(std::size_t(count));
    work.ready.reserve(std::size_t(count));
    {
      Workers workers(work);
      const int started = workers.start(worker_count(count));
      {
        std::lock_guard<std::mutex> hold(work.lock);
        work.slots = started + 1;
      }
      work.changed.notify_all();
      make_textures(work, build_mipmaps, textures, messages);
    }  // every worker joined here
    for (int i = 0; i < count; ++i) made += textures[i] != 0;
    if (made < count) set_joined_error(messages, count - made);
  } catch (...) {
    // Out of memory for the lists above (before any texture is made) or for
    // the joined message.
    made = 0;
    for (int i = 0; i < count; ++i) made += textures[i] != 0;
    SDL_SetError("%s: out of memory", FUNCTION);
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(previous_binding));
  return made;
}
