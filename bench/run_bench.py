#!/usr/bin/python3
"""The whole-run benchmark: deskbake against its peers (a plain Pillow
script, and the same script over a process pool of one worker per core) on
generated game folders, one per class of art (the two workloads, many small
flat-art images and a few large textured panels, and the corpus classes of
make_workload.py), at 1, 2 and all threads; each class's files, pixels and
bytes by size band; the cost per file on the classes of thousands of files
(tiny images, and a folder shaped as a released game's); phase times on the two workloads, the
per-pixel kernels, file sizes and peak memory, checked against the tool's
speed goals; and on the flat and icons classes, the tool on a slow disk
(every device flush made longer by a preloaded stand-in, slow_flush.c)
beside the same runs on the quick one.

Usage: run_bench.py BUILD_DIR [RUNS]   (bench/run.sh builds and calls it)
"""
import glob
import hashlib
import json
import os
import platform
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

import pillow_bake

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1024 * 1024
KINDS = ["flat", "textured", "icons", "glows", "grain", "photo", "pixelart", "sparse", "tiny", "game"]
PEERS = [("Pillow script", "pillow_bake.py"), ("Pillow script, process pool", "pillow_pool_bake.py")]
SLOW_FLUSH_KINDS = ["flat", "icons", "tiny"]
SLOW_FLUSH_MS = 10
# Classes of many small files, where the cost of a file outweighs its pixels:
# the cost per file is reported, and the run at 1 worker is held against the
# plain Pillow script.
PER_FILE_KINDS = ["tiny", "game"]
# Size bands by pixels (the larger side of each band's bound): where a
# class's pixels and bytes sit, printed beside its results.
SIZE_BANDS = [(64 * 64, "up to 64 x 64"), (128 * 128, "up to 128 x 128"), (256 * 256, "up to 256 x 256"),
              (1024 * 1024, "up to 1024 x 1024"), (None, "larger")]
# The share of the pixels held by this many of the largest files.
LARGEST_FILES = 200


def make_workload(build, kind):
    """Generates a game folder once per version of the generator."""
    generator = os.path.join(HERE, "make_workload.py")
    with open(generator, "rb") as source:
        stamp = hashlib.sha256(source.read()).hexdigest()
    name = "workload" if kind == "flat" else "workload-" + kind
    folder = os.path.join(build, name)
    stamp_path = os.path.join(build, name + ".stamp")
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([sys.executable, generator, folder, kind], check=True)
    with open(stamp_path, "w") as out:
        out.write(stamp)
    return folder


def timed_run(build, command, cwd, env=None):
    """Wall seconds, CPU seconds and peak resident KiB of one process, taken
    by a small C++ starter (a child of this interpreter would inherit its
    peak memory)."""
    measure = os.path.join(build, "bench", "deskbake_measure_run")
    done = subprocess.run([measure] + command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, env=env)
    if done.returncode != 0:
        sys.exit("%s failed with status %d: %s" % (command[0], done.returncode, done.stderr.strip()))
    wall, cpu, peak = done.stderr.strip().splitlines()[-1].split()
    return float(wall), float(cpu), int(peak)


def fresh_copy(workload, scratch, name, cached=True):
    """A fresh copy of the game folder, on the disk before the run starts
    (as a player's folder is): left in flight, its pages would be written
    out by the tool's first device flush, a cost of the copy and not of the
    run, which the peers, who flush nothing, never meet. Then, unless the
    caller drops the cache next (`cached` false: cold_runs), every file is
    read once, so that the folder is in the system's cache as on a run just
    after another: some virtual machines (this one) hand the cache of files
    not read for a few seconds back to the host, which would leave a run
    partly in the cache and partly not."""
    folder = os.path.join(scratch, name)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(workload, folder)
    os.sync()
    if cached:
        for path in glob.glob(os.path.join(folder, "**", "*"), recursive=True):
            if os.path.isfile(path):
                with open(path, "rb") as file:
                    file.read()
    return folder


def drop_cache():
    """Writes everything out and drops the system's cache of files, as after
    a restart; False where this process may not (it takes root)."""
    os.sync()
    try:
        with open("/proc/sys/vm/drop_caches", "w") as control:
            control.write("3\n")
    except OSError:
        return False
    return True


def repeat(build, command, workload, scratch, name, runs, env=None):
    results = []
    for _ in range(runs):
        folder = fresh_copy(workload, scratch, name)
        results.append(timed_run(build, command, folder, env))
    return folder, results


def cores():
    """The cores this benchmark may run on (its affinity: `taskset -c 0,1
    bash bench/run.sh` measures a machine of two cores), as the tool and the
    pool count them."""
    return len(os.sched_getaffinity(0))


def thread_counts():
    """1, 2 and every core, each once."""
    return sorted({1, 2, cores()})


def outputs_digest(folder):
    """One hash over every file the run wrote into ui/, name and bytes."""
    digest = hashlib.sha256()
    for path in sorted(glob.glob(os.path.join(folder, "ui", "*"))):
        if os.path.isfile(path):
            digest.update(os.path.basename(path).encode() + b"\0")
            with open(path, "rb") as file:
                digest.update(file.read())
    return digest.hexdigest()


def png_header(path):
    with open(path, "rb") as file:
        head = file.read(33)
    return head[24], head[25]  # bit depth, colour type


def samples_of_16_bits(path):
    """The samples of a 16-bit RGB or RGBA PNG at full depth. Pillow keeps
    only the high byte of each; read once more with the decoder told the
    samples are little-endian, it keeps the low one."""
    with Image.open(path) as image:
        high = np.asarray(image).astype(np.uint16)
    with Image.open(path) as image:
        if image.mode not in ("RGB", "RGBA") or len(image.tile) != 1:
            sys.exit("%s: a 16-bit PNG that is not RGB or RGBA" % path)
        image.tile = [tile[:3] + (image.mode + ";16L",) for tile in image.tile]
        low = np.asarray(image).astype(np.uint16)
    return high * 256 + low


def baked_pixels(pixels, table):
    """The colour rule on 8-bit RGB or RGBA pixels, as the Pillow script
    applies it."""
    pixels = pixels.copy()
    if table is not None:
        pixels[..., :3] = table[2 * pixels[..., 0].astype(np.uint16) + pixels[..., 1]]
    return pixels


def compare_outputs(tool_folder, peer_folder):
    """The tool's files against the peer's: same pixels, same settings file.
    From a 16-bit source the tool rounds each sample to 8 bits
    (round(v / 257)) where Pillow keeps the high byte: there, both are held
    against the colour rule on the source's own samples, the tool's file
    rounded and the peer's truncated."""
    names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(peer_folder, "ui", "*.png")))
    tool_bytes = peer_bytes = 0
    apart = []
    per_file = []  # (pixels, tool bytes, peer bytes)
    sources = {name: os.path.join(tool_folder, "ui", "raw", name) for name in names}
    sixteen = {name for name, path in sources.items() if png_header(path)[0] == 16}
    table = tint_table_of(tool_folder) if sixteen else None
    for name in names:
        tool_path = os.path.join(tool_folder, "ui", name)
        peer_path = os.path.join(peer_folder, "ui", name)
        depth, colour_type = png_header(tool_path)
        if depth != 8 or colour_type not in (2, 3, 6):
            sys.exit("%s: not an 8-bit RGB, palette or RGBA PNG" % name)
        with Image.open(tool_path) as tool, Image.open(peer_path) as peer:
            # A palette image has alpha exactly when it has a tRNS chunk.
            mode = tool.mode if colour_type != 3 else "RGBA" if "transparency" in tool.info else "RGB"
            if mode != peer.mode:
                sys.exit("%s: %s where the Pillow script wrote %s" % (name, mode, peer.mode))
            tool_pixels, peer_pixels = np.asarray(tool.convert(mode)), np.asarray(peer)
        if name in sixteen:
            samples = samples_of_16_bits(sources[name])
            truncated = (samples >> 8).astype(np.uint8)
            rounded = ((samples.astype(np.uint32) * 255 + 32895) >> 16).astype(np.uint8)  # round(v / 257)
            if not np.array_equal(peer_pixels, baked_pixels(truncated, table)):
                sys.exit("%s: the Pillow script's pixels differ from the colour rule on the truncated samples" % name)
            if not np.array_equal(tool_pixels, baked_pixels(rounded, table)):
                sys.exit("%s: pixels differ from the colour rule on the rounded 16-bit samples" % name)
            apart.append(not np.array_equal(tool_pixels, peer_pixels))
        elif not np.array_equal(tool_pixels, peer_pixels):
            sys.exit("%s: pixels differ from the Pillow script's" % name)
        tool_bytes += os.path.getsize(tool_path)
        peer_bytes += os.path.getsize(peer_path)
        per_file.append((tool_pixels.shape[0] * tool_pixels.shape[1], os.path.getsize(tool_path),
                         os.path.getsize(peer_path)))
    with open(os.path.join(tool_folder, "ui", "config.txt"), "rb") as a, \
            open(os.path.join(peer_folder, "ui", "config.txt"), "rb") as b:
        if a.read() != b.read():
            sys.exit("ui/config.txt differs from the Pillow script's")
    return len(names), tool_bytes, peer_bytes, len(apart), sum(apart), per_file


def tint_table_of(folder):
    """The Pillow script's re-colouring table for a game folder's desks (None
    for the stock desk)."""
    raw_desk = pillow_bake.average(os.path.join(folder, "common", "raw", "desk.jpg"))
    desk = pillow_bake.average(os.path.join(folder, "common", "desk.jpg"))
    return None if raw_desk == desk else pillow_bake.tint_table(desk)


def summary(results):
    return (statistics.median(r[0] for r in results), statistics.median(r[1] for r in results),
            max(r[2] for r in results) * 1024)


def whole_runs(build, workload, scratch, runs):
    """The tool at each thread count and each peer on one workload; the
    bytes are judged against the plain Pillow script's files (the pool writes
    the same)."""
    tool = {}
    digests = {}
    folders = {}
    for count in thread_counts():
        env = dict(os.environ, DESKBAKE_THREADS=str(count))
        folders[count], tool[count] = repeat(build, [os.path.join(build, "deskbake")], workload, scratch,
                                             "tool-%d" % count, runs, env)
        digests[count] = outputs_digest(folders[count])
    peers = {}
    peer_folder = None
    for name, script in PEERS:
        folder, peers[name] = repeat(build, [sys.executable, os.path.join(HERE, script)], workload, scratch,
                                     script, runs)
        peer_folder = peer_folder or folder
        compare_outputs(folders[max(folders)], folder)
    count, tool_bytes, peer_bytes, sixteen_bit, rounded_apart, per_file = compare_outputs(folders[max(folders)],
                                                                                           peer_folder)
    return {
        "tool": {n: summary(r) for n, r in tool.items()},
        "peers": {name: summary(r) for name, r in peers.items()},
        "identical": len(set(digests.values())) == 1,
        "count": count,
        "tool_bytes": tool_bytes,
        "peer_bytes": peer_bytes,
        "from_16_bits": sixteen_bit,
        "rounded_apart": rounded_apart,
        "per_file": per_file,
        "largest": largest_decoded_bytes(workload),
    }


def fastest_peer(result):
    return min(result["peers"].items(), key=lambda item: item[1][0])


def print_whole_runs(kind, result):
    fastest, (peer_wall, _, _) = fastest_peer(result)
    single_wall = result["tool"][1][0]
    print("\n%s workload, %d materials:\n" % (kind.capitalize(), result["count"]))
    print("| Whole run | Wall s | CPU s | Peak memory | Speed-up over 1 thread | vs fastest peer (wall) |")
    print("|---|---:|---:|---:|---:|---:|")
    for count, (wall, cpu, peak) in sorted(result["tool"].items()):
        print("| deskbake, %d thread%s | %.3f | %.3f | %.1f MiB | %.2fx | %.2fx |" % (
            count, "" if count == 1 else "s", wall, cpu, peak / MIB, single_wall / wall, peer_wall / wall))
    for name, (wall, cpu, peak) in result["peers"].items():
        print("| %s%s | %.3f | %.3f | %.1f MiB | | |" % (
            name, " (fastest peer)" if name == fastest else "", wall, cpu, peak / MIB))
    print("\nOutput bytes: deskbake %d, Pillow script %d (%.3fx); identical at every thread count: %s" % (
        result["tool_bytes"], result["peer_bytes"], result["tool_bytes"] / result["peer_bytes"],
        "yes" if result["identical"] else "NO"))
    if result["from_16_bits"]:
        print("From 16-bit sources: %d files, each sample rounded to 8 bits (Pillow truncates): %d of them hold "
              "other pixels than the Pillow script's, each checked against the colour rule on the rounded samples."
              % (result["from_16_bits"], result["rounded_apart"]))


def print_size_bands(kind, result):
    """Files, pixels and bytes by size band, and the share of the pixels
    the largest files hold."""
    per_file = sorted(result["per_file"], reverse=True)
    pixels = sum(f[0] for f in per_file) or 1
    print("\n| Size band, %s | Files | Megapixels | Share of pixels | deskbake bytes | vs Pillow script |" % kind)
    print("|---|---:|---:|---:|---:|---:|")
    low = 0
    for bound, label in SIZE_BANDS:
        band = [f for f in per_file if f[0] > low and (bound is None or f[0] <= bound)]
        low = bound
        if not band:
            continue
        band_pixels = sum(f[0] for f in band)
        tool, peer = sum(f[1] for f in band), sum(f[2] for f in band)
        print("| %s | %d | %.2f | %.1f%% | %d | %.3fx |" % (label, len(band), band_pixels / 1e6,
                                                          100.0 * band_pixels / pixels, tool, tool / peer))
    print("\nThe largest %d of %d files hold %.1f%% of the pixels; the median file has %d pixels." % (
        min(LARGEST_FILES, len(per_file)), len(per_file),
        100.0 * sum(f[0] for f in per_file[:LARGEST_FILES]) / pixels, statistics.median(f[0] for f in per_file)))


def cold_runs(build, workload, scratch, runs):
    """On a folder out of the system's cache, as on a player's first run
    after a change of desk (nothing of ui/raw read since the machine
    started): the tool at its default and at 1 worker and both peers, each
    in a fresh copy with the cache dropped just before, in turn round by
    round so that the machine's load falls on all alike. None where the
    cache cannot be dropped."""
    tool = [os.path.join(build, "deskbake")]
    base_env = {name: value for name, value in os.environ.items() if name != "DESKBAKE_THREADS"}
    commands = [("deskbake, default (%d workers)" % cores(), tool, base_env),
                ("deskbake, 1 worker", tool, dict(base_env, DESKBAKE_THREADS="1"))]
    commands += [(name, [sys.executable, os.path.join(HERE, script)], base_env) for name, script in PEERS]
    results = {label: [] for label, _, _ in commands}
    for _ in range(runs):
        for label, command, env in commands:
            folder = fresh_copy(workload, scratch, "cold", cached=False)
            if not drop_cache():
                return None
            results[label].append(timed_run(build, command, folder, env))
    return {label: summary(values) for label, values in results.items()}


def print_cold_runs(kind, result):
    print("\n%s class, the folder out of the system's cache (dropped before each run, as on a first run):\n"
          % kind.capitalize())
    print("| Whole run, cache dropped | Wall s | CPU s |")
    print("|---|---:|---:|")
    for label, (wall, cpu, _) in result.items():
        print("| %s | %.3f | %.3f |" % (label, wall, cpu))


def cold_goals(kind, result):
    default_label, single_label = list(result)[:2]
    wall = result[default_label][0]
    fastest = min(result[name][0] for name, _ in PEERS)
    plain = result[PEERS[0][0]][0]
    single = result[single_label][0]
    return [("whole run vs fastest peer, %s, folder out of the cache, default (wall)" % kind,
             "%.2fx (%.3f vs %.3f s)" % (fastest / wall, wall, fastest), ">= 8x", fastest / wall >= 8),
            ("whole run at 1 worker vs the %s, %s, folder out of the cache (wall)" % (PEERS[0][0], kind),
             "%.2fx (%.3f vs %.3f s)" % (plain / single, single, plain), ">= 4x", plain / single >= 4)]


def print_cost_per_file(kind, result):
    """Whole run / number of images, at 1 worker and at the default."""
    count = result["count"]
    default = cores()
    print("\n| Cost per file, %s (%d images; whole run / images) | Wall ms per image | CPU ms per image |" % (
        kind, count))
    print("|---|---:|---:|")
    rows = [("deskbake, 1 worker", result["tool"][1])]
    if default != 1:
        rows.append(("deskbake, default (%d workers)" % default, result["tool"][default]))
    rows += list(result["peers"].items())
    for label, (wall, cpu, _) in rows:
        print("| %s | %.3f | %.3f |" % (label, 1000 * wall / count, 1000 * cpu / count))


def slow_flush_runs(build, workload, scratch, runs):
    """The tool at 1 worker and at its default, each on the quick disk and
    with every device flush SLOW_FLUSH_MS longer (the preloaded stand-in), the
    two in turn so that the machine's load falls on both alike; and the
    flushes of a slow run as the stand-in counts them (every process it is
    preloaded into, the starter too, appends its count: their sum)."""
    library = os.path.join(build, "bench", "deskbake_slow_flush.so")
    tool = [os.path.join(build, "deskbake")]
    counts_path = os.path.join(scratch, "flushes")
    rows = {}
    for threads in [1, None]:
        quick_env = {name: value for name, value in os.environ.items()
                     if name not in ("DESKBAKE_THREADS", "LD_PRELOAD")}
        if threads is not None:
            quick_env["DESKBAKE_THREADS"] = str(threads)
        slow_env = dict(quick_env, LD_PRELOAD=library, DESKBAKE_BENCH_FLUSH_MS=str(SLOW_FLUSH_MS),
                        DESKBAKE_BENCH_FLUSH_COUNT=counts_path)
        quick, slow, flushes = [], [], []
        for _ in range(runs):
            quick_folder = fresh_copy(workload, scratch, "quick-disk")
            quick.append(timed_run(build, tool, quick_folder, quick_env))
            if os.path.exists(counts_path):
                os.remove(counts_path)
            slow_folder = fresh_copy(workload, scratch, "slow-disk")
            slow.append(timed_run(build, tool, slow_folder, slow_env))
            with open(counts_path) as counts:
                flushes.append(sum(int(line) for line in counts))
            if outputs_digest(slow_folder) != outputs_digest(quick_folder):
                sys.exit("the files written with the slow-flush stand-in differ from those without")
        rows[threads] = {"quick": summary(quick), "slow": summary(slow), "flushes": max(flushes)}
    count = len(glob.glob(os.path.join(workload, "ui", "raw", "*.png")))
    return {"rows": rows, "count": count}


def slow_flush_label(threads):
    if threads is not None:
        return "%d worker%s" % (threads, "" if threads == 1 else "s")
    default = cores()  # one worker per core unless DESKBAKE_THREADS says otherwise
    return "default (%d worker%s)" % (default, "" if default == 1 else "s")


def print_slow_flush_runs(kind, result):
    print("\n%s workload, %d materials, every device flush %d ms longer (slow-flush stand-in):\n" % (
        kind.capitalize(), result["count"], SLOW_FLUSH_MS))
    print("| Whole run | Quick disk, wall s | %d ms flushes, wall s | Slow / quick | Device flushes per run |"
          % SLOW_FLUSH_MS)
    print("|---|---:|---:|---:|---:|")
    for threads, row in result["rows"].items():
        quick, slow = row["quick"][0], row["slow"][0]
        print("| deskbake, %s | %.3f | %.3f | %.2fx | %d |" % (
            slow_flush_label(threads), quick, slow, slow / quick, row["flushes"]))


def slow_flush_goals(kind, result):
    """A slow disk costs little, and a run makes few device flushes: at most
    10 for about 100 images (10 per 100, never fewer than 10)."""
    goals = []
    bound = max(10, result["count"] // 10)
    for threads, row in result["rows"].items():
        label = slow_flush_label(threads)
        quick, slow = row["quick"][0], row["slow"][0]
        goals.append(("%d ms flushes vs quick disk, %s, %s (wall)" % (SLOW_FLUSH_MS, kind, label),
                      "%.2fx (%.3f vs %.3f s)" % (slow / quick, slow, quick), "<= 1.25x", slow <= 1.25 * quick))
        goals.append(("device flushes per run, %s, %s" % (kind, label),
                      "%d for %d materials" % (row["flushes"], result["count"]),
                      "<= %d" % bound, row["flushes"] <= bound))
    return goals


def memory_budget():
    """The tool's MemoryBudget: a quarter of the address space the process
    may use, at most a quarter of physical memory, at most 2 GiB."""
    limit = resource.getrlimit(resource.RLIMIT_AS)[0]
    space = limit if limit != resource.RLIM_INFINITY else 1 << 47
    physical = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    return min(space // 4, physical // 4, 2 << 30)


def largest_decoded_bytes(workload):
    largest = 0
    for path in glob.glob(os.path.join(workload, "common", "**", "*.jpg"), recursive=True):
        with Image.open(path) as image:
            largest = max(largest, image.width * image.height * 3)
    for path in glob.glob(os.path.join(workload, "ui", "raw", "*.png")):
        with Image.open(path) as image:
            alpha = "A" in image.mode or "transparency" in image.info
            largest = max(largest, image.width * image.height * (4 if alpha else 3))
    return largest


def phase_times(build, workload, scratch, runs):
    folder = fresh_copy(workload, scratch, "phases")
    out = subprocess.run([os.path.join(build, "bench", "deskbake_phase_times"), folder, str(runs)],
                         check=True, capture_output=True, text=True).stdout
    return {name: float(value) for name, value in (line.split() for line in out.splitlines())}


def kernel_rates(build):
    out = subprocess.run([os.path.join(build, "bench", "deskbake_kernel_bench"), "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    rates = {}
    for entry in json.loads(out)["benchmarks"]:
        if entry.get("aggregate_name") != "median":
            continue
        pixels = 1920 * 1080
        scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9}[entry["time_unit"]]
        rates[entry["run_name"]] = (pixels / (entry["real_time"] * scale) / 1e6,
                                    pixels / (entry["cpu_time"] * scale) / 1e6)
    return rates


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as info:
        memory = int(info.readline().split()[1]) / MIB
    return "%s, %d cores (nproc), %.1f GiB, %s" % (model, cores(), memory, platform.platform())


def print_phases(kind, phases):
    print("\n| deskbake phase, %s workload (all files of one run, one thread) | ms |" % kind)
    print("|---|---:|")
    for label, key in [("desk decoding and averaging, common/raw/desk.jpg", "raw_desk_sampling"),
                       ("desk decoding and averaging, common/desk.jpg", "desk_sampling"),
                       ("material decoding", "material_decoding"),
                       ("re-colouring", "recolouring"),
                       ("encoding and writing", "encoding_and_writing"),
                       ("(JPEG library alone, common/raw/desk.jpg)", "raw_desk_jpeg_alone"),
                       ("(JPEG library alone, common/desk.jpg)", "desk_jpeg_alone")]:
        print("| %s | %.1f |" % (label, phases[key] * 1000))


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    kinds = KINDS
    workloads = {kind: make_workload(build, kind) for kind in kinds}
    scratch = tempfile.mkdtemp(prefix="deskbake-bench-")
    try:
        results = {kind: whole_runs(build, workloads[kind], scratch, runs) for kind in kinds}
        slow_flush = {kind: slow_flush_runs(build, workloads[kind], scratch, runs) for kind in SLOW_FLUSH_KINDS}
        cold = {kind: cold_runs(build, workloads[kind], scratch, runs) for kind in PER_FILE_KINDS}
        # Phases are short: three times the runs steadies their medians. The
        # two workloads stand for the rest here.
        phases = {kind: phase_times(build, workloads[kind], scratch, 3 * runs if kind == "flat" else runs)
                  for kind in ["flat", "textured"]}
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    kernels = kernel_rates(build)

    print("Machine: " + machine())
    print("%d runs of each measure, medians; peak memory is the largest of the runs." % runs)
    for kind in kinds:
        print_whole_runs(kind, results[kind])
        print_size_bands(kind, results[kind])
        if kind in PER_FILE_KINDS:
            print_cost_per_file(kind, results[kind])
    for kind in SLOW_FLUSH_KINDS:
        print_slow_flush_runs(kind, slow_flush[kind])
    for kind in PER_FILE_KINDS:
        if cold[kind] is None:
            print("\n%s class, the folder out of the cache: not measured (dropping the cache takes root)" % kind)
        else:
            print_cold_runs(kind, cold[kind])
    for kind in phases:
        print_phases(kind, phases[kind])
    print("\n| Kernel (1920 x 1080) | MP/s wall | MP/s CPU |")
    print("|---|---:|---:|")
    for name in sorted(kernels):
        print("| %s | %.0f | %.0f |" % (name, kernels[name][0], kernels[name][1]))

    flat = phases["flat"]
    sampling = flat["raw_desk_sampling"] + flat["desk_sampling"]
    jpeg_alone = flat["raw_desk_jpeg_alone"] + flat["desk_jpeg_alone"]
    sampling_cpu = flat["raw_desk_sampling_cpu"] + flat["desk_sampling_cpu"]
    jpeg_alone_cpu = flat["raw_desk_jpeg_alone_cpu"] + flat["desk_jpeg_alone_cpu"]
    tint32_wall, tint32_cpu = kernels["BM_Tint/32"]
    goals = []
    budget = memory_budget()
    for kind in kinds:
        result = results[kind]
        default = cores()  # one worker per core unless DESKBAKE_THREADS says otherwise
        wall, cpu, _ = result["tool"][default]
        fastest, (peer_wall, peer_cpu, _) = fastest_peer(result)
        goals.append(("whole run vs fastest peer, %s, %d threads (wall)" % (kind, default),
                      "%.2fx faster than the %s (CPU time: %.2fx)" % (peer_wall / wall, fastest, peer_cpu / cpu),
                      ">= 8x", peer_wall / wall >= 8))
        ratio = result["tool_bytes"] / result["peer_bytes"]
        goals.append(("PNG bytes vs zlib level 6 (Pillow), %s" % kind, "%d vs %d bytes (%.3fx)" % (
            result["tool_bytes"], result["peer_bytes"], ratio), "<= 1.05x", ratio <= 1.05))
        if kind in PER_FILE_KINDS:
            single_wall, single_cpu, _ = result["tool"][1]
            plain_wall, plain_cpu, _ = result["peers"][PEERS[0][0]]
            goals.append(("whole run at 1 worker vs the %s, %s (wall)" % (PEERS[0][0], kind),
                          "%.2fx (%.3f vs %.3f s; CPU time: %.2fx)" % (
                              plain_wall / single_wall, single_wall, plain_wall, plain_cpu / single_cpu),
                          ">= 4x", plain_wall / single_wall >= 4))
        goals.append(("same bytes at 1, 2 and all threads, %s" % kind, "yes" if result["identical"] else "no",
                      "identical", result["identical"]))
        for count, (_, _, peak) in sorted(result["tool"].items()):
            bound = (count + 2) * result["largest"] + 16 * MIB
            goals.append(("peak memory, %s, %d thread%s" % (kind, count, "" if count == 1 else "s"),
                          "%.1f MiB (largest image %.1f MiB; (threads + 2) x largest + 16 MiB = %.1f MiB)" % (
                              peak / MIB, result["largest"] / MIB, bound / MIB),
                          "<= %.0f MiB (memory budget)" % (budget / MIB), peak <= budget))
    for kind in SLOW_FLUSH_KINDS:
        goals += slow_flush_goals(kind, slow_flush[kind])
    for kind in PER_FILE_KINDS:
        if cold[kind] is not None:
            goals += cold_goals(kind, cold[kind])
    goals += [
        ("desk sampling vs JPEG library alone (wall)", "%.1f vs %.1f ms (%+.1f%%; CPU time: %+.1f%%)" % (
            sampling * 1000, jpeg_alone * 1000, 100.0 * (sampling / jpeg_alone - 1),
            100.0 * (sampling_cpu / jpeg_alone_cpu - 1)), "<= +15%", sampling <= 1.15 * jpeg_alone),
        ("re-colouring, 32-bit surface", "%.0f MP/s wall (%.0f MP/s CPU), bit-identical" % (
            tint32_wall, tint32_cpu), ">= 500 MP/s", tint32_wall >= 500),
    ]
    print("\n| Goal | Measured | Target | Met |")
    print("|---|---|---|---|")
    for goal, measured, target, met in goals:
        print("| %s | %s | %s | %s |" % (goal, measured, target, "yes" if met else "NO"))
    print("\nOutputs: every PNG 8-bit RGB/RGBA with the Pillow script's pixels (from 16-bit sources, the colour "
          "rule on the samples rounded to 8 bits, where Pillow truncates); ui/config.txt identical.")


if __name__ == "__main__":
    main()
