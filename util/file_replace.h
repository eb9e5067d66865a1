// Writing a file whole or not at all. Internal to the library; not installed.
//
// The bytes go to a new file in the folder of the final name, which is
// renamed over the final name only once every byte is written. Any failure on
// the way removes the new file and leaves whatever had the final name as it
// was. The new file gets the usual mode: 0666 less the umask.
//
// Where the kernel and the file system have unnamed files (Linux's
// O_TMPFILE: ext4, XFS, Btrfs, tmpfs...) the new file has no name while it
// is written, so a process killed then leaves nothing behind; once complete
// it is linked under a temporary name and at once renamed over the final one
// (a link cannot replace a name). Elsewhere it is created under that
// temporary name from the start. The temporary name is the final one
// followed by ".PID-N.part" (the writing process's id, N a small number
// counting names already taken), the final name cut short where the whole
// would not fit the folder's longest name, so that it fits wherever the final
// name does (a final name of NAME_MAX characters, a path near PATH_MAX). A
// process killed while the file has that name (all the way through where
// there are no unnamed files; between the link and the rename where there
// are) leaves it behind.
//
// A final name that is a symbolic link is followed: the file it leads to is
// replaced as above (the new file made in that file's folder), and the link
// stays; a link to a missing file creates that file, as fopen would. A final
// name that exists and is neither a regular file nor a folder (a device such
// as /dev/null, a FIFO) is opened and written in place instead, since a file
// renamed over it would replace the device node itself; there is no new
// file then, and a failure may leave part of the bytes written (a FIFO's
// open waits for a reader, as fopen's does).
//
// A final name that stands for one of the process's open descriptors
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written through a copy of
// that descriptor, in place, whatever it leads to (a pipe, a terminal, a
// regular file a shell opened): at its offset and with its flags, so that a
// file opened for appending is appended to.
//
// Failures set SDL's error to a message that starts with the caller's
// function name, as the public functions' messages do.
#pragma once

#include <cstddef>
#include <memory>

namespace gu {

// A new file on its way to replacing another. Opaque.
struct FileReplacement;

// Removes the new file unless it was committed, and frees the record.
void discard_file_replacement(FileReplacement *replacement);

// Owns a replacement in progress; going out of scope uncommitted discards it.
using FileReplacementPtr = std::unique_ptr<FileReplacement, decltype(&discard_file_replacement)>;

// Creates the new file for `path`. When `size` is not 0 the file's blocks are
// reserved for that many bytes up front (where the file system can), which
// makes the later writes and the rename over an existing file cheaper; a
// reservation the file system refuses for want of space or a file size limit
// fails here. Returns an empty pointer on failure. `function` and `path`
// must not be NULL.
FileReplacementPtr begin_file_replacement(const char *function, const char *path, std::size_t size);

// Appends `size` bytes to the new file. False on failure.
bool append_to_file_replacement(FileReplacement *replacement, const void *bytes, std::size_t size);

// Closes the new file (trimmed to what was appended) and renames it over the
// final name. False on failure; the new file is gone either way.
bool commit_file_replacement(FileReplacementPtr replacement);

// The whole job in one call: `path` gets exactly these `size` bytes, or is
// left as it was. False on failure.
bool replace_file(const char *function, const char *path, const void *bytes, std::size_t size);

}  // namespace gu
