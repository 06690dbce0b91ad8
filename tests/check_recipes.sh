#!/usr/bin/env bash
# Runs the README's build recipes, which stand in examples/shop as files of their own:
#   check_recipes.sh make  SOURCE_DIR BUILD_DIR   GNU make with gcc: build, rebuild, -j
#   check_recipes.sh bcc   SOURCE_DIR BUILD_DIR   GNU make with bcc; the program run in DOSBox
#   check_recipes.sh cmake SOURCE_DIR BUILD_DIR   farlift_convert against an installed farlift,
#                                                 with Ninja and with Unix Makefiles
# Each must build a program that prints what the original sources print.
set -euo pipefail
mode=$1
source_dir=$(realpath "$2")
build=$(realpath "$3")
shop=$source_dir/examples/shop

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=dosbox.sh
source "$(dirname "$0")/dosbox.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
same() { cmp -s "$1" "$2" || { diff -u "$1" "$2" >&2 || true; fail "$3"; }; }

# The recipes in the README are these files, to the letter.
python3 - "$source_dir/README.md" "$source_dir" <<'EOF' || fail "the README's recipes and examples/shop differ"
import re, sys
readme, top = sys.argv[1], sys.argv[2]
blocks = re.findall(r'<!-- recipe: (\S+) -->\n```\w*\n(.*?)```\n', open(readme).read(), re.S)
assert len(blocks) == 3, "three recipes"
for path, text in blocks:
    if open(f"{top}/{path}").read() != text:
        sys.exit(f"{path} is not what the README shows")
EOF

export PATH="$build:$PATH" # the farlift just built, as the recipes call it
cp -r "$shop" "$work/shop"
cd "$work/shop"
# Dated back, so that touching a source makes it newer than every output without waiting.
find . -exec touch -d '-1 minute' {} +
gcc -Dfar= -o original shop.c stock.c || fail "the original sources do not compile"
./original >expected.out
rm original

case $mode in
make)
    make >make.log 2>&1 || { cat make.log >&2; fail "make does not build shop"; }
    ./shop >shop.out
    same expected.out shop.out "the converted program prints something else"
    make -q || fail "a second make would do more"
    cp -p STOCK.fs STOCK.fs.before
    touch stock.c
    make >rebuild.log 2>&1 || { cat rebuild.log >&2; fail "make does not rebuild shop"; }
    grep -q '^==> stock.c <==$' rebuild.log || fail "a touched source is not converted again"
    [ STOCK.fs -nt STOCK.fs.before ] && fail "an unchanged converted source was replaced"
    echo '/* changed */' >>stock.c
    make >rebuild.log 2>&1 || { cat rebuild.log >&2; fail "make does not rebuild shop"; }
    [ STOCK.fs -nt STOCK.fs.before ] || fail "a changed source is not converted again"
    ./shop >shop.out
    same expected.out shop.out "the rebuilt program prints something else"
    make clean >/dev/null
    make -j 8 >parallel.log 2>&1 || { cat parallel.log >&2; fail "make -j does not build shop"; }
    [ "$(grep -c '^==> shop.c <==$' parallel.log)" = 1 ] || fail "make -j converted the sources more than once"
    echo "ok   make with gcc: build, rebuild, -j"
    ;;
bcc)
    command -v bcc >/dev/null && command -v dosbox >/dev/null ||
        fail "the 16-bit check needs Debian's bcc and dosbox: run tools/install-test-tools"
    make -f Makefile.bcc >make.log 2>&1 || { cat make.log >&2; fail "make -f Makefile.bcc does not build SHOP.COM"; }
    run_in_dosbox "$work/shop" 'SHOP.COM > SHOP.TXT'
    tr -d '\r' <SHOP.TXT >shop.out
    same expected.out shop.out "the 8086 program prints something else"
    echo "ok   make with bcc, run in DOSBox"
    ;;
cmake)
    generators=("Unix Makefiles")
    if command -v ninja >/dev/null; then
        generators+=(Ninja)
    else
        echo "skipped: CMake with Ninja, which is not installed (run tools/install-test-tools)"
    fi
    cmake --install "$build" --prefix "$work/prefix" >/dev/null
    conversions() { grep -c 'Moving the literals' "$1" || true; }
    for generator in "${generators[@]}"; do
        out="$work/build-${generator// /-}"
        cmake -S . -B "$out" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_FLAGS=-Dfar= \
            >"$out.log" 2>&1 || { cat "$out.log" >&2; fail "$generator: the project does not configure"; }
        cmake --build "$out" -j 8 >"$out.log" 2>&1 || { cat "$out.log" >&2; fail "$generator: shop does not build"; }
        [ "$(conversions "$out.log")" = 1 ] || fail "$generator: the sources were not converted exactly once"
        "$out/shop" >shop.out
        same expected.out shop.out "$generator: the converted program prints something else"
        cmake --build "$out" -j 8 >"$out.log" 2>&1
        [ "$(conversions "$out.log")" = 0 ] || fail "$generator: a build with nothing changed converted again"
        touch stock.c
        cmake --build "$out" -j 8 >"$out.log" 2>&1 || { cat "$out.log" >&2; fail "$generator: shop does not rebuild"; }
        [ "$(conversions "$out.log")" = 1 ] || fail "$generator: a changed source was not converted again, once"
        "$out/shop" >shop.out
        same expected.out shop.out "$generator: the rebuilt program prints something else"
        echo "ok   CMake with $generator: build, nothing to do, rebuild"
    done
    ;;
*)
    fail "mode must be make, bcc or cmake"
    ;;
esac
