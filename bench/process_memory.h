// The resident set of this process, read from /proc/self/status, for the
// programs that measure the memory of a call in a fresh process.
#pragma once

namespace bench {

// A field of /proc/self/status (VmRSS, VmHWM) in bytes, or -1.
long long status_bytes(const char *field);

// The resident set once what the C library keeps for reuse is handed back
// (malloc_trim), so that it counts what is in use; -1 if unknown.
long long resident_bytes();

// Resets VmHWM to the resident set of the moment (/proc/self/clear_refs).
bool reset_peak();

}  // namespace bench
