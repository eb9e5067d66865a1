// JPEG files with libjpeg-turbo, read from the byte source a strip of
// scanlines at a time into RGBA8888 rows.
//
// Gives: the texels SDL_image makes, with the settings IMG_Load gives
// libjpeg: islow DCT, fancy upsampling, no scaling. Grey and colour images
// come out as JCS_EXT_RGBA (the same R, G, B as JCS_RGB, alpha 255);
// four-component (CMYK, Adobe) images as JCS_CMYK, whose bytes C, M, Y, K
// stand where SDL_image's 32-bit surface puts B, G, R and A. A file that
// ends early is given an end-of-image marker, its missing blocks grey, as
// libjpeg's own sources and SDL_image give it.
//
// Refuses: what libjpeg refuses (a broken header or stream, more than
// 65,500 pixels on a side), a file longer than its image can take.
//
// libjpeg reports errors through error_exit, which longjmps here: the
// functions that call it with a setjmp frame hold no C++ object with a
// destructor; its messages and warnings go into the decoder's state.
#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "image/formats.h"
#include "image/layout.h"
#include "pixel_rows.h"

namespace {

constexpr std::size_t INPUT_BYTES = 65536;
constexpr int STRIP_ROWS = 16;

struct JpegState {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  jpeg_source_mgr input;
  std::jmp_buf jump;
  gu::ByteSource *source = nullptr;
  JOCTET buffer[INPUT_BYTES];
  JOCTET end_marker[2] = {0xFF, JPEG_EOI};
  bool created = false;
  bool out_of_memory = false;
  bool read_failed = false;
  char message[JMSG_LENGTH_MAX + 64] = "";
};

JpegState *state_of(j_common_ptr info) {
  return reinterpret_cast<JpegState *>(reinterpret_cast<char *>(info) - offsetof(JpegState, info));
}

void on_error_exit(j_common_ptr info) {
  JpegState *state = state_of(info);
  if (state->message[0] == '\0') {
    if (info->err->msg_code == JERR_OUT_OF_MEMORY) state->out_of_memory = true;
    info->err->format_message(info, state->message);
  }
  std::longjmp(state->jump, 1);
}

void on_message(j_common_ptr) {}

void init_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr info) {
  JpegState *state = state_of(reinterpret_cast<j_common_ptr>(info));
  gu::ByteSource &source = *state->source;
  const long got = state->read_failed ? 0 : source.read(state->buffer, INPUT_BYTES);
  if (got > 0) {
    state->input.next_input_byte = state->buffer;
    state->input.bytes_in_buffer = std::size_t(got);
    return TRUE;
  }
  if (got < 0 || source.stopped_at_limit()) {
    // Nothing more is read: a read error, or bytes past what the image can
    // take, end the decoding.
    if (got < 0)
      std::snprintf(state->message, sizeof state->message, "read error: %s", source.error());
    else
      std::snprintf(state->message, sizeof state->message,
                    "JPEG file longer than its image can take (more than %llu bytes)",
                    source.limit());
    std::longjmp(state->jump, 1);
  }
  // As libjpeg's own sources and SDL_image's: a file that ends early ends
  // with an end-of-image marker.
  state->input.next_input_byte = state->end_marker;
  state->input.bytes_in_buffer = 2;
  return TRUE;
}

void skip_input_data(j_decompress_ptr info, long count) {
  JpegState *state = state_of(reinterpret_cast<j_common_ptr>(info));
  if (count <= 0) return;
  while (count > long(state->input.bytes_in_buffer)) {
    count -= long(state->input.bytes_in_buffer);
    fill_input_buffer(info);
  }
  state->input.next_input_byte += count;
  state->input.bytes_in_buffer -= std::size_t(count);
}

void term_source(j_decompress_ptr) {}

// Reads the header and starts decompressing. 0, or 1 with the message set.
int begin_jpeg(JpegState *state) {
  if (setjmp(state->jump)) return 1;
  jpeg_decompress_struct &info = state->info;
  info.err = jpeg_std_error(&state->errors);
  state->errors.error_exit = on_error_exit;
  state->errors.output_message = on_message;
  jpeg_create_decompress(&info);
  state->created = true;
  state->input.init_source = init_source;
  state->input.fill_input_buffer = fill_input_buffer;
  state->input.skip_input_data = skip_input_data;
  state->input.resync_to_restart = jpeg_resync_to_restart;
  state->input.term_source = term_source;
  state->input.bytes_in_buffer = 0;
  state->input.next_input_byte = nullptr;
  info.src = &state->input;
  jpeg_read_header(&info, TRUE);
  info.out_color_space = info.num_components == 4 ? JCS_CMYK : JCS_EXT_RGBA;
  info.quantize_colors = FALSE;
  jpeg_calc_output_dimensions(&info);
  if (info.output_width == 0 || info.output_height == 0 ||
      !gu::picture_fits(gu::PictureBound::int_rows, info.output_width, info.output_height))
    ERREXIT(&info, JERR_EMPTY_IMAGE);
  jpeg_start_decompress(&info);
  return 0;
}

int read_scanlines(JpegState *state, JSAMPARRAY rows, JDIMENSION count, JDIMENSION *read) {
  if (setjmp(state->jump)) return 1;
  *read = jpeg_read_scanlines(&state->info, rows, count);
  return 0;
}

class JpegRows : public gu::ImageRows {
 public:
  ~JpegRows() override {
    if (state_ && state_->created) jpeg_destroy_decompress(&state_->info);
    delete state_;
  }

  bool open(gu::ByteSource &source, std::string &why) {
    state_ = new (std::nothrow) JpegState;
    if (!state_) {
      why = "out of memory";
      return false;
    }
    state_->source = &source;
    if (begin_jpeg(state_) != 0) {
      why = reason();
      return false;
    }
    width_ = int(state_->info.output_width);
    height_ = int(state_->info.output_height);
    cmyk_ = state_->info.out_color_space == JCS_CMYK;
    // The most the rest of the file can hold: every coefficient of every
    // block in its longest Huffman code and extra bits, stuffed, in each scan
    // a progressive file may spread it over.
    const unsigned long long blocks = (state_->info.image_width + 15ull) / 8 *
                                      ((state_->info.image_height + 15ull) / 8) *
                                      unsigned(state_->info.num_components);
    const unsigned long long scans = state_->info.progressive_mode ? 16 : 1;
    source.set_limit(source.position() + blocks * 64 * 8 * scans + (1ull << 20));
    return true;
  }

  bool read_rows(unsigned char *first, std::ptrdiff_t stride, int count,
                 std::string &why) override {
    JSAMPROW rows[STRIP_ROWS];
    while (count > 0) {
      const int strip = count < STRIP_ROWS ? count : STRIP_ROWS;
      for (int i = 0; i < strip; ++i) rows[i] = first + i * stride;
      JDIMENSION read = 0;
      if (read_scanlines(state_, rows, JDIMENSION(strip), &read) != 0) {
        why = reason();
        return false;
      }
      if (read == 0) {
        why = "JPEG: no more scanlines";
        return false;
      }
      if (cmyk_)
        for (JDIMENSION i = 0; i < read; ++i) gu::bgra_to_rgba(rows[i], rows[i], width_);
      first += std::ptrdiff_t(read) * stride;
      count -= int(read);
    }
    return true;
  }

 private:
  std::string reason() const {
    if (state_->out_of_memory) return "out of memory";
    if (std::strncmp(state_->message, "JPEG file", 9) == 0 ||
        std::strncmp(state_->message, "read", 4) == 0)
      return state_->message;
    return std::string("JPEG: ") + state_->message;
  }

  JpegState *state_ = nullptr;
  bool cmyk_ = false;
};

}  // namespace

namespace gu {

bool jpeg_signature(const unsigned char *head, std::size_t size, const char *) {
  return size >= 2 && head[0] == 0xFF && head[1] == 0xD8;
}

std::unique_ptr<ImageRows> jpeg_open(ByteSource &source, std::string &why) {
  return open_streamed<JpegRows>(source, why);
}

// Before its frame header a JPEG holds markers of up to 64 KiB each: the
// decoder allows 16 MiB of them, then bounds the rest by the frame's size.
unsigned long long jpeg_size_limit(const unsigned char *head, std::size_t size) {
  if (size < 3 || head[0] != 0xFF || head[1] != 0xD8) return 0;
  return 16ull << 20;
}

}  // namespace gu
