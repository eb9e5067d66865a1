#!/usr/bin/env python3
# Writes the seeds of tga_decoder_fuzzer, pcx_decoder_fuzzer and
# pnm_decoder_fuzzer into tga/, pcx/ and pnm/ beside this file: one small
# file of each layout the decoders read, byte by byte (a few pixels, no two
# alike, so that a mutation shows in the texels).
# The files are committed: run this only to change them.
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    with open(os.path.join(here, folder, name), 'wb') as f:
        f.write(data)


# ---- TGA ---------------------------------------------------------------------
def tga(image_type, bits, descriptor, pixels, w=3, h=2, cmap=b'', cmap_bits=0, first=0,
        attribute=None):
    entries = len(cmap) // ((cmap_bits + 7) // 8) if cmap else 0
    data = struct.pack('<BBBHHBHHHHBB', 0, 1 if cmap else 0, image_type, first, entries,
                       cmap_bits, 0, 0, w, h, bits, descriptor) + cmap + pixels
    if attribute is not None:
        at = len(data)
        ext = bytearray(495)
        ext[0:2] = struct.pack('<H', 495)
        ext[494] = attribute
        data += bytes(ext) + struct.pack('<II', at, 0) + b'TRUEVISION-XFILE.\0'
    return data


def rle(pixels, size):
    # A run of the first pixel twice, then the rest raw, across the rows.
    first = pixels[:size]
    rest = pixels[2 * size:]
    return bytes([0x81]) + first + bytes([len(rest) // size - 1]) + rest


bgr24 = bytes([0, 0, 255, 0, 255, 0, 255, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90])
bgra32 = bytes([0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12])
rgb16 = struct.pack('<6H', 0x7C00, 0x83E0, 0x001F, 0xFFFF, 0x0421, 0x4210)
grey8 = bytes([0, 40, 80, 120, 200, 255])
grey_alpha = bytes([0, 255, 40, 0, 80, 128, 120, 1, 200, 2, 255, 3])
index8 = bytes([2, 3, 4, 5, 2, 3])
for origin, descriptor in (('bl', 0), ('tl', 0x20), ('br', 0x10), ('tr', 0x30)):
    write('tga', 'rgb24-%s.tga' % origin, tga(2, 24, descriptor, bgr24))
write('tga', 'rgb24-rle.tga', tga(10, 24, 0x20, rle(bgr24, 3)))
write('tga', 'rgba32.tga', tga(2, 32, 0x28, bgra32))
write('tga', 'rgba32-rle-tr.tga', tga(10, 32, 0x38, rle(bgra32, 4)))
write('tga', 'rgb15.tga', tga(2, 15, 0, rgb16))
write('tga', 'rgb16.tga', tga(2, 16, 1, rgb16))
write('tga', 'rgb16-alpha-ext.tga', tga(2, 16, 1, rgb16, attribute=3))
write('tga', 'grey8.tga', tga(3, 8, 0, grey8))
write('tga', 'grey8-rle.tga', tga(11, 8, 0, rle(grey8, 1)))
write('tga', 'grey-alpha16-rle.tga', tga(11, 16, 0x28, rle(grey_alpha, 2)))
write('tga', 'truecolour8.tga', tga(2, 8, 0, grey8))
cmap24 = bytes([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12])
cmap32 = bytes([1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 128, 10, 11, 12, 64])
cmap16 = struct.pack('<4H', 0x7C00, 0x03E0, 0x801F, 0x7FFF)
write('tga', 'map24-first2.tga', tga(1, 8, 0, index8, cmap=cmap24, cmap_bits=24, first=2))
write('tga', 'map32-rle.tga', tga(9, 8, 0x28, rle(index8, 1), cmap=cmap32, cmap_bits=32, first=2))
write('tga', 'map16.tga', tga(1, 8, 0, index8, cmap=cmap16, cmap_bits=16, first=2))
write('tga', 'map15.tga', tga(1, 8, 0, index8, cmap=cmap16, cmap_bits=15, first=2))

# ---- PCX ---------------------------------------------------------------------
HEADER_PALETTE = bytes(range(10, 58))


def pcx(version, bits, planes, w, h, bytes_per_line, rows, run_length=True,
        palette=HEADER_PALETTE, tail=b''):
    header = struct.pack('<BBBBHHHHHH', 10, version, 1 if run_length else 0, bits, 0, 0, w - 1,
                         h - 1, 72, 72) + palette + b'\0' + \
        struct.pack('<BHHHH', planes, bytes_per_line, 1, 0, 0) + b'\0' * 54
    return header + (encode_pcx(rows) if run_length else rows) + tail


def encode_pcx(data):
    out = bytearray()
    i = 0
    while i < len(data):
        n = 1
        while i + n < len(data) and data[i + n] == data[i] and n < 63:
            n += 1
        if n > 1 or data[i] >= 0xC0:
            out += bytes([0xC0 | n, data[i]])
        else:
            out.append(data[i])
        i += n
    return bytes(out)


vga = b'\x0c' + bytes((i * 7 + k * 50) % 256 for i in range(256) for k in range(3))
# 10 x 2: the last byte of each row holds two pixels and six spare bits.
write('pcx', 'mono-10x2.pcx', pcx(5, 1, 1, 10, 2, 2, bytes([0xB3, 0x7F, 0x40, 0xC0])))
write('pcx', 'planes2-v2.pcx', pcx(2, 1, 2, 3, 2, 2, bytes([0xA0, 0xFF, 0x60, 0xFF] * 2)))
write('pcx', 'planes3-v3.pcx', pcx(3, 1, 3, 3, 2, 2, bytes([0xA0, 0, 0x60, 0, 0x20, 0] * 2)))
write('pcx', 'planes4-default-palette.pcx',
      pcx(3, 1, 4, 3, 2, 2, bytes([0xA0, 0, 0x60, 0, 0x20, 0, 0xE0, 0] * 2), palette=bytes(48)))
write('pcx', 'packed2.pcx', pcx(5, 2, 1, 5, 2, 2, bytes([0x1B, 0xBF, 0xE4, 0x40])))
write('pcx', 'packed4-v0.pcx', pcx(0, 4, 1, 3, 2, 2, bytes([0x1F, 0x5F, 0xA3, 0x00]),
                                   run_length=False))
write('pcx', 'pal8.pcx', pcx(5, 8, 1, 3, 2, 4, bytes([1, 2, 3, 0, 200, 200, 201, 0]), tail=vga))
write('pcx', 'grey8-no-palette.pcx', pcx(5, 8, 1, 3, 2, 4, bytes([1, 2, 3, 0, 4, 5, 6, 0])))
write('pcx', 'rgb24-padded.pcx',
      pcx(5, 8, 3, 3, 2, 4, bytes([1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0,
                                   9, 9, 9, 0, 8, 8, 8, 0, 200, 201, 202, 0])))

# ---- PNM ---------------------------------------------------------------------
write('pnm', 'p1-comments.pbm', b'P1\n# a comment\n5 2\n0 1 1 0 1\n10010\n')
write('pnm', 'p2-max15.pgm', b'P2 3 2 15\n0 7 15\n# between\n1 2 3\n')
write('pnm', 'p3-max1000.ppm', b'P3\n2 2\n1000\n0 500 1000 999 1 2\n3 4 5 6 7 8\n')
write('pnm', 'p4-10x2.pbm', b'P4\n10 2\n' + bytes([0xB3, 0x7F, 0x40, 0xC0]))
write('pnm', 'p5-max200.pgm', b'P5 3 2 200\n' + bytes([0, 100, 200, 1, 2, 3]))
write('pnm', 'p5-16bit.pgm', b'P5 3 1 65535\n' + struct.pack('>3H', 0, 32896, 65535))
write('pnm', 'p6.ppm', b'P6 2 2 255\n' + bytes(range(1, 13)))
write('pnm', 'p6-16bit.ppm', b'P6 2 1 4095\n' + struct.pack('>6H', 0, 1, 2, 4095, 2048, 100))
pam = 'P7\nWIDTH %d\nHEIGHT 1\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n'
write('pnm', 'pam-rgba.pam', (pam % (2, 4, 255, 'RGB_ALPHA')).encode() + bytes([1, 2, 3, 4, 5, 6, 7, 0]))
write('pnm', 'pam-grey-alpha-16.pam', (pam % (2, 2, 65535, 'GRAYSCALE_ALPHA')).encode() +
      struct.pack('>4H', 2570, 65535, 51400, 0))
write('pnm', 'pam-blackandwhite.pam', (pam % (3, 1, 1, 'BLACKANDWHITE')).encode() + bytes([0, 1, 0]))
write('pnm', 'pam-rgb.pam', (pam % (2, 3, 255, 'RGB')).encode() + bytes([9, 8, 7, 6, 5, 4]))
