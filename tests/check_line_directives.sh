#!/usr/bin/env bash
# Compiles converted sources with --line-directives that hold an error planted after a place
# where a moved literal dropped line ends: gcc must name the original source, as given on
# farlift's command line, and the error's line in it.
#   check_line_directives.sh FARLIFT
set -uo pipefail
farlift=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME LINE TEXT: writes TEXT (printf's escapes) as the source NAME, whose error stands on
# line LINE, converts it and compiles the converted source.
check() {
    local name=$1 line=$2 dir out stem
    dir=$work/case$((++cases))
    mkdir -p "$dir/$(dirname "$name")"
    printf "$3" >"$dir/$name"
    stem=$(basename "$name")
    stem=$(LC_ALL=C tr '[:lower:]' '[:upper:]' <<<"${stem%%.*}")
    if ! (cd "$dir" && timeout 30 "$farlift" --line-directives -- "$name" >/dev/null); then
        echo "FAIL $name: farlift failed"; failures=$((failures + 1)); return
    fi
    out=$(cd "$dir" && timeout 30 gcc -fsyntax-only -Dfar= -Wno-unknown-pragmas -x c "$(dirname "$name")/$stem.fs" 2>&1)
    if ! grep -qF -- "$name:$line:" <<<"$out"; then
        echo "FAIL $name: the error is not told on $name:$line:"
        sed 's/^/    | /' <<<"$out" | head -n 8
        failures=$((failures + 1))
    else
        echo "ok   $name:$line"
    fi
}

cases=0
planted='int planted = ;\n'
check src/joined.c 6 "#include <stdio.h>\nint main(void)\n{\n    puts(\"one \"\n         \"two\");\n    $planted}\n"
check src/comment.c 5 "void puts(const char *);\nvoid f(void) { puts(\"a\" /* spanning\n   lines */ \"b\"\n  \"c\"); }\n$planted"
check crlf.c 4 "void puts(const char *);\r\nvoid f(void) { puts(\"a\"\r\n \"b\"); }\r\n$planted"
check held.c 8 "int printf(const char *, ...);\nvoid f(void) { printf(\"x\"\n\n#ifdef NEVER\n, 1\n#endif\n); }\n$planted"
check define.c 3 "#define M puts(\"a\" \\\\\n \"b\")\nvoid puts(const char *);\n$planted"
check 'we"ird/a.c' 4 "void puts(const char *);\nvoid f(void) { puts(\"a\"\n\"b\"); }\n$planted"
check 'back\slash.c' 4 "void puts(const char *);\nvoid f(void) { puts(\"a\"\n\"b\"); }\n$planted"

[ "$failures" = 0 ] || { echo "$failures of $cases failed"; exit 1; }
echo "all $cases converted sources name the original's lines"
