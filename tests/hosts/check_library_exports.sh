#!/bin/sh
# Checks the built shared library's boundary: it exports exactly the names of
# the export list, needs nothing at run time beyond the C library, its math
# library and the dynamic loader, and takes no cos, sin or atan from the C
# runtime: the library computes them itself, so that every target and every
# C runtime gives the same bits. ALSO_NEEDED names libraries beyond those that
# this one may need (the price reader's zlib and libzstd), by their names
# before .so.
#   check_library_exports.sh LIBRARY EXPORT_LIST [NM [READELF [ALSO_NEEDED...]]]
set -eu
library=$1
export_list=$2
nm=${3:-nm}
readelf=${4:-readelf}
shift $(( $# < 4 ? $# : 4 ))
also_needed=$*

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
    *)
      allowed=no
      for name in $also_needed; do
        case $lib in "$name".so.*) allowed=yes ;; esac
      done
      [ $allowed = yes ] || { echo "the library needs $lib at run time" >&2; exit 1; }
      ;;
  esac
done
runtime_math=$("$nm" -D --undefined-only "$library" | awk '{ print $NF }' |
  sed -n '/^\(cos\|sin\|atan\|sincos\|tan\|atan2\)[fl]\{0,1\}\(@.*\)\{0,1\}$/p')
if [ -n "$runtime_math" ]; then
  echo "the library calls the C runtime's $(echo $runtime_math)" >&2
  exit 1
fi
echo "exports: $(echo $exported); needs: $(echo $needed)"
