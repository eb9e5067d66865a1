// Where the calling thread's time went in textures_from_images, for the
// benchmarks. Internal to the library; not installed.
#pragma once

namespace gu {

struct BatchTimes {
  int workers = 0;              // started
  double call_ms = 0;           // the whole call
  double waiting_ms = 0;        // waiting for a worker's file (none to decode itself)
  double from_workers_ms = 0;   // making textures of the workers' rows
  double decoding_here_ms = 0;  // decoding files itself and making their textures
  int files_decoded_here = 0;
};

// The last textures_from_images call's on this thread (all 0 before one).
BatchTimes last_batch_times();

}  // namespace gu
