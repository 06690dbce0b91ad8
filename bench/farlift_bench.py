#!/usr/bin/env python3
"""Times farlift against its I/O floor, cat and a getc/putc copy on generated DOS-style sources.

For each size it generates one source (the same bytes for the same seed), runs every command
several times on it, the commands taking turns, and prints the median wall time, the
throughput, the median user and system time and the peak resident memory of each, with its
wall time as a multiple of cat's and of the I/O floor's.

The I/O floor reads the source in 64 KiB blocks and writes as many bytes as farlift writes
(header, converted source, list) without looking at them: what any program that writes
farlift's outputs must spend.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import time

# Lines of a DOS program, some with {n} for a number; a function body draws from BODY.
BODY = [
    '    printf("Record %d of %s\\n", i, name);\n',
    '    cout << "Total: " << total << " bytes" << endl;\n',
    '    puts("Press any key "\n         "to continue");\n',
    '    fprintf(stderr, "Cannot open %s\\n", path);\n',
    '    static char *label = "Statement level text {n}";\n',
    '    if (key == \'"\' || key == \'\\\'\') beep({n});\n',
    '    /* screen row {n}: "status" line, it\'s kept */\n',
    '    // (x, y) of the cursor\n',
    '    x = (a + b) * (c - d) / {n};\n',
    '    for (i = 0; i < n; ++i) total += values[i];\n',
    '    regs.h.ah = 0x{n}; int86(0x21, &regs, &regs);\n',
    '    mask = flags >> 4 & 0x0f;\n',
    '    if (total > limit) { limit = total; count++; }\n',
    '    c = getch(); if (c == \'q\') break;\n',
    '    memset(buffer, 0, sizeof buffer);\n',
    '    window[{n}].top = row; window[{n}].left = col;\n',
    '\n',
]
TOP = [
    '#include <stdio.h>\n',
    '#include "screen.h"\n',
    '#define MSG(x) printf("msg: %s\\n", x)\n',
    'static const char *title = "DOS utility {n}";\n',
]


def generate(path, size, seed):
    rng = random.Random(seed)
    written = 0
    with open(path, "w", newline="\n") as out:
        n = 0
        while written < size:
            chunk = [line.replace("{n}", str(rng.randrange(100))) for line in rng.sample(TOP, 2)]
            chunk.append("int func%d(int a, char far *b)\n{\n" % n)
            chunk.extend(rng.choice(BODY).replace("{n}", str(rng.randrange(1000))) for _ in range(40))
            chunk.append("    return 0;\n}\n\n")
            text = "".join(chunk)
            out.write(text)
            written += len(text)
            n += 1


def measure(command, cwd, stdin_path, stdout_path, before=None):
    """One run: wall seconds, user and system seconds, and peak resident KiB of the command.

    The figures come from /usr/bin/time, since a child's own usage record also counts the
    memory of the Python process it was forked from."""
    if before:
        before()
    peak_file = os.path.join(cwd, ".peak")
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%U %S %M", "-o", peak_file] + command,
                                 cwd=cwd, stdin=stdin, stdout=stdout)
        wall = time.perf_counter() - start
    if status != 0:
        raise SystemExit("%s failed with status %d" % (command[0], status))
    with open(peak_file) as f:
        user, system, peak = f.read().split()[-3:]
    return wall, float(user), float(system), int(peak)


def main():
    if not os.access("/usr/bin/time", os.X_OK):
        raise SystemExit("the benchmark needs /usr/bin/time (Debian package time)")
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--farlift", required=True)
    parser.add_argument("--getc-copy", required=True)
    parser.add_argument("--io-floor", required=True)
    parser.add_argument("--sizes", default="1,10,100", help="sizes in MB, comma-separated")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1994)
    args = parser.parse_args()
    farlift = os.path.abspath(args.farlift)
    getc_copy = os.path.abspath(args.getc_copy)
    io_floor = os.path.abspath(args.io_floor)

    print("%-8s %-10s %9s %8s %7s %7s %9s %7s %7s"
          % ("size", "command", "median s", "MB/s", "user s", "sys s", "peak KiB", "x cat", "x floor"))
    with tempfile.TemporaryDirectory(prefix="farlift-bench-") as folder:
        source = os.path.join(folder, "big.c")
        copy = os.path.join(folder, "copy.c")
        listed = os.path.join(folder, "listed.txt")
        header = os.path.join(folder, "BIG.fsh")
        converted = os.path.join(folder, "BIG.fs")

        # farlift appends to its header, and emptying a big output file takes time of its
        # own that cat and the copy do not pay: the outputs of farlift and of the floor go
        # before each of their runs, outside the timing.
        def removing(*paths):
            def remove():
                for path in paths:
                    if os.path.exists(path):
                        os.remove(path)
            return remove

        farlift_run = ("farlift", [farlift, "big.c"], os.devnull, listed, removing(header, converted))
        floor_outputs = removing(os.path.join(folder, "FLOOR.fsh"), os.path.join(folder, "FLOOR.fs"))
        for megabytes in (float(s) for s in args.sizes.split(",")):
            size = int(megabytes * 1000 * 1000)
            generate(source, size, args.seed)
            actual = os.path.getsize(source)
            # The floor writes what farlift writes: one run of farlift tells how much.
            measure(farlift_run[1], folder, *farlift_run[2:])
            sizes = [str(os.path.getsize(path)) for path in (header, converted, listed)]
            commands = [
                farlift_run,
                ("I/O floor", [io_floor, "big.c"] + sizes, os.devnull, listed, floor_outputs),
                ("cat", ["cat", "big.c"], os.devnull, copy, None),
                ("getc/putc", [getc_copy], source, copy, None),
            ]
            if shutil.which("xgettext"):
                commands.append(("xgettext", ["xgettext", "-o", copy, "big.c"], os.devnull, listed, None))
            results = {}
            for _ in range(args.runs):
                for name, command, stdin, stdout, before in commands:
                    results.setdefault(name, []).append(measure(command, folder, stdin, stdout, before))
            cat_median = statistics.median(r[0] for r in results["cat"])
            floor_median = statistics.median(r[0] for r in results["I/O floor"])
            for name, _, _, _, _ in commands:
                wall = statistics.median(r[0] for r in results[name])
                user = statistics.median(r[1] for r in results[name])
                system = statistics.median(r[2] for r in results[name])
                peak = max(r[3] for r in results[name])
                print("%-8s %-10s %9.4f %8.1f %7.3f %7.3f %9d %7.2f %7.2f"
                      % ("%gMB" % megabytes, name, wall, actual / wall / 1e6, user, system, peak,
                         wall / cat_median, wall / floor_median))


if __name__ == "__main__":
    main()
