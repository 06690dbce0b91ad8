#!/usr/bin/env python3
"""Times farlift against cat and a getc/putc copy on generated DOS-style sources.

For each size it generates one source (the same bytes for the same seed), runs every command
several times on it, and prints the median wall time, the throughput, the median CPU time
(user and system) and the peak resident memory of each, with its wall time as a multiple of
cat's.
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
    """One run: wall seconds, CPU seconds and peak resident KiB of the command.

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
    return wall, float(user) + float(system), int(peak)


def main():
    if not os.access("/usr/bin/time", os.X_OK):
        raise SystemExit("the benchmark needs /usr/bin/time (Debian package time)")
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--farlift", required=True)
    parser.add_argument("--getc-copy", required=True)
    parser.add_argument("--sizes", default="1,10,100", help="sizes in MB, comma-separated")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1994)
    args = parser.parse_args()
    farlift = os.path.abspath(args.farlift)
    getc_copy = os.path.abspath(args.getc_copy)

    print("%-8s %-10s %10s %10s %10s %10s %8s"
          % ("size", "command", "median s", "MB/s", "cpu s", "peak KiB", "x cat"))
    with tempfile.TemporaryDirectory(prefix="farlift-bench-") as folder:
        source = os.path.join(folder, "big.c")
        copy = os.path.join(folder, "copy.c")
        listed = os.path.join(folder, "listed.txt")
        header = os.path.join(folder, "BIG.fsh")
        converted = os.path.join(folder, "BIG.fs")

        # farlift appends to its header, and emptying a big output file takes time of its
        # own that the others do not pay: both outputs go before each run, outside the timing.
        def fresh_outputs():
            for path in (header, converted):
                if os.path.exists(path):
                    os.remove(path)

        commands = [
            ("farlift", [farlift, "big.c"], os.devnull, listed, fresh_outputs),
            ("cat", ["cat", "big.c"], os.devnull, copy, None),
            ("getc/putc", [getc_copy], source, copy, None),
        ]
        if shutil.which("xgettext"):
            commands.append(("xgettext", ["xgettext", "-o", copy, "big.c"], os.devnull, listed, None))
        for megabytes in (float(s) for s in args.sizes.split(",")):
            size = int(megabytes * 1000 * 1000)
            generate(source, size, args.seed)
            actual = os.path.getsize(source)
            results = {}
            for _ in range(args.runs):
                for name, command, stdin, stdout, before in commands:
                    results.setdefault(name, []).append(measure(command, folder, stdin, stdout, before))
            cat_median = statistics.median(w for w, _, _ in results["cat"])
            for name, _, _, _, _ in commands:
                wall = statistics.median(w for w, _, _ in results[name])
                cpu = statistics.median(c for _, c, _ in results[name])
                peak = max(m for _, _, m in results[name])
                print("%-8s %-10s %10.4f %10.1f %10.2f %10d %8.2f"
                      % ("%gMB" % megabytes, name, wall, actual / wall / 1e6, cpu, peak,
                         wall / cat_median))


if __name__ == "__main__":
    main()
