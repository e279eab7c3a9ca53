#!/bin/sh
# Checks the built DLL's tables, as objdump reads them: the export table holds
# exactly the names and ordinals of the export list under the module name it
# gives, and the DLL imports nothing but Windows' own DLLs, so that a host is
# never asked for a GCC, C++ or pthread runtime DLL.
#   check_dll_tables.sh OBJDUMP DLL EXPORT_LIST
set -eu
objdump=$1
nm=$2
dll=$3
export_list=$4

tables=$("$objdump" -p "$dll")

expected_module=$(sed -n 's/^LIBRARY[ \t]\{1,\}\([^ \t]*\).*/\1/p' "$export_list" | tr -d '\r')
module=$(printf '%s\n' "$tables" | sed -n 's/^Name[ \t]\{1,\}[0-9a-fA-F]\{1,\}[ \t]\{1,\}\(.*\)$/\1/p' | head -n 1)
[ "$module" = "$expected_module" ] || { echo "module name is '$module', not '$expected_module'" >&2; exit 1; }

expected=$(sed -n 's/^[ \t]\{1,\}\([A-Za-z_][A-Za-z0-9_]*\)[ \t]\{1,\}@\([0-9]\{1,\}\).*/\2 \1/p' "$export_list" | sort)
base=$(printf '%s\n' "$tables" | sed -n 's/^Export Address Table -- Ordinal Base \([0-9]\{1,\}\).*/\1/p')
exported=$(printf '%s\n' "$tables" |
  awk -v base="$base" '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                       on && /^[ \t]*\[ *[0-9]+\]/ { gsub(/[][]/, " "); print $1 + base, $2; next }
                       on { exit }' | sort)
if [ "$exported" != "$expected" ]; then
  printf 'export table differs from %s\nexpected:\n%s\nexported:\n%s\n' "$export_list" "$expected" "$exported" >&2
  exit 1
fi

imports=$(printf '%s\n' "$tables" | sed -n 's/^[ \t]*DLL Name: \(.*\)$/\1/p' | tr -d '\r')
for import in $imports; do
  case $(printf '%s' "$import" | tr 'A-Z' 'a-z') in
    kernel32.dll|msvcrt.dll|ucrtbase.dll|api-ms-win-crt-*.dll) ;;
    *) echo "the DLL imports $import, which is not part of Windows" >&2; exit 1 ;;
  esac
done
math_pattern='^_\{0,1\}\(cos\|sin\|atan\|sincos\|tan\|atan2\)[fl]\{0,1\}$'
imported_math=$(printf '%s\n' "$tables" |
  awk '/^[ \t]*DLL Name:/ { on = 1; next } on && NF == 2 && $1 ~ /^[0-9a-fA-F]+$/ { print $2 }' |
  tr -d '\r' | sed -n "/$math_pattern/p")
linked_math=$("$nm" "$dll" | awk '$2 == "T" || $2 == "t" { print $3 }' | sed -n "/$math_pattern/p")
if [ -n "$imported_math$linked_math" ]; then
  echo "the DLL takes $(echo $imported_math $linked_math) from the C runtime" >&2
  exit 1
fi
echo "module $module; exports (ordinal name): $(echo $exported | tr '\n' ' '); imports: $(echo $imports)"
