#!/bin/sh
# Checks the built shared library's boundary: it exports exactly the names of
# the export list, needs nothing at run time beyond the C library, its math
# library and the dynamic loader, and calls cos and sin rather than a sincos
# that the compiler merged them into (whose last bits may differ).
#   check_library_exports.sh LIBRARY EXPORT_LIST [NM [READELF]]
set -eu
library=$1
export_list=$2
nm=${3:-nm}
readelf=${4:-readelf}

expected=$(sed -n 's/^[ \t]\{1,\}\([A-Za-z_][A-Za-z0-9_]*\)[ \t]\{1,\}@[0-9]\{1,\}.*/\1/p' "$export_list" | sort)
exported=$("$nm" -D --defined-only "$library" | awk '{ print $NF }' | sort)
if [ "$exported" != "$expected" ]; then
  printf 'exported symbols differ from %s\nexpected:\n%s\nexported:\n%s\n' "$export_list" "$expected" "$exported" >&2
  exit 1
fi
for name in $expected; do
  "$nm" -D --defined-only "$library" | grep -q " T $name\$" || { echo "$name is not an exported function" >&2; exit 1; }
done

needed=$("$readelf" -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in $needed; do
  case $lib in
    libc.so.*|libm.so.*|ld-linux*.so.*) ;;
    *) echo "the library needs $lib at run time" >&2; exit 1 ;;
  esac
done
if "$nm" -D --undefined-only "$library" | grep -q 'sincos'; then
  echo "the library calls sincos: the compiler merged a cos and a sin" >&2
  exit 1
fi
echo "exports: $(echo $exported); needs: $(echo $needed)"
