#!/bin/sh
# Removes what `make install` installed: each file listed in CMake's
# install manifest (paths without DESTDIR, so it is given again), then the
# program's own share and doc folders when they are left empty. Folders
# other packages use (games/, share/man/man6) stay.
# Usage: uninstall.sh MANIFEST [DESTDIR]
set -u
manifest=$1
destdir=${2:-}
[ -f "$manifest" ] || { echo "uninstall: nothing installed from this build ($manifest is missing)"; exit 1; }
status=0
# The manifest's last line has no line end.
while IFS= read -r f || [ -n "$f" ]; do
  [ -n "$f" ] || continue
  path=$destdir$f
  if [ -e "$path" ] || [ -L "$path" ]; then
    rm -f -- "$path" && echo "Removed $path" || status=1
  fi
  case $f in
    */share/vorrel/* | */share/doc/vorrel/*) echo "${path%/*}" ;;
  esac >>"$manifest.dirs"
done <"$manifest"
if [ -f "$manifest.dirs" ]; then
  sort -u "$manifest.dirs" | while IFS= read -r d; do
    rmdir -- "$d" 2>/dev/null && echo "Removed $d/"
  done
  rm -f -- "$manifest.dirs"
fi
[ "$status" = 0 ] && rm -f -- "$manifest"
exit "$status"
