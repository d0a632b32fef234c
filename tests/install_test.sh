#!/bin/bash
# `cmake --install` into a temporary DESTDIR, as `make install DESTDIR=...` does: every file in
# its place and nothing outside the prefix, each manual page rendering without a warning, and the
# installed emulator running the installed BASIC and its examples.
#
#   install_test.sh BUILD_DIR PREFIX
set -u
build=$1
prefix=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! DESTDIR="$stage" cmake --install "$build" >"$stage.log" 2>&1; then
    cat "$stage.log"; rm -f "$stage.log"; echo "FAIL: cmake --install"; exit 1
fi
rm -f "$stage.log"
root=$stage$prefix

for file in bin/tavi3 bin/tavi3-trace bin/tavi3-dis bin/tavi3-check \
            share/tavi3/basic.bin share/tavi3/tavi3.inc share/tavi3/tavi3.cfg share/tavi3/hello.s \
            share/tavi3/examples/primes.bas share/tavi3/examples/guess.bas \
            share/man/man1/tavi3.1 share/man/man1/tavi3-tools.1 share/man/man1/tavi3-trace.1 \
            share/man/man1/tavi3-dis.1 share/man/man1/tavi3-check.1 \
            share/doc/tavi3/LICENSE share/doc/tavi3/README.md; do
    [ -f "$root/$file" ] || fail "$prefix/$file was not installed"
done
for program in tavi3 tavi3-trace tavi3-dis tavi3-check; do
    [ -x "$root/bin/$program" ] || fail "$prefix/bin/$program is not executable"
done
outside=$(find "$stage" -type f -not -path "$root/*")
[ -z "$outside" ] || fail "installed outside $prefix: $outside"

# Every page renders, with no warning from groff or man; each tool's name opens the tools' page.
for page in tavi3 tavi3-tools; do
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1" 2>"$stage/warnings")
    [ -s "$stage/warnings" ] && fail "man -l $page.1 warns: $(cat "$stage/warnings")"
    grep -q "^NAME" <<<"$text" || fail "man -l $page.1 shows no NAME section"
done
for tool in tavi3-trace tavi3-dis tavi3-check; do
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -M "$root/share/man" "$tool" 2>&1)
    grep -q "tavi3-trace, tavi3-dis, tavi3-check" <<<"$text" || fail "man $tool: $text"
done

# The installed emulator runs the installed BASIC and an installed example.
work=$stage/work
mkdir "$work"
cd "$work" || exit 1
printf 'print 6 * 7\nbye\n' | "$root/bin/tavi3" "$root/share/tavi3/basic.bin" >out 2>err
[ "$(cat out)" = $'End $0003\r' ] || fail "BASIC's end line: $(cat out)"
grep -q "^42" err || fail "BASIC printed: $(cat err)"
printf 'run\nbye\n' | "$root/bin/tavi3" --keys-file "$root/share/tavi3/examples/primes.bas" \
    "$root/share/tavi3/basic.bin" >out 2>err
grep -q "168 PRIMES" err || fail "primes.bas printed: $(tail -c 300 err)"

# Started where there is no basic.bin, it names the installed BASIC, which is there.
"$root/bin/tavi3" </dev/null >out 2>err
status=$?
[ $status -eq 1 ] || fail "no image: exit status $status"
grep -qF "our BASIC is installed as $prefix/share/tavi3/basic.bin)" err || fail "no image: $(cat err)"

[ $failures -eq 0 ] && echo "installed into DESTDIR under $prefix: all in place"
exit $((failures != 0))
