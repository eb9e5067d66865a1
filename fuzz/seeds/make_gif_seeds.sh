#!/usr/bin/env bash
# Writes the GIF seeds of gif_decoder_fuzzer into this folder with
# ImageMagick: small files of each kind the decoder reads (global and local
# colour maps, 1 to 8 bits, a transparent index, interlaced, two frames, a
# frame smaller than its screen).
set -euo pipefail
cd "$(dirname "$0")/gif"
convert -size 3x2 xc:red -fill blue -draw 'point 2,1' -depth 8 plain-3x2.gif
convert -size 8x8 pattern:checkerboard -colors 2 one-bit-8x8.gif
convert -size 64x4 gradient:red-blue +dither -colors 200 colours-64x4.gif
convert -size 16x16 gradient:white-green -colors 16 -interlace GIF interlaced-16x16.gif
convert -size 6x4 xc:none -fill yellow -draw 'rectangle 1,1 3,2' transparent-6x4.gif
convert -size 5x5 xc:blue \( -size 2x3 xc:orange -repage 5x5+2+1 \) -set dispose none \
  two-frames-5x5.gif
convert -size 4x4 xc:green -repage 9x7+3+2 smaller-frame-4x4-on-9x7.gif
