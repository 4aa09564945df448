#!/bin/sh
# Makes the Debian package from the build folder given, as `make deb` does
# but into a folder of its own, and fails when lintian has anything to say
# about it at error, warning or info level. A tag that is wrong for this
# package goes, with its reason, into tools/lintian-overrides.
# Usage: check_package.sh BUILD
set -u
build=$1
for tool in cpack lintian dpkg-shlibdeps flock; do
  command -v "$tool" >/dev/null || { echo "check_package.sh: $tool is not installed"; exit 1; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# CPack rewrites the build's install_manifest.txt: the install tests take
# turns with it.
umask 022  # the package's folders 0755, as `make deb` makes them
if ! flock "$build/install_test.lock" cpack --config "$build/CPackConfig.cmake" -B "$out" \
    >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
set -- "$out"/vorrel_*.deb
[ -f "$1" ] || { cat "$out/cpack.log"; echo "check_package.sh: no package was made"; exit 1; }
# The override's bytes are machine code, which comes and goes as the code
# changes: an override left unused then is no finding either.
lintian --display-info --fail-on error,warning,info --suppress-tags unused-override "$1" \
  >"$out/lintian.log" 2>&1
status=$?
# lintian run as root says so first; that is no finding.
grep -v '^running with root privileges' "$out/lintian.log" >"$out/findings"
if [ "$status" != 0 ] || [ -s "$out/findings" ]; then
  echo "lintian on $(basename "$1") (status $status):"
  cat "$out/findings"
  exit 1
fi
echo "lintian: $(basename "$1") has no tags"
