#!/usr/bin/env bash
# Converts each example program with farlift, as it is, with --merge and with --pointers,
# compiles the original and the converted source, runs both and checks that they print the same.
#   check_examples.sh host  FARLIFT EXAMPLES   gcc and g++ on this machine
#   check_examples.sh dos   FARLIFT EXAMPLES   bcc for 8086 and dosbox, against the host original
#   check_examples.sh build FARLIFT EXAMPLES   a make project that runs farlift --fresh --merge
#                                              in every build, built, touched and rebuilt
set -euo pipefail
mode=$1
farlift=$(realpath "$2")
examples=$(realpath "$3")

c_for_dos="hello invoice quotes macros deep rerun repeats joined branch between stray tables"
c_with_wide="branch"  # also compiled and compared with -DWIDE, its other branch
c_host_only="escapes"   # bcc joins literals before it reads escapes, so "\x41" "BC" fails there
cxx_programs="report menu"
variants="plain merge pointers"

# shellcheck source=dosbox.sh
source "$(dirname "$0")/dosbox.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
upper() { tr a-z A-Z <<<"$1"; }
flags_of() {
    case $1 in
    merge) echo --merge ;;
    pointers) echo --pointers ;;
    esac
}

# A folder of its own for each variant, so that no two share a header.
enter() {
    mkdir -p "$work/$1"
    find "$examples" -maxdepth 1 -type f -exec cp {} "$work/$1"/ \;
    cd "$work/$1"
}

# With --merge, no text may be defined twice in one run's definitions.
check_merged() {
    local header=$1 twice
    twice=$(grep '^char far ' "$header" | sed 's/^char far [A-Za-z0-9_]*\[\]=//' | sort | uniq -d)
    [ -z "$twice" ] || fail "$header defines these texts twice: $twice"
}

# Converts NAME.EXT, and prints the file to compile as the converted program.
convert() {
    local name=$1 ext=$2 variant=$3 stem flags
    stem=$(upper "$name")
    flags=$(flags_of "$variant")
    # shellcheck disable=SC2086 # no flags is no word
    "$farlift" $flags "$name.$ext" >"$name.listed" || fail "farlift $flags $name.$ext exited with $?"
    if [ "$name" = rerun ]; then
        # A second run appends to the header and continues its numbering; its converted
        # source has no include line, so a wrapper includes the header.
        # shellcheck disable=SC2086
        "$farlift" $flags "$name.$ext" >>"$name.listed" || fail "second farlift $name.$ext exited with $?"
        [ "$(grep -c '^char far rerunFarString' RERUN.fsh)" = 4 ] || fail "RERUN.fsh should hold 4 definitions"
        grep -q 'rerunFarString2 ' RERUN.fs && grep -q 'rerunFarString3 ' RERUN.fs ||
            fail "the second run should use rerunFarString2 and 3"
        ! grep -q '#include "RERUN.fsh"' RERUN.fs || fail "the second run should write no include line"
        printf '#include "RERUN.fsh"\n#include "RERUN.fs"\n' >rerun_w.c
        echo rerun_w.c
        return
    fi
    grep -q "${name}FarString0 " "$stem.fs" || fail "$name.$ext: no literal was moved"
    [ "$variant" = merge ] && check_merged "$stem.fsh"
    if [ "$name" = tables ]; then
        # The table items and pointer initialisers move with --pointers only; char arrays never.
        local moved=no text
        [ "$variant" = pointers ] && moved=yes
        for text in '"New game"' '"Morning"' '"F1 help"' '"Goodbye"' '"no error"' '"ready"'; do
            if grep -qF "/* $text */" "$stem.fs"; then [ $moved = yes ]; else [ $moved = no ]; fi ||
                fail "tables.c ($variant): $text should move with --pointers only"
        done
        grep -qF '"== TABLES =="' "$stem.fs" && grep -qF '"Grieg"' "$stem.fs" && grep -qF '{ "abc", "def" }' "$stem.fs" ||
            fail "tables.c ($variant): a char array's literal was moved"
    fi
    echo "$stem.fs"
}

same() {
    cmp -s "$1" "$2" || { diff -u "$1" "$2" >&2 || true; fail "$3"; }
}

cflags=(-Wall -Wextra -Werror -Wno-unknown-pragmas -Dfar=)

host_check() {
    local name=$1 ext=$2 compiler=$3 lang=$4 variant=$5 converted
    converted=$(convert "$name" "$ext" "$variant")
    "$compiler" "${cflags[@]}" -o "orig_$name" "$name.$ext" || fail "$name.$ext does not compile"
    "$compiler" "${cflags[@]}" -x "$lang" -o "conv_$name" "$converted" || fail "converted $name.$ext does not compile"
    "./orig_$name" >"orig_$name.out"
    "./conv_$name" >"conv_$name.out"
    same "orig_$name.out" "conv_$name.out" "$name.$ext ($variant): the converted program prints something else"
    if [[ " $c_with_wide " == *" $name "* ]]; then
        "$compiler" "${cflags[@]}" -DWIDE -o "orig_$name" "$name.$ext" || fail "$name.$ext -DWIDE does not compile"
        "$compiler" "${cflags[@]}" -DWIDE -x "$lang" -o "conv_$name" "$converted" ||
            fail "converted $name.$ext -DWIDE does not compile"
        "./orig_$name" >"orig_$name.out"
        "./conv_$name" >"conv_$name.out"
        same "orig_$name.out" "conv_$name.out" "$name.$ext -DWIDE ($variant): the converted program prints something else"
    fi
    echo "ok   $name.$ext ($variant, host)"
}

dos_check() {
    command -v bcc >/dev/null && command -v dosbox >/dev/null ||
        fail "the 16-bit check needs Debian's bcc and dosbox: run tools/install-test-tools"
    local variant name stem converted
    for variant in $variants; do
        enter "$variant"
        for name in $c_for_dos; do
            stem=$(upper "$name")
            converted=$(convert "$name" c "$variant")
            gcc "${cflags[@]}" -o "host_$name" "$name.c" || fail "$name.c does not compile on the host"
            "./host_$name" >"host_$name.out"
            bcc -ansi -Md -Dfar= -o "O$stem.COM" "$name.c" || fail "$name.c does not compile with bcc"
            cp "$converted" "cv_$name.c"
            bcc -ansi -Md -Dfar= -o "C$stem.COM" "cv_$name.c" || fail "converted $name.c does not compile with bcc"
            printf 'O%s.COM > O%s.TXT\r\nC%s.COM > C%s.TXT\r\n' "$stem" "$stem" "$stem" "$stem" >>RUNALL.BAT
        done
    done
    cd "$work"
    run_in_dosbox "$work" 'CD PLAIN' 'CALL RUNALL.BAT' 'CD ..\MERGE' 'CALL RUNALL.BAT' 'CD ..\POINTERS' 'CALL RUNALL.BAT'
    for variant in $variants; do
        cd "$work/$variant"
        for name in $c_for_dos; do
            stem=$(upper "$name")
            [ -f "C$stem.TXT" ] || fail "$name ($variant): the DOS program wrote nothing"
            tr -d '\r' <"O$stem.TXT" >"dos_orig_$name.out"
            tr -d '\r' <"C$stem.TXT" >"dos_conv_$name.out"
            same "dos_orig_$name.out" "dos_conv_$name.out" "$name.c ($variant): the converted DOS program prints something else"
            same "host_$name.out" "dos_conv_$name.out" "$name.c ($variant): the DOS program prints something else than on the host"
            echo "ok   $name.c ($variant, bcc, dosbox)"
        done
    done
}

# A make project as the README shows it: the converted sources are made from the originals in
# every build. After the sources are touched, the rebuild runs farlift again, which leaves the
# outputs as they stand, since their bytes are the same; the programs still print the same.
build_check() {
    enter build
    local programs="hello invoice quotes macros deep repeats joined escapes report menu" name ext compiler stem
    {
        printf 'FARLIFT = %s\nCFLAGS = %s\n' "$farlift" "${cflags[*]}"
        printf 'all:'
        for name in $programs; do printf ' conv_%s orig_%s' "$name" "$name"; done
        printf '\n'
        for name in $programs; do
            stem=$(upper "$name")
            if [ -f "$name.cpp" ]; then ext=cpp compiler=g++ lang=c++; else ext=c compiler=gcc lang=c; fi
            printf '%s.fs: %s.%s\n\t$(FARLIFT) --fresh --merge $< >%s.listed\n' "$stem" "$name" "$ext" "$name"
            printf 'conv_%s: %s.fs\n\t%s $(CFLAGS) -x %s -o $@ %s.fs\n' "$name" "$stem" "$compiler" "$lang" "$stem"
            printf 'orig_%s: %s.%s\n\t%s $(CFLAGS) -o $@ $<\n' "$name" "$name" "$ext" "$compiler"
        done
    } >Makefile
    local build
    for build in first rebuild; do
        if [ "$build" = rebuild ]; then
            touch -d '+2 seconds' ./*.c ./*.cpp # newer than every output, without waiting
        fi
        make -s all >"make_$build.log" 2>&1 || { cat "make_$build.log" >&2; fail "the $build does not build"; }
        for name in $programs; do
            "./orig_$name" >"orig_$name.out"
            "./conv_$name" >"conv_$name.out"
            same "orig_$name.out" "conv_$name.out" "$name ($build): the converted program prints something else"
            stem=$(upper "$name")
            check_merged "$stem.fsh"
            if [ "$build" = first ]; then
                cp "$stem.fs" "$stem.fs.first" && cp "$stem.fsh" "$stem.fsh.first"
            else
                [ "$name.listed" -nt "$stem.fs.first" ] || fail "$name: the rebuild did not convert it again"
                [ "$stem.fs" -nt "$stem.fs.first" ] && fail "$name: the rebuild replaced an unchanged converted source"
                [ "$stem.fsh" -nt "$stem.fsh.first" ] && fail "$name: the rebuild replaced an unchanged header"
                same "$stem.fs.first" "$stem.fs" "$name: the rebuild wrote another converted source"
                same "$stem.fsh.first" "$stem.fsh" "$name: the rebuild wrote another header"
            fi
        done
        echo "ok   make project ($build)"
    done
}

case $mode in
host)
    for variant in $variants; do
        enter "$variant"
        for name in $c_for_dos $c_host_only; do host_check "$name" c gcc c "$variant"; done
        for name in $cxx_programs; do host_check "$name" cpp g++ c++ "$variant"; done
    done
    ;;
dos)
    dos_check
    ;;
build)
    build_check
    ;;
*)
    fail "mode must be host, dos or build"
    ;;
esac
