#!/usr/bin/env bash
# Compiles every source of a folder before and after conversion, in every configuration the
# source names on its first line:
#   /* configurations: | -DWIDE | -DDEBUG -DWIDE */         no flags, -DWIDE, -DDEBUG -DWIDE
#   /* configurations: | -DCOLOR; rerun */                  and convert the output once more
# and beyond them with each name that its #if, #ifdef, #ifndef and #elif lines test defined
# alone (-DNAME), wherever the original compiles so.
# With "rerun", the converted source is kept as the new source (named STEM.fs.EXT, so that
# the stem stays) and converted again over the header the first run left. Every source is
# converted twice over: as farlift converts by default, and with --pointers.
#   check_compile_corpus.sh FARLIFT SOURCE_DIR
# The sources are the folder's .c, .h and .cpp files; the folder is copied into a temporary one
# for each run, so that a source's own headers (and a header left by an earlier run) are there.
# A source that does not compile as it stands is a fault of the corpus. The converted source
# must compile wherever the original did, and its lines, and those of the header, end as the
# source's do. Every failure is reported with its file, configuration and diagnostic.
set -uo pipefail
farlift=$(realpath "$1")
corpus=$(realpath "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

compile_limit=60 convert_limit=30
# far and huge are keywords of the 16-bit compilers only; the header's pragma is theirs too.
base_flags=(-fsyntax-only -Dfar= -D_far= -D__far= -Dhuge= -D_huge= -D__huge= -Wno-unknown-pragmas)
# What newer C compilers refuse, refused here too: a comment ended early hides prototypes.
c_flags=(-Werror=implicit-function-declaration -Werror=int-conversion -Werror=incompatible-pointer-types)
failures=()

fault() { failures+=("$1${options:+ ($options)}"); echo "FAIL $1${options:+ ($options)}" >&2; }
indent() { sed 's/^/    | /' >&2; }
upper() { LC_ALL=C tr '[:lower:]' '[:upper:]' <<<"$1"; }

# Prints crlf, lf, mixed or none: how the lines of a file end.
line_ends() {
    local lf crlf
    lf=$(tr -cd '\n' <"$1" | wc -c)
    crlf=$(LC_ALL=C grep -c $'\r$' "$1")
    if [ "$lf" = 0 ]; then echo none
    elif [ "$crlf" = "$lf" ]; then echo crlf
    elif [ "$crlf" = 0 ]; then echo lf
    else echo mixed
    fi
}

# Prints the names a source's #if, #ifdef, #ifndef and #elif lines test, once each, in order.
tested_names() {
    LC_ALL=C sed -n 's@/[/*].*@@; s/^[ \t]*#[ \t]*\(if\|ifdef\|ifndef\|elif\)\([^A-Za-z0-9_].*\)$/\2/p' "$1" |
        LC_ALL=C grep -oE '[A-Za-z_][A-Za-z0-9_]*' | grep -vx defined | awk '!seen[$0]++'
}

# Names a configuration in messages.
label() {
    local words
    read -r -a words <<<"$1"
    echo "[${words[*]:-no flags}]"
}

# compile WHAT FILE FLAGS [WHY]: compiles FILE in the configuration FLAGS (one string of
# words); when it does not compile, fails with the start of the compiler's words (once, where
# configurations fail alike), farlift's warnings (for a converted source) and WHY.
compile() {
    local what=$1 file=$2 flags=$3 why=${4:-} out status
    # shellcheck disable=SC2086 # the configuration is words
    out=$(timeout "$compile_limit" "$compiler" "${base_flags[@]}" "${lang_flags[@]}" $flags -x "$lang" \
        -I "$(dirname "$file")" "$file" 2>&1)
    status=$?
    [ "$status" = 0 ] && return
    if [ "$status" = 124 ]; then
        fault "$name $(label "$flags"): $compiler on $what did not finish within $compile_limit s"
        return 1
    fi
    fault "$name $(label "$flags"): $what does not compile${why:+; $why}"
    out=$(head -n 24 <<<"${out//"$work/"/}")
    if [ "$out" = "$last_diagnostic" ]; then
        echo "    (the same diagnostic as in $last_failed)" >&2
        return 1
    fi
    last_diagnostic=$out last_failed=$(label "$flags")
    indent <<<"$out"
    if [ -s "$file.warned" ]; then
        echo "    farlift warned:" >&2
        indent <"$file.warned"
    fi
    return 1
}

# compile_quietly FILE FLAGS: whether FILE compiles in the configuration FLAGS.
compile_quietly() {
    # shellcheck disable=SC2086 # the configuration is words
    timeout "$compile_limit" "$compiler" "${base_flags[@]}" "${lang_flags[@]}" $2 -x "$lang" -I "$(dirname "$1")" "$1" \
        >/dev/null 2>&1
}

# convert DIR SOURCE WHAT: runs farlift on SOURCE in DIR; checks its status, that the first
# run moved something, and the line ends of both outputs.
convert() {
    local dir=$1 source=$2 what=$3 had_header=no before=0 after status ends
    if [ -f "$dir/$stem.fsh" ]; then
        had_header=yes
        before=$(grep -c '^char far ' "$dir/$stem.fsh")
    fi
    # shellcheck disable=SC2086 # the options are words
    (cd "$dir" && timeout "$convert_limit" "$farlift" $options "$source" >"$stem.fs.listed" 2>"$stem.fs.warned")
    status=$?
    if [ "$status" = 124 ]; then
        fault "$name: farlift on $what did not finish within $convert_limit s"
        return 1
    elif [ "$status" != 0 ]; then
        fault "$name: farlift on $what exited with $status"
        indent <"$dir/$stem.fs.listed"
        indent <"$dir/$stem.fs.warned"
        return 1
    fi
    after=$(grep -c '^char far ' "$dir/$stem.fsh")
    if [ "$what" = "$name" ] && [ "$after" -le "$before" ]; then
        fault "$name: no literal moved, so the corpus checks nothing here"
    fi
    ends=$(line_ends "$dir/$stem.fs")
    [ "$ends" = "$source_ends" ] ||
        fault "$name: the lines of $stem.fs from $what end $ends, those of the source $source_ends"
    ends=$(line_ends "$dir/$stem.fsh")
    if [ "$ends" = mixed ]; then
        fault "$name: the lines of $stem.fsh after $what end mixed, in CR LF and in LF alone"
    elif [ "$had_header" = no ] && [ "$ends" != "$source_ends" ]; then
        fault "$name: the new $stem.fsh from $what ends its lines $ends, the source $source_ends"
    fi
}

# check_source FILE: every configuration of one source, first run and rerun.
check_source() {
    local file=$1 line configs config first rerun=no dir failed_before=${#failures[@]}
    name=$(basename "$file")
    local base=${name%%.*} ext=${name##*.}
    stem=$(upper "$base")
    case $ext in
    c | h) compiler=gcc lang=c lang_flags=("${c_flags[@]}") ;;
    *) compiler=g++ lang=c++ lang_flags=() ;;
    esac
    IFS= read -r line <"$file"
    line=${line%$'\r'}
    if [[ ! $line =~ ^/\*\ configurations:(.*)\*/$ ]]; then
        fault "$name: its first line must be /* configurations: ... */, the corpus's fault"
        return
    fi
    configs=${BASH_REMATCH[1]}
    if [[ $configs == *";"* ]]; then
        [ "$(sed 's/^ *//; s/ *$//' <<<"${configs#*;}")" = rerun ] ||
            { fault "$name: after ';' on its first line only 'rerun' may stand"; return; }
        rerun=yes
        configs=${configs%%;*}
    fi
    IFS='|' read -r -a configs <<<"$configs"
    source_ends=$(line_ends "$file")
    [ "$source_ends" != mixed ] || { fault "$name: the corpus source itself mixes line ends"; return; }

    dir=$work/${options:-default}/$base/first
    mkdir -p "$dir" && cp -p "$corpus"/* "$dir"/
    last_diagnostic=
    for config in "${configs[@]}"; do
        compile "the original" "$dir/$name" "$config" "the corpus must compile as it stands: mend the source"
    done
    [ "${#failures[@]}" = "$failed_before" ] || return
    # Each name tested alone, where the original compiles so.
    local tested listed words
    while IFS= read -r tested; do
        listed=no
        for config in "${configs[@]}"; do
            read -r -a words <<<"$config"
            [ "${words[*]}" = "-D$tested" ] && listed=yes
        done
        [ $listed = yes ] || ! compile_quietly "$dir/$name" "-D$tested" || configs+=("-D$tested")
    done < <(tested_names "$file")
    convert "$dir" "$name" "$name" || return
    last_diagnostic=
    for config in "${configs[@]}"; do
        compile "$stem.fs" "$dir/$stem.fs" "$config"
    done
    [ "$rerun" = yes ] || { report_source "$failed_before" "${#configs[@]}" "first run"; return; }
    [ "${#failures[@]}" = "$failed_before" ] ||
        { echo "     $name: no rerun, since the first run's output is wrong" >&2; return; }

    # Convert once: the converted source becomes the source and is converted again.
    first=$dir dir=$work/${options:-default}/$base/rerun
    mkdir -p "$dir" && cp -p "$first"/* "$dir"/
    mv "$dir/$stem.fs" "$dir/$base.fs.$ext"
    convert "$dir" "$base.fs.$ext" "$base.fs.$ext" || return
    last_diagnostic=
    for config in "${configs[@]}"; do
        compile "$stem.fs after a rerun" "$dir/$stem.fs" "$config"
    done
    report_source "$failed_before" "${#configs[@]}" "first run and rerun"
}

report_source() {
    [ "${#failures[@]}" = "$1" ] && echo "ok   $name ($2 configurations, $3${options:+, $options})"
}

shopt -s nullglob
sources=("$corpus"/*.c "$corpus"/*.h "$corpus"/*.cpp)
[ "${#sources[@]}" != 0 ] || { echo "FAIL: no .c, .h or .cpp source in $corpus" >&2; exit 1; }
for options in "" --pointers; do
    for file in "${sources[@]}"; do
        check_source "$file"
    done
done

if [ "${#failures[@]}" != 0 ]; then
    echo >&2
    echo "${#failures[@]} failures:" >&2
    printf '  %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "all ${#sources[@]} sources compile after conversion in every configuration, with --pointers too"
