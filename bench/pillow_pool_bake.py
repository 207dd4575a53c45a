#!/usr/bin/python3
"""The Pillow script of pillow_bake.py with its images baked over a process
pool, one worker per core: what a Python user in a hurry writes. The desks
are averaged first, as there; every ui/raw/*.png is then re-coloured and
saved by the pool. Run it in a game folder. One worker per core it may run
on (its affinity, as taskset or a container sets it), as the tool takes.
"""
import concurrent.futures
import glob
import os

import pillow_bake


def main():
    desk, table = pillow_bake.desk_and_table()
    sources = sorted(glob.glob("ui/raw/*.png"))
    destinations = [os.path.join("ui", os.path.basename(source)) for source in sources]
    with concurrent.futures.ProcessPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        list(pool.map(pillow_bake.bake, sources, destinations, [table] * len(sources)))
    pillow_bake.write_config(desk, table)


if __name__ == "__main__":
    main()
