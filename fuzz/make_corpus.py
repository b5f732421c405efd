#!/usr/bin/env python3
"""Writes the committed seed corpus: valid BMPs of several widths, one file for each way a
BMP is refused, and position files of the shapes the reader must handle."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp(width, height, bits=24, signature=b"BM", info_size=40, offset=None, extra_info=b""):
    row = 3 * width
    row += (4 - row % 4) % 4
    pixels = bytes((x * 7 + 3) % 256 for x in range(max(row * height, 0)))
    if offset is None:
        offset = 14 + info_size
    file_header = signature + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, 0, 0, 2834, 2834, 0, 0)
    info += extra_info
    gap = b"\0" * (offset - 14 - len(info)) if offset > 14 + len(info) else b""
    return file_header + info + gap + pixels


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def main():
    for width in (1, 2, 3, 4, 5, 17):
        write("bmp", f"valid-{width}x3.bmp", bmp(width, 3))
    write("bmp", "valid-long-info-header.bmp", bmp(3, 2, info_size=124, extra_info=b"\0" * 84))
    write("bmp", "reject-not-bm.bmp", bmp(2, 2, signature=b"MB"))
    write("bmp", "reject-8-bits.bmp", bmp(2, 2, bits=8))
    write("bmp", "reject-32-bits.bmp", bmp(2, 2, bits=32))
    write("bmp", "reject-cut-file-header.bmp", bmp(2, 2)[:10])
    write("bmp", "reject-cut-info-header.bmp", bmp(2, 2)[:40])
    write("bmp", "reject-cut-pixels.bmp", bmp(2, 2)[:-1])
    write("bmp", "reject-zero-width.bmp", bmp(0, 2))
    write("bmp", "reject-negative-height.bmp", bmp(2, 2)[:22] + struct.pack("<i", -2) + bmp(2, 2)[26:])
    write("bmp", "reject-overflow.bmp", bmp(2, 2)[:18] + struct.pack("<ii", 0x40000000, 0x40000000) + bmp(2, 2)[26:])
    write("bmp", "reject-too-wide.bmp", bmp(2, 2)[:18] + struct.pack("<i", 65536) + bmp(2, 2)[22:])
    write("bmp", "reject-offset-past-end.bmp", bmp(2, 2)[:10] + struct.pack("<I", 0xFFFFFFF0) + bmp(2, 2)[14:])

    camera = "0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000\n"
    controls = "".join(f"{i} {i * 1.5 - 5:f}\n" for i in range(15))
    write("pose", "saved.pos", camera + controls)
    write("pose", "one-line.pos", (camera + controls).replace("\n", " "))
    write("pose", "stops-after-4.pos", camera + "".join(f"{i} {i:f}\n" for i in range(5)))
    write("pose", "index-15.pos", camera + "0 1.000000\n15 2.000000\n1 3.000000\n")
    write("pose", "index-minus-1.pos", camera + "0 1.000000\n-1 2.000000\n1 3.000000\n")
    write("pose", "negative-elevation.pos", "-0.500000 0 -20 0 1 2 3\n2 15.000000\n")
    write("pose", "short-camera.pos", "0.2 3.1 -20\n")
    write("pose", "text.pos", "elevation azimuth\n")
    write("pose", "empty.pos", "")


if __name__ == "__main__":
    main()
