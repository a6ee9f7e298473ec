#!/usr/bin/env python3
"""Writes, from the layouts, the files of the formats that no packaged tool writes: PowerVR (PVRTC at 4 and 2 bits
per pixel, packed RGB 565) and Softimage PIC (mixed run-length).
- bench/samples/: tests/fixtures/images/picture.png (128 x 128) in each, for the image benchmark. The PVRTC blocks
  hold their pixels' mean as both colours: a blurred likeness whose decode costs what any other picture's does. At
  2 bpp the blocks take the four modulation modes in turn (direct; interpolated from all four neighbours, the
  horizontal or the vertical pair), so that the averaged pixels cost what they do in a real file.
- tests/fixtures/models/formats/: the flat-colour tiles of the texture formats' end-to-end test, 16 x 16.
Run from the project root; needs ImageMagick's convert."""
import os
import struct
import subprocess

FIXTURES = "tests/fixtures/images"
TILES = "tests/fixtures/models/formats"


def Pixels(png):
    """The picture's side and its pixels as RGB bytes."""
    side = int(subprocess.run(["identify", "-format", "%w", png], capture_output=True, check=True).stdout)
    rgb = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return side, rgb


def Version3(pixel_format, side, data):
    # Version, flags, pixel format, colour space, channel type, height, width, depth, surfaces, faces, mipmaps,
    # metadata size.
    return b"PVR\x03" + struct.pack("<IQ9I", 0, pixel_format, 0, 0, side, side, 1, 1, 1, 1, 0) + data


def Twiddled(x, y, columns, rows):
    """Morton order, y's bit below x's, as far as the shorter side goes; the longer side's bits above."""
    bits = (min(columns, rows) - 1).bit_length()
    index = ((x if columns > rows else y) >> bits) << 2 * bits
    for bit in range(bits):
        index |= ((y >> bit) & 1) << (2 * bit) | ((x >> bit) & 1) << (2 * bit + 1)
    return index


# 2 bpp modulation words and mode bits: direct; interpolated with the first code's lowest bit clear (all four
# neighbours), set with the centre code's (bit 20) clear (horizontal) or set (vertical).
MODES_2BPP = ((0x0F0F0F0F, 0), (0xE4E4E4E4, 1), (0xE4E4E4E5, 1), (0xE4F4E4E5, 1))


def Pvrtc(side, rgb, block_width, pixel_format):
    columns, rows = side // block_width, side // 4
    blocks = [b""] * (columns * rows)
    for by in range(rows):
        for bx in range(columns):
            mean = [0, 0, 0]
            for y in range(4):
                for x in range(block_width):
                    at = 3 * ((4 * by + y) * side + block_width * bx + x)
                    mean = [m + c for m, c in zip(mean, rgb[at:at + 3])]
            r, g, b = (m // (4 * block_width) >> 3 for m in mean)
            colour_b = 0x8000 | r << 10 | g << 5 | b
            colour_a = 0x8000 | r << 10 | g << 5 | (b >> 1) << 1
            modulation, mode = MODES_2BPP[(bx + by) % 4] if block_width == 8 else (0, 0)
            blocks[Twiddled(bx, by, columns, rows)] = struct.pack(
                "<II", modulation, colour_b << 16 | colour_a | mode)
    return Version3(pixel_format, side, b"".join(blocks))


def Rgb565(side, rgb):
    words = [(rgb[i] >> 3) << 11 | (rgb[i + 1] >> 2) << 5 | rgb[i + 2] >> 3 for i in range(0, len(rgb), 3)]
    channels = int.from_bytes(b"rgb\0", "little") | int.from_bytes(bytes([5, 6, 5, 0]), "little") << 32
    return Version3(channels, side, struct.pack("<%dH" % len(words), *words))


def MixedRuns(row):
    """A row of RGB pixels as mixed run-length packets: repeats of 2 to 128, literals of up to 128."""
    out, at, pixels = b"", 0, [row[i:i + 3] for i in range(0, len(row), 3)]
    while at < len(pixels):
        run = 1
        while at + run < len(pixels) and run < 128 and pixels[at + run] == pixels[at]:
            run += 1
        if run > 1:
            out += bytes([run + 127]) + pixels[at]
            at += run
            continue
        end = at + 1
        while end < len(pixels) and end - at < 128 and pixels[end] != pixels[end - 1]:
            end += 1
        out += bytes([end - at - 1]) + b"".join(pixels[at:end])
        at = end
    return out


def Pic(side, rgb):
    header = struct.pack(">If80s4sHHfHH", 0x5380F634, 3.71, b"", b"PICT", side, side, 1.0, 3, 0)
    rows = b"".join(MixedRuns(rgb[3 * side * y:3 * side * (y + 1)]) for y in range(side))
    return header + bytes((0, 8, 2, 0xE0)) + rows


def Write(path, data):
    with open(path, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    picture = Pixels(os.path.join(FIXTURES, "picture.png"))
    Write("bench/samples/picture-pvrtc4.pvr", Pvrtc(*picture, 4, 2))
    Write("bench/samples/picture-pvrtc2.pvr", Pvrtc(*picture, 8, 0))
    Write("bench/samples/picture-565.pvr", Rgb565(*picture))
    Write("bench/samples/picture.pic", Pic(*picture))
    Write(os.path.join(TILES, "tile-pvrtc4.pvr"), Pvrtc(*Pixels(os.path.join(TILES, "red.png")), 4, 2))
    Write(os.path.join(TILES, "tile.pic"), Pic(*Pixels(os.path.join(TILES, "yellow.png"))))
    Write(os.path.join(TILES, "tile-565.pvr"), Rgb565(*Pixels(os.path.join(TILES, "magenta.png"))))
