#!/usr/bin/env python3
"""Times farlift against its I/O floor and cat on generated DOS-style sources.

Profiles (--profiles, comma-separated):
  throughput  one large source of each kind and size: farlift, farlift --pointers, its I/O
              floor, cat, a getc/putc copy and, if installed, xgettext
  files       one call per file over a few dozen files of 5 to 60 KB, with --fresh (nothing
              synced), with --fresh --pointers, and without (each new header synced), against
              the same loop with cat
  many        one call on 200 small sources, with and without --pointers, against 200 calls
  header      a source converted over a header of 10 000 definitions, which the run copies,
              appends to and syncs, against the same with --fresh, which copies and syncs
              nothing

Three kinds of source: "dense", with a literal every 150 bytes or so and a byte that some rule
reacts to every 7; "real", with the density of real DOS game sources: parentheses every 80
bytes, ';' every 60, '/' every 20, a line end every 20, a moved literal every 1 780; and "nul",
NUL bytes only, as a binary file or a disk image given by mistake.

The commands of a row take turns, run after run, and the medians are printed: wall, user and
system time, peak memory, and the wall time as a multiple of the row's reference (the floor,
or cat). farlift's and the floor's outputs are removed before each timed run, so that both
write new files. The I/O floor reads the source in 64 KiB blocks and writes as many bytes as
farlift writes (header, converted source, list) without looking at them; "floor+sync" also
brings its two files to the disk before it ends, which farlift does for neither with --fresh
and for the header alone without it.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import tempfile
import time

# ---- The dense kind: lines of a DOS program, some with {n} for a number ----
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


def dense_text(size, rng):
    chunks, written, n = [], 0, 0
    while written < size:
        chunk = [line.replace("{n}", str(rng.randrange(100))) for line in rng.sample(TOP, 2)]
        chunk.append("int func%d(int a, char far *b)\n{\n" % n)
        chunk.extend(rng.choice(BODY).replace("{n}", str(rng.randrange(1000))) for _ in range(40))
        chunk.append("    return 0;\n}\n\n")
        text = "".join(chunk)
        chunks.append(text)
        written += len(text)
        n += 1
    return "".join(chunks)


# ---- The real kind: weighted lines, tuned to the density of real DOS game sources ----
REAL = [
    (17, '\t{i} = {a} + {b};\n'),
    (6, '\tif ({a} == {b})\n'),
    (2, '\tif ({a} < {b})\n'),
    (14, '\t{{\n'),
    (14, '\t}}\n'),
    (5, '\t{f}({a}, {b});\n'),
    (8, '\t{p}->{m} = {a};\n'),
    (1.5, '\tfor ({i} = 0; {i} < {n}; {i}++)\n'),
    (52, '\t\t// {w} {w} {w} {w}\n'),
    (6, '\t\t\t{a} = {b};\t// {w}\n'),
    (4, '/* {w} {w} {w} {w} */\n'),
    (10, '\n'),
    (1.5, '\t{a} = {a} * {n};\n'),
    (0.9, '\tstatic char *{a} = "{w} {w}";\n'),
    (1, '#include "{a}.h"\n'),
    (1, '#define {A} {n}\n'),
]
REAL_MOVED = '\tprintf("{w} {w} %d\\n", {a});\n'
WORDS = "player score level enemy sprite wall door key health ammo sound music timer frame map tile".split()


def real_text(size, rng):
    weights = [weight for weight, _ in REAL]
    lines, written, since = [], 0, 0
    while written < size:
        moved = since > 1780
        template = REAL_MOVED if moved else rng.choices(REAL, weights)[0][1]
        word = rng.choice
        text = template.format(i=word("ijk"), a=word(WORDS), b=word(WORDS), f="Do" + word(WORDS).title(),
                               p=word(WORDS), m=word(WORDS), n=rng.randrange(100), w=word(WORDS),
                               A=word(WORDS).upper())
        since = 0 if moved else since + len(text)
        lines.append(text)
        written += len(text)
    return "".join(lines)


def nul_text(size, rng):
    return "\0" * size


KINDS = {"dense": dense_text, "real": real_text, "nul": nul_text}


def generate(path, kind, size, seed):
    with open(path, "w", newline="\n") as out:
        out.write(KINDS[kind](size, random.Random(seed)))


# ---- Timing ----
def measure(command, cwd, stdout_path, before=None):
    """One run: wall seconds, user and system seconds, and peak resident KiB of the command.

    The figures come from /usr/bin/time, since a child's own usage record also counts the
    memory of the Python process it was forked from."""
    if before:
        before()
    peak_file = os.path.join(cwd, ".peak")
    with open(os.devnull, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%U %S %M", "-o", peak_file] + command,
                                 cwd=cwd, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
    if status != 0:
        raise SystemExit("%s failed with status %d" % (" ".join(command), status))
    with open(peak_file) as f:
        user, system, peak = f.read().split()[-3:]
    return wall, float(user), float(system), int(peak)


def removing(*paths):
    def remove():
        for path in paths:
            if os.path.exists(path):
                os.remove(path)
    return remove


def row(title, commands, runs, folder, size=None):
    """Runs each (name, command, before) in turn, runs times, and prints the medians; the first
    command that is named as the reference gives the ratio's unit (the last one by default)."""
    results = {}
    sink = os.path.join(folder, ".stdout")
    for _ in range(runs):
        for name, command, before in commands:
            results.setdefault(name, []).append(measure(command, folder, sink, before))
    reference = statistics.median(r[0] for r in results[commands[-1][0]])
    for name, _, _ in commands:
        wall = statistics.median(r[0] for r in results[name])
        user = statistics.median(r[1] for r in results[name])
        system = statistics.median(r[2] for r in results[name])
        peak = max(r[3] for r in results[name])
        rate = "%8.1f" % (size / wall / 1e6) if size else "%8s" % "-"
        print("%-22s %-12s %9.4f %s %7.3f %7.3f %9d %7.2f" % (title, name, wall, rate, user, system, peak,
                                                              wall / reference))


def throughput(args, folder):
    source = os.path.join(folder, "big.c")
    listed = os.path.join(folder, "listed.txt")
    header, converted = os.path.join(folder, "BIG.fsh"), os.path.join(folder, "BIG.fs")
    floor_outputs = removing(os.path.join(folder, "FLOOR.fsh"), os.path.join(folder, "FLOOR.fs"))
    for kind in args.kinds.split(","):
        for megabytes in (float(s) for s in args.sizes.split(",")):
            generate(source, kind, int(megabytes * 1e6), args.seed)
            actual = os.path.getsize(source)
            # The floor writes what farlift writes: one run of farlift tells how much.
            removing(header, converted)()
            with open(listed, "wb") as out:
                subprocess.check_call([args.farlift, "big.c"], cwd=folder, stdout=out)
            sizes = [str(os.path.getsize(path)) for path in (header, converted, listed)]
            commands = [("farlift", [args.farlift, "big.c"], removing(header, converted)),
                        ("--pointers", [args.farlift, "--pointers", "big.c"], removing(header, converted)),
                        ("cat", ["sh", "-c", "exec cat big.c > copy.c"], removing(os.path.join(folder, "copy.c"))),
                        ("getc/putc", ["sh", "-c", "exec %s < big.c > copy.c" % args.getc_copy], None)]
            if shutil.which("xgettext"):
                commands.append(("xgettext", ["xgettext", "-o", "copy.po", "big.c"], None))
            commands.append(("floor+sync", [args.io_floor, "--sync", "big.c"] + sizes, floor_outputs))
            commands.append(("I/O floor", [args.io_floor, "big.c"] + sizes, floor_outputs))
            row("%s %gMB" % (kind, megabytes), commands, args.runs, folder, actual)


def small_sources(folder, count, low, high, seed):
    rng = random.Random(seed)
    names = []
    for k in range(count):
        name = "src%03d.c" % k
        generate(os.path.join(folder, name), "real", rng.randrange(low, high), seed + k)
        names.append(name)
    return names


def outputs_of(folder, names):
    stems = [os.path.join(folder, name.split(".")[0].upper()) for name in names]
    return removing(*[stem + suffix for stem in stems for suffix in (".fs", ".fsh")])


def files(args, folder):
    sub = os.path.join(folder, "files")
    os.makedirs(sub)
    names = small_sources(sub, 40, 5_000, 60_000, args.seed)
    size = sum(os.path.getsize(os.path.join(sub, name)) for name in names)
    loop = "for f in %s; do %s; done" % (" ".join(names), "%s")
    row("files: 40 x 5-60 KB", [
        ("--fresh", ["sh", "-c", loop % (args.farlift + ' --fresh "$f" >/dev/null')], outputs_of(sub, names)),
        ("--pointers", ["sh", "-c", loop % (args.farlift + ' --fresh --pointers "$f" >/dev/null')],
         outputs_of(sub, names)),
        ("new header", ["sh", "-c", loop % (args.farlift + ' "$f" >/dev/null')], outputs_of(sub, names)),
        ("cat", ["sh", "-c", loop % 'cat "$f" > "$f.copy"'], removing(*[os.path.join(sub, n + ".copy") for n in names])),
    ], args.runs, sub, size)


def many(args, folder):
    sub = os.path.join(folder, "many")
    os.makedirs(sub)
    names = small_sources(sub, 200, 1_000, 8_000, args.seed)
    size = sum(os.path.getsize(os.path.join(sub, name)) for name in names)
    row("many: 200 sources", [
        ("one call", [args.farlift, "--fresh"] + names, outputs_of(sub, names)),
        ("--pointers", [args.farlift, "--fresh", "--pointers"] + names, outputs_of(sub, names)),
        ("200 calls", ["sh", "-c", "for f in %s; do %s --fresh \"$f\" >/dev/null; done" % (" ".join(names), args.farlift)],
         outputs_of(sub, names)),
    ], args.runs, sub, size)


def header(args, folder):
    for mode in ("copy", "fresh"):
        sub = os.path.join(folder, "header-" + mode)
        os.makedirs(sub)
        with open(os.path.join(sub, "foo.c"), "w") as out:
            out.write('int main(void) { printf("Hello\\n"); return 0; }\n')
    definitions = "".join('char far fooFarString%d[]="Record %d of the table, with some text";\n' % (k, k)
                          for k in range(10000))

    def fill():
        with open(os.path.join(folder, "header-copy", "FOO.fsh"), "w") as out:
            out.write("#pragma option -zEFOO_FARSEG\n" + definitions)
    row("header: 10 000 defs", [
        ("copied", [args.farlift, os.path.join(folder, "header-copy", "foo.c")], fill),
        ("--fresh", [args.farlift, "--fresh", os.path.join(folder, "header-fresh", "foo.c")], None),
    ], args.runs, folder)


PROFILES = {"throughput": throughput, "files": files, "many": many, "header": header}


def main():
    if not os.access("/usr/bin/time", os.X_OK):
        raise SystemExit("the benchmark needs /usr/bin/time (Debian package time)")
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--farlift", required=True)
    parser.add_argument("--getc-copy", required=True)
    parser.add_argument("--io-floor", required=True)
    parser.add_argument("--profiles", default="throughput,files,many,header")
    parser.add_argument("--kinds", default="dense,real,nul", help="source kinds of the throughput profile")
    parser.add_argument("--sizes", default="1,10,100", help="sizes in MB of the throughput profile")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--seed", type=int, default=1994)
    args = parser.parse_args()
    for tool in ("farlift", "getc_copy", "io_floor"):
        setattr(args, tool, os.path.abspath(getattr(args, tool)))

    print("%-22s %-12s %9s %8s %7s %7s %9s %7s" % ("profile", "command", "median s", "MB/s", "user s", "sys s",
                                                  "peak KiB", "x last"))
    with tempfile.TemporaryDirectory(prefix="farlift-bench-") as folder:
        for profile in args.profiles.split(","):
            PROFILES[profile](args, folder)


if __name__ == "__main__":
    main()
