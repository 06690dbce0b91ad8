#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as Debian would: what it holds,
# that its farlift runs, its copyright file against LICENSE, and lintian without an error or a
# warning (the statically linked program is the one override, with its reason).
#   check_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(realpath "$1")
build=$(realpath "$2")

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v lintian >/dev/null || fail "the package check needs lintian: run tools/install-test-tools"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack does not build the package"; }
deb=$(echo "$work"/farlift_*.deb)
[ -f "$deb" ] || fail "cpack wrote no farlift_*.deb"

contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/farlift ./usr/share/man/man1/farlift.1.gz ./usr/share/doc/farlift/copyright \
    ./usr/share/doc/farlift/changelog.gz ./usr/share/cmake/farlift/farliftConfig.cmake \
    ./usr/share/cmake/farlift/farlift-convert-step.cmake; do
    grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
done

unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
zcat "$unpacked/usr/share/man/man1/farlift.1.gz" | cmp -s - "$build/farlift.1" ||
    fail "the package's manual is not the build's farlift.1"
printf 'int main(void) { return puts("packed"); }\n' >"$work/packed.c"
"$unpacked/usr/bin/farlift" "$work/packed.c" >/dev/null || fail "the package's farlift does not run"
grep -qx 'char far packedFarString0\[\]="packed";' "$work/PACKED.fsh" ||
    fail "the package's farlift did not write the far string"

# The licence's terms, as the copyright file spells a long field (a space before each line, a
# lone '.' for an empty one), are those of LICENSE.
python3 - "$unpacked/usr/share/doc/farlift/copyright" "$source_dir/LICENSE" <<'EOF' ||
import sys
copyright, licence = (open(name).read() for name in sys.argv[1:])
assert "\nCopyright: 2026 the farlift authors\n" in copyright, "no Copyright field"
field = copyright.split("\nLicense: Expat\n", 1)[1]
terms = "".join("\n" if line == " .\n" else line[1:] for line in field.splitlines(True))
if terms != licence[licence.index("Permission "):]:
    sys.exit("the copyright file's terms are not LICENSE's")
EOF
    fail "the copyright file does not carry LICENSE"

lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian finds errors or warnings in the package"; }
echo "ok   the Debian package: contents, its farlift, copyright, lintian"
