#!/usr/bin/env python3
"""Writes the hand-made seed files of the two fuzz corpora: small valid files of the shapes the
loaders meet, and the edge cases that sit next to them (short reads, odd chunks, wrong kinds).
The generated game assets are added as seeds at fuzz time."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp(width, height, bits=24, compression=0, offset=None, size_image=0, clr_used=0,
        pixels=None, extra=b"", truncate=None):
    row = ((abs(width) * bits + 31) // 32) * 4
    if pixels is None:
        pixels = bytes((i * 37) & 0xFF for i in range(row * abs(height)))
    palette = b""
    if bits <= 8:
        count = clr_used or (1 << bits)
        palette = b"".join(struct.pack("<BBBB", i, 255 - i, i // 2, 0) for i in range(count))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, size_image,
                       2835, 2835, clr_used, 0) + extra + palette
    off = 14 + len(info) if offset is None else offset
    data = struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off) + info + pixels
    return data if truncate is None else data[:truncate]


def chunk(cid, payload, size=None):
    body = struct.pack("<4sI", cid, len(payload) if size is None else size) + payload
    return body + (b"\0" if len(payload) % 2 else b"")


def fmt(tag=1, channels=1, rate=11025, bits=8, extra=b""):
    align = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
                 + extra)


def wav(*chunks, riff_size=None, form=b"WAVE"):
    body = form + b"".join(chunks)
    return struct.pack("<4sI", b"RIFF", len(body) if riff_size is None else riff_size) + body


SAMPLES = bytes(128 + int(100 * ((i % 16) - 8) / 8) for i in range(64))

BMP_SEEDS = {
    "rgb_4x4.bmp": bmp(4, 4),
    "rgb_2x2_padded_rows.bmp": bmp(2, 2),
    "rgb_8x1_one_row.bmp": bmp(8, 1),
    "rgb_4x2_top_down.bmp": bmp(4, -2),
    "palette_8bit_2x2.bmp": bmp(2, 2, bits=8, clr_used=2),
    "bitfields_32bit_2x2.bmp": bmp(2, 2, bits=32, compression=3,
                                   extra=struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)),
    "palette_gap.bmp": bmp(4, 4, offset=54 + 16, extra=b"\0" * 16),
    "size_image_too_big.bmp": bmp(4, 4, size_image=4096),
    "offset_inside_header.bmp": bmp(4, 4, offset=20),
    "truncated_pixels.bmp": bmp(4, 4, truncate=60),
    "header_only.bmp": bmp(4, 4, truncate=14),
}

WAV_SEEDS = {
    "pcm8_mono.wav": wav(fmt(), chunk(b"data", SAMPLES)),
    "list_before_fmt.wav": wav(chunk(b"LIST", b"INFOISFT\x05\0\0\0ours\0"), fmt(),
                               chunk(b"data", SAMPLES)),
    "odd_chunk_padded.wav": wav(fmt(), chunk(b"junk", b"abc"), chunk(b"data", SAMPLES[:33])),
    "fmt_with_cbsize.wav": wav(fmt(extra=b"\0\0"), chunk(b"data", SAMPLES)),
    "pcm16_stereo.wav": wav(fmt(channels=2, bits=16), chunk(b"data", SAMPLES)),
    "not_pcm.wav": wav(fmt(tag=3, bits=32), chunk(b"data", SAMPLES)),
    "tiny_data.wav": wav(fmt(), chunk(b"data", b"\x80\x80")),
    "data_longer_than_file.wav": wav(fmt(), chunk(b"data", SAMPLES, size=100000)),
    "no_data.wav": wav(fmt()),
    "riff_size_short.wav": wav(fmt(), chunk(b"data", SAMPLES), riff_size=20),
    "data_before_fmt.wav": wav(chunk(b"data", SAMPLES), fmt()),
    "not_wave.wav": wav(fmt(), chunk(b"data", SAMPLES), form=b"AVI "),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")
    for kind, seeds in (("bmp", BMP_SEEDS), ("wav", WAV_SEEDS)):
        folder = os.path.join(out, kind)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
