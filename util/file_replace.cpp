#include "file_replace.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "error_text.h"

namespace gu {

struct FileReplacement {
  const char *function = nullptr;
  std::string path;            // the final name, as the caller gave it
  std::string name;            // the last component of the file it names, links followed
  std::string temporary_name;  // the new file's name in the same folder, once it has one
  int folder = -1;             // that file's folder, opened for the *at calls
  int file = -1;
  bool in_place = false;  // writing the existing file itself, a device or FIFO
  bool unnamed = false;   // an O_TMPFILE file, named only when complete
  std::size_t appended = 0;
  std::size_t reserved = 0;
  bool committed = false;
};

namespace {

// Names tried for the new file before giving up.
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

// Symbolic links followed from the final name before giving up, as the
// kernel gives up on a path (ELOOP).
constexpr int LINKS_FOLLOWED = 40;

void close_quietly(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Sets SDL's error: "<function>: <what> <final name>: <reason>".
void fail(const FileReplacement *r, const char *what, int error) {
  SDL_SetError("%s: %s %s: %s", r->function, what, gu::path_for_error(r->path.c_str()).c_str(),
               std::strerror(error));
}

// Splits a path into its folder ("." when it has none) and last component.
void split_path(const std::string &path, std::string &folder, std::string &name) {
  const std::size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The descriptor number that r->name stands for when r->folder is this
// process's descriptor folder (/proc/self/fd, which /dev/fd and /dev/stdout
// lead to), else -1.
int descriptor_named(const FileReplacement *r) {
  if (r->name.empty() || r->name.size() > 9 ||
      r->name.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  struct stat folder, own;
  if (fstat(r->folder, &folder) != 0 || stat("/proc/self/fd", &own) != 0 ||
      folder.st_dev != own.st_dev || folder.st_ino != own.st_ino)
    return -1;
  return std::stoi(r->name);
}

// Follows the final name while it is a symbolic link, moving r->folder and
// r->name to the file the link names, so that the file is replaced and the
// link kept. A link to a missing file leads to that name, which is then
// created, as fopen creates it.
bool follow_links(FileReplacement *r) {
  for (int links = 0;; ++links) {
    // One of this process's descriptors: not followed (its link names no
    // path for a pipe), but written through (open_in_place).
    if (descriptor_named(r) >= 0) return true;
    struct stat status;
    if (fstatat(r->folder, r->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(status.st_mode))
      return true;
    if (links == LINKS_FOLLOWED) {
      fail(r, "cannot write", ELOOP);
      return false;
    }
    char target[PATH_MAX + 1];
    const ssize_t length = readlinkat(r->folder, r->name.c_str(), target, sizeof target);
    if (length < 0 || std::size_t(length) >= sizeof target) {
      fail(r, "cannot write", length < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    std::string target_path(target, std::size_t(length));
    while (target_path.size() > 1 && target_path.back() == '/') target_path.pop_back();
    std::string folder, name;
    split_path(target_path, folder, name);
    // A link to a folder ("/", ".", "dir/..."): nothing to replace.
    if (name.empty() || name == "." || name == "..") {
      fail(r, "cannot write", EISDIR);
      return false;
    }
    if (target_path.find('/') != std::string::npos) {
      // Relative to the link's folder, or absolute (then r->folder is ignored).
      const int next = openat(r->folder, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) {
        fail(r, "cannot create a file next to", errno);
        return false;
      }
      close_quietly(r->folder);
      r->folder = next;
    }
    r->name = name;
  }
}

// Opens an existing file that is not a regular one nor a folder (a device,
// a FIFO, a socket) to be written in place: a new file renamed over it would
// replace the device node itself. A name for one of this process's open
// descriptors is written through that descriptor, whatever it leads to. Sets r->in_place when it
// does; leaves it unset, with nothing open, when the name is a regular file, a folder or missing
// (then the usual replacement follows). False on failure.
bool open_in_place(FileReplacement *r) {
  // A descriptor this process has open (a shell's redirection, a pipe) is
  // written through a copy of it, at its offset and with its flags, so that
  // a file opened for appending is appended to.
  const int descriptor = descriptor_named(r);
  if (descriptor >= 0) {
    const int file = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (file < 0) {
      fail(r, "cannot write", errno);
      return false;
    }
    r->file = file;
    r->in_place = true;
    return true;
  }
  struct stat status;
  if (fstatat(r->folder, r->name.c_str(), &status, 0) != 0 || S_ISREG(status.st_mode) ||
      S_ISDIR(status.st_mode))
    return true;
  // A FIFO waits here for its reader, as fopen waits.
  const int file = openat(r->folder, r->name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (file < 0) {
    fail(r, "cannot open", errno);
    return false;
  }
  // A regular file that took the name meanwhile is replaced as usual.
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
    close(file);
    return true;
  }
  r->file = file;
  r->in_place = true;
  return true;
}

// The new file's name: the final name with a tag of this process and attempt
// after it, the final name cut short where the whole would not fit the
// folder's longest name.
std::string temporary_name_for(const std::string &name, long name_max, int attempt) {
  const std::string tag = "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".part";
  std::size_t kept = name.size();
  if (name_max > 0 && kept + tag.size() > std::size_t(name_max))
    kept = std::size_t(name_max) > tag.size() ? std::size_t(name_max) - tag.size() : 1;
  return name.substr(0, kept) + tag;
}

// Opens the new file as an unnamed one in the folder (O_TMPFILE), so that
// nothing is left of it if the process dies before the commit. False, with
// nothing open, where the kernel or the file system has no such files
// (EOPNOTSUPP; EISDIR or EINVAL from kernels that do not know the flag), on
// any other refusal (the named file then tells the reason, if it fails too),
// or where /proc is not there to name it by later; the named file is made
// then. The mode is that of the named file: the kernel takes the umask off.
bool open_unnamed(FileReplacement *r) {
#ifdef O_TMPFILE
  const int file = openat(r->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (file < 0) return false;
  if (access(("/proc/self/fd/" + std::to_string(file)).c_str(), F_OK) != 0) {
    close(file);
    return false;
  }
  r->file = file;
  r->unnamed = true;
  return true;
#else
  (void)r;
  return false;
#endif
}

// Opens the new file under a temporary name, exclusively, so that nobody
// else's file is touched. Sets the error on failure.
bool open_named(FileReplacement *r, long name_max) {
  for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
    const std::string candidate = temporary_name_for(r->name, name_max, attempt);
    r->file = openat(r->folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (r->file >= 0) {
      r->temporary_name = candidate;
      return true;
    }
    if (errno != EEXIST) break;
  }
  fail(r, "cannot create a file next to", errno);
  return false;
}

// Gives the complete unnamed file a temporary name in its folder, the first
// of the usual ones that is free (a link cannot replace a name; the rename
// after it does). Through /proc/self/fd, which needs no privilege, else
// AT_EMPTY_PATH, which does.
bool name_unnamed(FileReplacement *r) {
  long name_max = fpathconf(r->folder, _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  const std::string proc_name = "/proc/self/fd/" + std::to_string(r->file);
  int error = 0;
  for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
    const std::string candidate = temporary_name_for(r->name, name_max, attempt);
    int result =
        linkat(AT_FDCWD, proc_name.c_str(), r->folder, candidate.c_str(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno != EEXIST)
      result = linkat(r->file, "", r->folder, candidate.c_str(), AT_EMPTY_PATH);
    if (result == 0) {
      r->temporary_name = candidate;
      return true;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  fail(r, "cannot create a file next to", error);
  return false;
}

// Reserves the file's blocks. A file system without the operation is no
// failure; a refusal for want of space or past the file size limit is.
bool reserve(FileReplacement *r, std::size_t size) {
  if (size == 0 || size > std::size_t(LLONG_MAX)) return true;
  int result;
  do {
    result = fallocate(r->file, 0, 0, off_t(size));
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    r->reserved = size;
    return true;
  }
  if (errno == EOPNOTSUPP || errno == ENOSYS) return true;
  fail(r, "cannot write", errno);
  return false;
}

}  // namespace

void discard_file_replacement(FileReplacement *replacement) {
  if (replacement == nullptr) return;
  close_quietly(replacement->file);
  if (!replacement->committed && !replacement->temporary_name.empty() && replacement->folder >= 0)
    unlinkat(replacement->folder, replacement->temporary_name.c_str(), 0);
  close_quietly(replacement->folder);
  delete replacement;
}

FileReplacementPtr begin_file_replacement(const char *function, const char *path,
                                          std::size_t size) {
  FileReplacementPtr r(new (std::nothrow) FileReplacement, &discard_file_replacement);
  if (!r) {
    SDL_OutOfMemory();
    return FileReplacementPtr(nullptr, &discard_file_replacement);
  }
  r->function = function;
  r->path = path;
  std::string folder;
  split_path(r->path, folder, r->name);
  if (r->name.empty()) {
    SDL_SetError("%s: %s names no file", function, path_for_error(path).c_str());
    return FileReplacementPtr(nullptr, &discard_file_replacement);
  }

  // The new file is made and renamed relative to its folder, so its name
  // needs only to fit the folder, not PATH_MAX beside the folder's path.
  r->folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (r->folder < 0) {
    fail(r.get(), "cannot create a file next to", errno);
    return FileReplacementPtr(nullptr, &discard_file_replacement);
  }
  if (!follow_links(r.get()) || !open_in_place(r.get()))
    return FileReplacementPtr(nullptr, &discard_file_replacement);
  if (r->in_place) return r;

  long name_max = fpathconf(r->folder, _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;

  if (!open_unnamed(r.get()) && !open_named(r.get(), name_max))
    return FileReplacementPtr(nullptr, &discard_file_replacement);
  if (!reserve(r.get(), size)) return FileReplacementPtr(nullptr, &discard_file_replacement);
  return r;
}

bool append_to_file_replacement(FileReplacement *r, const void *bytes, std::size_t size) {
  const auto *at = static_cast<const char *>(bytes);
  while (size > 0) {
    const ssize_t written = write(r->file, at, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      fail(r, "cannot write", written < 0 ? errno : EIO);
      return false;
    }
    at += written;
    size -= std::size_t(written);
    r->appended += std::size_t(written);
  }
  return true;
}

bool commit_file_replacement(FileReplacementPtr r) {
  if (!r->in_place && r->appended < r->reserved && ftruncate(r->file, off_t(r->appended)) != 0) {
    fail(r.get(), "cannot write", errno);
    return false;
  }
  // An unnamed file is named before it is closed, which would free it.
  if (r->unnamed && !name_unnamed(r.get())) return false;
  // close reports what a file system defers (a full disk over the network).
  const int file = r->file;
  r->file = -1;
  if (close(file) != 0 && errno != EINTR) {
    fail(r.get(), "cannot write", errno);
    return false;
  }
  if (!r->in_place &&
      renameat(r->folder, r->temporary_name.c_str(), r->folder, r->name.c_str()) != 0) {
    fail(r.get(), "cannot replace", errno);
    return false;
  }
  r->committed = true;
  return true;
}

bool replace_file(const char *function, const char *path, const void *bytes, std::size_t size) {
  FileReplacementPtr r = begin_file_replacement(function, path, size);
  return r && append_to_file_replacement(r.get(), bytes, size) &&
         commit_file_replacement(std::move(r));
}

}  // namespace gu
