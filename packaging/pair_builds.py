#!/usr/bin/env python3
"""Pairs the two builds of the one desk package, before they are signed:
writes into each program's pairing section the pairing digest of the other,
so that each hands over only to the program packed with it
(handover/build_pairing.h, whose digest this computes the same way).

    pair_builds.py <the 32-bit dbupgrade.exe> <the 64-bit dbupgrade64.exe>
"""
import hashlib
import struct
import sys
from pathlib import Path

SECTION = b".dbpair"
SLOT = 32
MACHINES = {0x14C: 32, 0x8664: 64}


def layout(image):
    """The program's bitness, the spans that signing and pairing change (the
    checksum, the certificates' entry, the slot) and the end of the bytes the
    loader maps."""
    if image[:2] != b"MZ":
        raise ValueError("not a program")
    new_header = struct.unpack_from("<I", image, 0x3C)[0]
    if image[new_header:new_header + 4] != b"PE\0\0":
        raise ValueError("not a PE program")
    file_header = new_header + 4
    machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", image,
                                                                      file_header)
    if machine not in MACHINES:
        raise ValueError("a program for neither x86 nor x64")
    bits = MACHINES[machine]
    optional = file_header + 20
    certificates_entry = optional + (144 if bits == 64 else 128)
    end = struct.unpack_from("<I", image, optional + 60)[0]
    slot = None
    for i in range(sections):
        header = optional + optional_size + 40 * i
        name = image[header:header + 8].rstrip(b"\0")
        raw_size, raw_at = struct.unpack_from("<II", image, header + 16)
        if raw_size:
            end = max(end, raw_at + raw_size)
        if name == SECTION and raw_size >= SLOT:
            slot = raw_at
    if slot is None:
        raise ValueError("no pairing section")
    if end > len(image):
        raise ValueError("cut short")
    return bits, [(optional + 64, 4), (certificates_entry, 8), (slot, SLOT)], end


def pairing_digest(image):
    bits, spans, end = layout(image)
    zeroed = bytearray(image[:end])
    for at, size in spans:
        zeroed[at:at + size] = bytes(size)
    return bits, hashlib.sha256(zeroed).digest()


def main(program32, program64):
    images = {}
    for path in (program32, program64):
        image = bytearray(Path(path).read_bytes())
        try:
            bits, digest = pairing_digest(image)
        except (ValueError, struct.error) as error:
            raise SystemExit(f"pair_builds.py: {path}: {error}") from error
        images[bits] = (path, image, digest)
    if sorted(images) != [32, 64] or images[32][0] != program32:
        raise SystemExit("pair_builds.py: give the 32-bit program first, then the 64-bit one")
    for bits, other in ((32, 64), (64, 32)):
        path, image, _ = images[bits]
        slot = layout(image)[1][2][0]
        image[slot:slot + SLOT] = images[other][2]
        Path(path).write_bytes(image)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2])
