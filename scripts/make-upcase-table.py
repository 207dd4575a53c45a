#!/usr/bin/env python3
"""Prints the upper-case table of src/platform/vocabulary/name_order.cpp:
every UTF-16 code unit whose upper case is one other code unit (Unicode's
simple upper-case mapping, as the table NTFS keeps for its folders), as
runs of (first, count, delta, stride). Made with the Unicode version of the
Python that runs it, which the output names."""
import unicodedata

mapping = {}
for unit in range(0x10000):
    if 0xD800 <= unit <= 0xDFFF:
        continue
    upper = chr(unit).upper()
    if len(upper) == 1 and ord(upper) < 0x10000 and ord(upper) != unit:
        mapping[unit] = ord(upper)

runs = []
units = sorted(mapping)
taken = set()
for first in units:
    if first in taken:
        continue
    delta = mapping[first] - first
    best = (1, 1)
    for stride in (1, 2):
        count = 1
        while True:
            unit = first + count * stride
            if mapping.get(unit, None) is None or mapping[unit] - unit != delta:
                break
            if stride == 2 and (unit - 1) in mapping:
                break
            count += 1
        if count > best[0]:
            best = (count, stride)
    count, stride = best
    runs.append((first, count, delta, stride))
    taken.update(first + k * stride for k in range(count))

print(f"// Unicode {unicodedata.unidata_version}: {len(mapping)} code units in {len(runs)} runs.")
for first, count, delta, stride in runs:
    print(f"    {{0x{first:04X}, {count}, {delta}, {stride}}},")
