#!/usr/bin/env bash
# Runs the README's build recipes, which stand in examples/shop as files of their own:
#   check_recipes.sh make  SOURCE_DIR BUILD_DIR   GNU make with gcc: build, rebuild one source,
#                                                 a removed header, -j, a renamed source
#   check_recipes.sh bcc   SOURCE_DIR BUILD_DIR   GNU make with bcc; the program run in DOSBox
#   check_recipes.sh cmake SOURCE_DIR BUILD_DIR   farlift_convert against an installed farlift,
#                                                 with Ninja and with Unix Makefiles, and the
#                                                 lists of sources it refuses
# Each must build a program that prints what the original sources print. The make and CMake
# projects get three sources more, so that a rebuild shows that it redoes only what changed.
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

# Adds the sources $extra, which the program links but never calls, each with a literal that
# moves, to the list of sources in file $3: line $1 becomes $2. farlift names the outputs of
# the second after its name up to the first dot (PART2.fs), of the third in its folder
# (lib/PART3.fs).
extra='part1.c part2.old.c lib/part3.c'
more_sources() {
    local n=0 source
    mkdir lib
    for source in $extra; do
        n=$((n + 1))
        printf '#include <stdio.h>\nint part%s(void) { return puts("part %s"); }\n' $n $n >"$source"
        touch -d '-1 minute' "$source"
    done
    sed -i "s|$1|$2|" "$3"
    grep -q "$2" "$3" || fail "$3 has no line '$1' to add sources to"
}
# Edits the text stock.c lists last, in the source and in what the program must print, so that
# a conversion writes other bytes: a build must redo its steps also where farlift leaves an
# output alone whose bytes would not change.
counted='(counted on Monday)'
recount() {
    sed -i "s/$counted/$1/" stock.c expected.out
    grep -qF "$1" stock.c || fail "stock.c does not print '$counted'"
    counted=$1
}
# The lines of file $1 that match $2, as sed expression $3 leaves them, sorted on one line.
steps() { { grep -E "$2" "$1" || true; } | sed -E "$3" | sort | tr '\n' ' '; }

case $mode in
make)
    # A source that the rules cannot name stops make, saying which.
    for makefile in Makefile Makefile.bcc; do
        if make -n -f $makefile SOURCES='shop.c lib/.old.c' >dot.log 2>&1; then
            fail "$makefile takes a source whose name begins with a dot"
        fi
        grep -qF '.old.c: a name that begins with a dot leaves no stem to name the outputs after: rename it' dot.log ||
            { cat dot.log >&2; fail "$makefile does not say which source it cannot name"; }
    done

    more_sources '^SOURCES = shop.c stock.c$' "SOURCES = shop.c stock.c $extra" Makefile
    make >make.log 2>&1 || { cat make.log >&2; fail "make does not build shop"; }
    ./shop >shop.out
    same expected.out shop.out "the converted program prints something else"
    make -q || fail "a second make would do more"

    recount '(counted on Friday)'
    make >rebuild.log 2>&1 || { cat rebuild.log >&2; fail "make does not rebuild shop"; }
    [ "$(steps rebuild.log '^farlift |^gcc .* -c ' 's/.* //')" = "STOCK.fs stock.c " ] ||
        { cat rebuild.log >&2; fail "an edited source was not converted and compiled again alone"; }
    ./shop >shop.out
    same expected.out shop.out "the rebuilt program prints something else"

    # A touched source is converted again once and compiled not at all; the build after that
    # has nothing to do, and make -s says nothing.
    touch stock.c
    make >touch.log 2>&1 || { cat touch.log >&2; fail "make does not build after a touch"; }
    [ "$(steps touch.log '^farlift |^gcc .* -c ' 's/.* //')" = "stock.c " ] ||
        { cat touch.log >&2; fail "a touched source was not converted alone, or was compiled again"; }
    make >settled.log 2>&1 || { cat settled.log >&2; fail "make does not build after a conversion"; }
    [ "$(steps settled.log '^farlift |^gcc ' 's/.* //')" = "" ] ||
        { cat settled.log >&2; fail "the build after converting a touched source did more"; }
    recount '(counted on Saturday)'
    silent=$(make -s 2>&1) || { echo "$silent" >&2; fail "make -s does not build"; }
    [ -z "$silent" ] || { echo "$silent" >&2; fail "make -s printed something"; }
    ./shop >shop.out
    same expected.out shop.out "the program built with make -s prints something else"

    rm SHOP.fsh
    make >header.log 2>&1 || { cat header.log >&2; fail "make does not rebuild after a header is removed"; }
    [ -f SHOP.fsh ] || fail "make did not write a removed header again"
    ./shop >shop.out
    same expected.out shop.out "the program rebuilt for a removed header prints something else"

    make clean >/dev/null
    make -j 8 >parallel.log 2>&1 || { cat parallel.log >&2; fail "make -j does not build shop"; }
    [ "$(steps parallel.log '^farlift ' 's/.* //')" = "lib/part3.c part1.c part2.old.c shop.c stock.c " ] ||
        { cat parallel.log >&2; fail "make -j did not convert each source once"; }

    # A renamed source needs one edit, its new name in the list; the old outputs stay behind.
    recount '(counted on Tuesday)'
    mv stock.c store.c
    sed -i 's/^SOURCES = shop.c stock.c /SOURCES = shop.c store.c /' Makefile
    make >rename.log 2>&1 || { cat rename.log >&2; fail "make does not build shop from a renamed source"; }
    ./shop >shop.out
    same expected.out shop.out "the program built after a rename prints something else"
    echo "ok   make with gcc: build, rebuild one source, a removed header, -j, a rename, stems"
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

    # Lists that would fail late (two rules for one file, far strings that clash at link)
    # stop the configuration with a message that says why. DIR is the project's folder, \n a
    # line end.
    refused=$work/refused
    mkdir "$refused"
    while IFS='|' read -r calls message; do
        printf 'cmake_minimum_required(VERSION 3.20)\nproject(refused NONE)\nfind_package(farlift REQUIRED)\n%b\n' \
            "$calls" >"$refused/CMakeLists.txt"
        if cmake -S "$refused" -B "$refused/build" -DCMAKE_PREFIX_PATH="$work/prefix" >"$refused.log" 2>&1; then
            fail "$calls: configured"
        fi
        message=${message//DIR/$refused}
        tr -s ' \n' '  ' <"$refused.log" | grep -qF "$message" ||
            { cat "$refused.log" >&2; fail "$calls: no message '$message'"; }
        rm -rf "$refused/build"
    done <<'EOF'
farlift_convert(S shop.c stock.c shop.c)|farlift_convert: shop.c is listed twice
farlift_convert(S shop.c)\nfarlift_convert(T stock.c ./shop.c shop.c)|farlift_convert: shop.c is listed twice
farlift_convert(S foo.c foo.cpp)|farlift_convert: DIR/foo.c and DIR/foo.cpp would both be converted to DIR/build/farlift/FOO.fs: rename one of them
farlift_convert(S menu.c MENU.C)|farlift_convert: DIR/menu.c and DIR/MENU.C would both be converted to DIR/build/farlift/MENU.fs: rename one of them
farlift_convert(S a/util.c b/util.c)|farlift_convert: DIR/a/util.c and DIR/b/util.c would both define the far strings utilFarString0, 1, ..., which clash at link time: rename one of them
farlift_convert(S a/util.c)\nfarlift_convert(T b/util.c)|farlift_convert: DIR/a/util.c and DIR/b/util.c would both define the far strings utilFarString0, 1, ..., which clash at link time: rename one of them
farlift_convert(S my-prog.c my_prog.c)|farlift_convert: DIR/my-prog.c and DIR/my_prog.c would both define the far strings my_progFarString0, 1, ..., which clash at link time: rename one of them
EOF

    more_sources 'shop.c stock.c)' "shop.c stock.c $extra)" CMakeLists.txt
    conversions() { steps "$1" 'Converting .* with farlift' 's/.*Converting (.*) with farlift/\1/'; }
    for generator in "${generators[@]}"; do
        out="$work/build-${generator// /-}"
        cmake -S . -B "$out" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_FLAGS=-Dfar= \
            >"$out.log" 2>&1 || { cat "$out.log" >&2; fail "$generator: the project does not configure"; }
        cmake --build "$out" -j 8 >"$out.log" 2>&1 || { cat "$out.log" >&2; fail "$generator: shop does not build"; }
        [ "$(conversions "$out.log")" = "lib/part3.c part1.c part2.old.c shop.c stock.c " ] ||
            { cat "$out.log" >&2; fail "$generator: not one line for the conversion of each source"; }
        if grep -q -e '-- Strings found --' -e "$counted" "$out.log"; then
            fail "$generator: farlift's list of literals is in the build log"
        fi
        grep -qxF "$counted" "$out/farlift/STOCK.log" ||
            fail "$generator: farlift's list for stock.c is not in farlift/STOCK.log"
        "$out/shop" >shop.out
        same expected.out shop.out "$generator: the converted program prints something else"

        cmake --build "$out" -j 8 >"$out.log" 2>&1
        [ "$(conversions "$out.log")" = "" ] || fail "$generator: a build with nothing changed converted again"

        # An edited source is converted and compiled again alone, and the program linked, as
        # the build tool records it (.ninja_log: a line for each output of a command, the
        # command's hash last) or prints it (make).
        logged=0
        [ ! -f "$out/.ninja_log" ] || logged=$(wc -l <"$out/.ninja_log")
        recount "(counted by $generator)"
        cmake --build "$out" -j 8 >"$out.log" 2>&1 || { cat "$out.log" >&2; fail "$generator: shop does not rebuild"; }
        if [ "$generator" = Ninja ]; then
            tail -n +$((logged + 1)) "$out/.ninja_log" >"$out.ran"
            redone="$(cut -f 4 "$out.ran" | grep -E '\.(fs|o)$' | sed 's|.*/||' | sort -u | tr '\n' ' ')"
            redone+="in $(cut -f 5 "$out.ran" | sort -u | wc -l) steps"
            expected_redone="STOCK.fs STOCK.fs.o in 3 steps"
        else
            redone="$(steps "$out.log" 'Converting|Building C object' 's/.*Converting (.*) with farlift/\1/; s|.*/||')"
            redone+="in $(grep -cE '^\[ *[0-9]+%\] (Converting|Building|Linking)' "$out.log") steps"
            expected_redone="STOCK.fs.o stock.c in 3 steps"
        fi
        [ "$redone" = "$expected_redone" ] ||
            { cat "$out.log" >&2; fail "$generator: an edited source redid '$redone', not its own conversion and compile alone"; }
        "$out/shop" >shop.out
        same expected.out shop.out "$generator: the rebuilt program prints something else"

        # Once a touched source has been converted again, the next build has nothing to do,
        # whatever farlift did with outputs whose bytes stay the same.
        touch stock.c
        cmake --build "$out" -j 8 >"$out.log" 2>&1 || { cat "$out.log" >&2; fail "$generator: shop does not rebuild"; }
        [ "$(conversions "$out.log")" = "stock.c " ] || fail "$generator: a touched source was not converted again"
        cmake --build "$out" -j 8 >"$out.log" 2>&1
        [ "$(conversions "$out.log")" = "" ] || fail "$generator: the build after converting a touched source converted again"

        # A conversion that fails fails the build, with farlift's message.
        rm "$out/farlift/STOCK.fs"
        mkdir "$out/farlift/STOCK.fs"
        touch -d '-1 minute' "$out/farlift/STOCK.fs"
        touch stock.c
        if cmake --build "$out" >"$out.log" 2>&1; then
            fail "$generator: a failed conversion built"
        fi
        grep -q "Cannot create .*STOCK.fs" "$out.log" ||
            { cat "$out.log" >&2; fail "$generator: a failed conversion does not say why"; }
        if cmake --build "$out" >"$out.log" 2>&1; then
            fail "$generator: the build after a failed conversion built"
        fi
        rmdir "$out/farlift/STOCK.fs"

        # Two programs that share a source: it is converted once, by one step, for both.
        shared=$work/shared-${generator// /-}
        mkdir "$shared"
        cp shop.c stock.c stock.h "$shared"
        printf '#include <stdio.h>\n#include "stock.h"\nint main(void) { printf("%%d kinds\\n", stock_count()); return 0; }\n' \
            >"$shared/count.c"
        printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' 'project(shared C)' 'find_package(farlift REQUIRED)' \
            'farlift_convert(SHOP shop.c stock.c)' 'farlift_convert(COUNT count.c stock.c)' \
            'add_executable(shop ${SHOP})' 'add_executable(count ${COUNT})' >"$shared/CMakeLists.txt"
        cmake -S "$shared" -B "$shared/build" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_FLAGS=-Dfar= \
            >"$shared.log" 2>&1 || { cat "$shared.log" >&2; fail "$generator: two programs that share a source do not configure"; }
        cmake --build "$shared/build" -j 8 >"$shared.log" 2>&1 ||
            { cat "$shared.log" >&2; fail "$generator: two programs that share a source do not build"; }
        [ "$(conversions "$shared.log")" = "count.c shop.c stock.c " ] ||
            { cat "$shared.log" >&2; fail "$generator: a source two programs share was not converted once"; }
        "$shared/build/shop" >shop.out
        same expected.out shop.out "$generator: a program that shares a source prints something else"
        [ "$("$shared/build/count")" = "3 kinds" ] || fail "$generator: the other program that shares a source prints something else"
        # Options for farlift: with --pointers, a header read for types is a dependency of the
        # conversion, and an edit there converts again the source that includes it, and no
        # other; a compile error after a joined literal names the original source and its line.
        typed=$work/typed-${generator// /-}
        mkdir -p "$typed/include"
        printf 'typedef char *PSTR;\n' >"$typed/include/types.h"
        printf '#include <stdio.h>\n#include "types.h"\nint other(void);\nstatic PSTR hello = "Hello"\n    ", typed";\nint main(void) { puts(hello); return other(); }\n' \
            >"$typed/hello.c"
        printf '#include <stdio.h>\nint other(void) { return puts("other") < 0; }\n' >"$typed/other.c"
        printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' 'project(typed C)' 'find_package(farlift REQUIRED)' \
            'farlift_convert(HELLO hello.c other.c OPTIONS --pointers -I ${CMAKE_CURRENT_SOURCE_DIR}/include)' \
            'add_executable(hello ${HELLO})' 'target_include_directories(hello PRIVATE include)' >"$typed/CMakeLists.txt"
        cmake -S "$typed" -B "$typed/build" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_C_FLAGS=-Dfar= \
            >"$typed.log" 2>&1 || { cat "$typed.log" >&2; fail "$generator: a project with OPTIONS does not configure"; }
        cmake --build "$typed/build" >"$typed.log" 2>&1 || { cat "$typed.log" >&2; fail "$generator: a project with OPTIONS does not build"; }
        [ "$("$typed/build/hello" | tr '\n' ' ')" = "Hello, typed other " ] ||
            fail "$generator: the program converted with OPTIONS prints something else"
        grep -qF 'char far helloFarString0[]="Hello, typed";' "$typed/build/farlift/HELLO.fsh" ||
            fail "$generator: --pointers did not reach farlift through OPTIONS"
        printf '/* the types */\ntypedef char *PSTR;\n' >"$typed/include/types.h"
        cmake --build "$typed/build" >"$typed.log" 2>&1 || { cat "$typed.log" >&2; fail "$generator: no build after a header's edit"; }
        [ "$(conversions "$typed.log")" = "hello.c " ] || { cat "$typed.log" >&2; fail "$generator: an edited header read for types did not convert again"; }
        if grep -q 'OTHER.fs' "$typed.log"; then
            cat "$typed.log" >&2
            fail "$generator: an edited header compiled a source again that does not include it"
        fi
        printf '#include <stdio.h>\n#include "types.h"\nint other(void);\nstatic PSTR hello = "Hello"\n    ", typed";\nint planted = ;\nint main(void) { puts(hello); return other(); }\n' \
            >"$typed/hello.c"
        if cmake --build "$typed/build" >"$typed.log" 2>&1; then
            fail "$generator: a source with an error built"
        fi
        grep -qF "$typed/hello.c:6:" "$typed.log" ||
            { cat "$typed.log" >&2; fail "$generator: the compile error does not name the original source's line 6"; }
        echo "ok   CMake with $generator: build, nothing to do, one source rebuilt alone, a touch, a failure, a shared source, options, a header, errors at the original's lines"
    done
    echo "ok   CMake: the lists farlift_convert refuses"
    ;;
*)
    fail "mode must be make, bcc or cmake"
    ;;
esac
