// textures_from_images: image files made into textures, decoded on worker
// threads while the calling thread, which holds the OpenGL context, makes
// the textures from them.
//
// The files are handed out one at a time, in order, to whichever thread is
// free, the calling thread included when it has nothing to upload. A worker
// decodes a file whole into RGBA rows; the calling thread makes the texture
// from them as texture_from_image makes it from the reader (the same code:
// storage first, strips bottom row first, the chain halved as they pass),
// and decodes a file of its own the way texture_from_image does, its rows
// going up a strip at a time as they are read. A worker takes a slot before
// it decodes and the slot comes back once that image is a texture: there
// are workers + 1 slots, so that no more than that many whole images are
// held at once.
//
// The image reader's own decoders (libpng, libjpeg-turbo, each call with its
// own state) run on any thread. What SDL 1.2 does not make safe there is
// done under gu::sdl_lock(): SDL_image's loaders and their surfaces (the
// reader takes the lock for them), and SDL's error, which SDL 1.2 keeps once
// for all the threads it did not start itself. The workers set no SDL error:
// their readers keep each file's message, and the calling thread sets them
// all, joined, at the end. OpenGL is called from the calling thread alone.
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "error_text.h"
#include "graphics_util.h"
#include "image/kept_blocks.h"
#include "image/reader.h"
#include "sdl_lock.h"
#include "texture/upload.h"

namespace {

constexpr char WORKERS_VARIABLE[] = "GRAPHICS_UTIL_TEXTURE_WORKERS";
constexpr int MAX_WORKERS = 64;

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

// An image decoded whole on a worker, RGBA8888 rows top row first, read
// back in order by the calling thread's reader. The rows are mapped apart
// from the C library's heap: a worker's allocations would stay in its
// thread's arena once freed, resident after the call.
class DecodedRows : public gu::ImageRows {
 public:
  DecodedRows(int width, int height) {
    width_ = width;
    height_ = height;
    bytes_ = std::size_t(width) * std::size_t(height) * 4;
    void *block = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    pixels_ = block == MAP_FAILED ? nullptr : static_cast<unsigned char *>(block);
  }
  DecodedRows(const DecodedRows &) = delete;
  DecodedRows &operator=(const DecodedRows &) = delete;
  ~DecodedRows() override {
    if (pixels_) munmap(pixels_, bytes_);
  }
  unsigned char *pixels() const { return pixels_; }

  bool read_rows(unsigned char *first, std::ptrdiff_t stride, int count,
                 std::string &why) override {
    if (count > height_ - next_row_) {
      why = "read past the last row";
      return false;
    }
    const std::size_t row_bytes = std::size_t(width_) * 4;
    for (int i = 0; i < count; ++i, ++next_row_)
      std::memcpy(first + i * stride, pixels_ + std::size_t(next_row_) * row_bytes, row_bytes);
    return true;
  }

 private:
  std::size_t bytes_ = 0;
  unsigned char *pixels_ = nullptr;
  int next_row_ = 0;
};

// A file as a worker leaves it: its rows, or why there are none.
struct Decoded {
  std::unique_ptr<DecodedRows> rows;           // null when it failed
  std::unique_ptr<gu::ImageRows> file_levels;  // in place of rows: a file that holds its levels
  std::string name;                            // as messages give it
  const char *format = nullptr;                // the reader's name for it
  std::string message;                         // "textures_from_images: ..." when it failed
  bool out_of_memory = false;
};

// On a worker: the whole image, its message kept with it.
void decode(const char *function, const char *path, Decoded &decoded) {
  try {
    // Declared first, so that a reader of SDL_image's surface is freed under
    // the lock.
    std::unique_lock<std::mutex> sdl(gu::sdl_lock(), std::defer_lock);
    gu::ImageReader reader(function, &decoded.message);
    if (!reader.open_file(path)) return;
    // A file that holds its levels (DDS) is kept as it is, for the texture
    // to take them.
    if (reader.file_levels()) {
      decoded.name = reader.name();
      decoded.format = reader.format();
      decoded.file_levels = reader.release_rows();
      return;
    }
    if (reader.through_sdl_image()) sdl.lock();
    std::unique_ptr<DecodedRows> rows(new (std::nothrow)
                                          DecodedRows(reader.width(), reader.height()));
    if (!rows || !rows->pixels()) {
      decoded.out_of_memory = true;
      return;
    }
    if (!reader.read_rows(rows->pixels(), std::ptrdiff_t(reader.width()) * 4, reader.height()))
      return;
    decoded.name = reader.name();
    decoded.format = reader.format();
    decoded.rows = std::move(rows);
  } catch (...) {
    decoded.rows.reset();
    decoded.out_of_memory = true;
  }
}

// On the calling thread: the texture of a file a worker decoded, or 0 with
// `message` set. The rows are freed either way.
GLuint texture_of_decoded(const char *function, const gu::TextureSettings &settings,
                          Decoded &decoded, std::string &message, gu::TextureMade &made) {
  GLuint name = 0;
  if (decoded.rows || decoded.file_levels) {
    const std::lock_guard<std::mutex> sdl(gu::sdl_lock());
    gu::ImageReader reader(function);
    std::unique_ptr<gu::ImageRows> rows =
        decoded.file_levels ? std::move(decoded.file_levels) : std::move(decoded.rows);
    if (reader.open_rows(std::move(rows), decoded.name, decoded.format))
      name = gu::texture_from_reader(reader, settings, &made);
    if (name == 0) message = SDL_GetError();
  } else if (!decoded.out_of_memory) {
    message = std::move(decoded.message);
  } else {
    message = std::string(function) + ": out of memory";
  }
  return name;
}

// On the calling thread: a file decoded and made a texture as
// texture_from_image does it, its rows going up as they are read; 0 with
// `message` set.
GLuint texture_of_file(const char *function, const char *path, const gu::TextureSettings &settings,
                       std::string &message, gu::TextureMade &made) {
  std::unique_lock<std::mutex> sdl(gu::sdl_lock(), std::defer_lock);
  gu::ImageReader reader(function, &message);
  if (!reader.open_file(path)) return 0;
  sdl.lock();
  const GLuint name = gu::texture_from_reader(reader, settings, &made);
  if (name == 0 && message.empty()) message = SDL_GetError();
  return name;
}

// What the threads share, under `lock`.
struct Work {
  const char *function = nullptr;
  const char *const *paths = nullptr;
  int count = 0;
  std::vector<Decoded> decoded;  // by file
  std::vector<int> ready;        // decoded files, in the order they were done
  std::size_t ready_count = 0;   // of them so far
  std::size_t ready_taken = 0;   // made textures
  int next = 0;                  // the next file to decode
  int slots = 0;                 // whole images the workers may still start
  bool stop = false;
  std::mutex lock;
  std::condition_variable changed;
};

void run_worker(Work &work) {
  // The PNG decoder's large buffers (a file's bytes, its filtered rows) are
  // kept on the worker from file to file and unmapped when it ends, so that
  // none of them stays resident in the worker's heap after the call.
  const gu::KeepBlocks keep_blocks;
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
    decode(work.function, work.paths[file], work.decoded[std::size_t(file)]);
    {
      std::lock_guard<std::mutex> hold(work.lock);
      work.ready[work.ready_count++] = file;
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
void make_textures(Work &work, const gu::TextureSettings &settings, GLuint textures[],
                   std::vector<std::string> &messages, std::vector<gu::TextureMade> &made_of) {
  for (int made = 0; made < work.count; ++made) {
    int file;
    bool decode_here = false;
    {
      std::unique_lock<std::mutex> hold(work.lock);
      work.changed.wait(
          hold, [&work] { return work.ready_taken < work.ready_count || work.next < work.count; });
      if (work.ready_taken < work.ready_count) {
        file = work.ready[work.ready_taken++];
      } else {
        file = work.next++;
        decode_here = true;
      }
    }
    std::string &message = messages[std::size_t(file)];
    gu::TextureMade &file_made = made_of[std::size_t(file)];
    try {
      textures[file] =
          decode_here
              ? texture_of_file(work.function, work.paths[file], settings, message, file_made)
              : texture_of_decoded(work.function, settings, work.decoded[std::size_t(file)],
                                   message, file_made);
    } catch (...) {
      textures[file] = 0;
      work.decoded[std::size_t(file)].rows.reset();
      work.decoded[std::size_t(file)].file_levels.reset();
      message.clear();  // said as "out of memory" when the messages are joined
    }
    if (!decode_here) {
      {
        std::lock_guard<std::mutex> hold(work.lock);
        ++work.slots;
      }
      work.changed.notify_all();
    }
  }
}

// Sets SDL's error to the failures' messages, in the files' order:
// "textures_from_images: K of N files failed: <why>; <why>...", as much of it
// as SDL 1.2 keeps (gu::set_error_text).
void set_joined_error(const char *function, const std::vector<std::string> &messages,
                      const GLuint textures[], int failed) {
  const std::string prefix = std::string(function) + ": ";
  std::string text = prefix + std::to_string(failed) + " of " + std::to_string(messages.size()) +
                     (messages.size() == 1 ? " file" : " files") + " failed: ";
  bool first = true;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (textures[i] != 0) continue;
    const std::string &message = messages[i];
    if (!first) text += "; ";
    first = false;
    if (message.empty())  // memory ran out before there was one
      text += "out of memory";
    else
      text +=
          message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
  }
  gu::set_error_text(text);
}

}  // namespace

namespace {

// Both forms: `with` for textures_from_images_with, whose options are read
// and infos checked after the display list and the arrays are.
int textures_of(const char *function, const char *const paths[], int count, bool with,
                const graphics_util_texture_options *options, gu::TextureSettings settings,
                GLuint textures[], graphics_util_texture_info infos[]) {
  const bool arrays_valid = count >= 0 && (count == 0 || (paths && textures));
  // Refused first, as a whole, before a file is opened or a worker started:
  // no texture is made, and every name given back is 0.
  if (!gu::can_make_texture(function)) {
    if (arrays_valid && count > 0) std::fill(textures, textures + count, 0u);
    return -1;
  }
  if (!arrays_valid) {
    SDL_SetError("%s: %s", function,
                 count < 0 ? "negative count"
                 : !paths  ? "no list of files"
                           : "no texture array");
    return -1;
  }
  if (count > 0) std::fill(textures, textures + count, 0u);
  if (with) {
    // The infos first, so that every one can be written as "nothing made"
    // when the options are refused.
    for (int i = 0; infos && i < count; ++i) {
      const std::string which = "infos[" + std::to_string(i) + "]";
      if (!gu::check_texture_info(function, &infos[i], which.c_str())) return -1;
    }
    for (int i = 0; infos && i < count; ++i) gu::write_texture_info(&infos[i], gu::TextureMade());
    if (!gu::read_texture_options(function, options, settings)) return -1;
  }
  if (count == 0) return 0;

  // ---- GL state: the caller's 2D texture binding comes back at the end;
  // each texture is made as texture_from_image makes it, with the caller's
  // unpack state set aside and restored.
  GLint previous_binding = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_binding);

  int made = 0;
  try {
    std::vector<std::string> messages(static_cast<std::size_t>(count));
    std::vector<gu::TextureMade> made_of(static_cast<std::size_t>(count));
    Work work;
    work.function = function;
    work.paths = paths;
    work.count = count;
    work.decoded.resize(std::size_t(count));
    work.ready.resize(std::size_t(count));
    {
      Workers workers(work);
      const int started = workers.start(worker_count(count));
      {
        std::lock_guard<std::mutex> hold(work.lock);
        work.slots = started + 1;
      }
      work.changed.notify_all();
      make_textures(work, settings, textures, messages, made_of);
    }  // every worker joined here
    for (int i = 0; i < count; ++i) made += textures[i] != 0;
    for (int i = 0; infos && i < count; ++i)
      gu::write_texture_info(&infos[i], textures[i] ? made_of[std::size_t(i)] : gu::TextureMade());
    if (made < count) set_joined_error(function, messages, textures, count - made);
  } catch (...) {
    // Out of memory for the lists above (before any texture is made) or for
    // the joined message.
    made = 0;
    for (int i = 0; i < count; ++i) made += textures[i] != 0;
    SDL_SetError("%s: out of memory", function);
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(previous_binding));
  return made;
}

}  // namespace

int textures_from_images(const char *const paths[], int count, bool build_mipmaps,
                         GLuint textures[]) {
  return textures_of("textures_from_images", paths, count, false, nullptr,
                     gu::plain_settings(build_mipmaps), textures, nullptr);
}

int textures_from_images_with(const char *const paths[], int count,
                              const graphics_util_texture_options *options, GLuint textures[],
                              graphics_util_texture_info infos[]) {
  return textures_of("textures_from_images_with", paths, count, true, options,
                     gu::TextureSettings(), textures, infos);
}
