#!/usr/bin/env bash
# Converts each example program with farlift, compiles the original and the converted source,
# runs both and checks that they print the same.
#   check_examples.sh host FARLIFT EXAMPLES   gcc and g++ on this machine
#   check_examples.sh dos  FARLIFT EXAMPLES   bcc for 8086 and dosbox, against the host original
set -euo pipefail
mode=$1
farlift=$(realpath "$2")
examples=$3

c_for_dos="hello invoice quotes macros deep rerun"
c_host_only="escapes"   # bcc joins literals before it reads escapes, so "\x41" "BC" fails there
cxx_programs="report menu"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples"/* "$work"/
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
upper() { tr a-z A-Z <<<"$1"; }

# Converts NAME.EXT, and prints the file to compile as the converted program.
convert() {
    local name=$1 ext=$2 stem
    stem=$(upper "$name")
    "$farlift" "$name.$ext" >"$name.listed" || fail "farlift $name.$ext exited with $?"
    if [ "$name" = rerun ]; then
        # A second run appends to the header and continues its numbering; its converted
        # source has no include line, so a wrapper includes the header.
        "$farlift" "$name.$ext" >>"$name.listed" || fail "second farlift $name.$ext exited with $?"
        [ "$(grep -c '^char far rerunFarString' RERUN.fsh)" = 4 ] || fail "RERUN.fsh should hold 4 definitions"
        grep -q 'rerunFarString2 ' RERUN.fs && grep -q 'rerunFarString3 ' RERUN.fs ||
            fail "the second run should use rerunFarString2 and 3"
        ! grep -q '#include "RERUN.fsh"' RERUN.fs || fail "the second run should write no include line"
        printf '#include "RERUN.fsh"\n#include "RERUN.fs"\n' >rerun_w.c
        echo rerun_w.c
        return
    fi
    grep -q "${name}FarString0 " "$stem.fs" || fail "$name.$ext: no literal was moved"
    echo "$stem.fs"
}

same() {
    cmp -s "$1" "$2" || { diff -u "$1" "$2" >&2 || true; fail "$3"; }
}

cflags=(-Wall -Wextra -Werror -Wno-unknown-pragmas -Dfar=)

host_check() {
    local name=$1 ext=$2 compiler=$3 lang=$4 converted
    converted=$(convert "$name" "$ext")
    "$compiler" "${cflags[@]}" -o "orig_$name" "$name.$ext" || fail "$name.$ext does not compile"
    "$compiler" "${cflags[@]}" -x "$lang" -o "conv_$name" "$converted" || fail "converted $name.$ext does not compile"
    "./orig_$name" >"orig_$name.out"
    "./conv_$name" >"conv_$name.out"
    same "orig_$name.out" "conv_$name.out" "$name.$ext: the converted program prints something else"
    echo "ok   $name.$ext (host)"
}

dos_check() {
    command -v bcc >/dev/null && command -v dosbox >/dev/null ||
        fail "the 16-bit check needs Debian's bcc and dosbox: run tools/install-test-tools"
    printf '[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n' >dosbox.conf
    local name stem converted
    for name in $c_for_dos; do
        stem=$(upper "$name")
        converted=$(convert "$name" c)
        gcc "${cflags[@]}" -o "host_$name" "$name.c" || fail "$name.c does not compile on the host"
        "./host_$name" >"host_$name.out"
        bcc -ansi -Md -Dfar= -o "O$stem.COM" "$name.c" || fail "$name.c does not compile with bcc"
        cp "$converted" "cv_$name.c"
        bcc -ansi -Md -Dfar= -o "C$stem.COM" "cv_$name.c" || fail "converted $name.c does not compile with bcc"
        printf 'O%s.COM > O%s.TXT\r\nC%s.COM > C%s.TXT\r\n' "$stem" "$stem" "$stem" "$stem" >>RUNALL.BAT
    done
    printf 'EXIT\r\n' >>RUNALL.BAT # a batch file started from the command line does not return
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$work" timeout 300 \
        dosbox -conf dosbox.conf -c "mount c $work" -c "c:" -c "RUNALL.BAT" >dosbox.log 2>&1 ||
        { cat dosbox.log >&2; fail "dosbox did not finish"; }
    for name in $c_for_dos; do
        stem=$(upper "$name")
        [ -f "C$stem.TXT" ] || fail "$name: the DOS program wrote nothing"
        tr -d '\r' <"O$stem.TXT" >"dos_orig_$name.out"
        tr -d '\r' <"C$stem.TXT" >"dos_conv_$name.out"
        same "dos_orig_$name.out" "dos_conv_$name.out" "$name.c: the converted DOS program prints something else"
        same "host_$name.out" "dos_conv_$name.out" "$name.c: the DOS program prints something else than on the host"
        echo "ok   $name.c (bcc, dosbox)"
    done
}

case $mode in
host)
    for name in $c_for_dos $c_host_only; do host_check "$name" c gcc c; done
    for name in $cxx_programs; do host_check "$name" cpp g++ c++; done
    ;;
dos)
    dos_check
    ;;
*)
    fail "mode must be host or dos"
    ;;
esac
