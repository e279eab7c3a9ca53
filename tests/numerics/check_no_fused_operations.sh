#!/bin/sh
# Fails if any of the given object files holds a fused multiply-add or
# multiply-subtract (x86's VFMADD, VFMSUB and VFNM* of any width, AArch64's
# FMADD, FMSUB, FNM* and FMLA, FMLS): each rounds once where the library's
# results round the product and the sum apart. The kernels for AVX2 and
# AVX-512 are compiled for instruction sets that have them; this shows that
# the flags keep them out.
#   check_no_fused_operations.sh OBJDUMP OBJECTS...
# OBJECTS: file names, or lists of them separated by semicolons (as CMake
# passes a target's objects).
set -eu
objdump=$1
shift
objects=$(printf '%s\n' "$@" | tr ';' '\n')
set -- $objects
disassembly=$("$objdump" -d --no-show-raw-insn "$@")
found=$(printf '%s\n' "$disassembly" | grep -E '[[:space:]](v?fn?m(add|sub)[0-9a-z]*|fml[as])[[:space:]]' || true)
if [ -n "$found" ]; then
  echo "fused multiply-adds in the library's code:"
  printf '%s\n' "$found" | head -20
  exit 1
fi
instructions=$(printf '%s\n' "$disassembly" | grep -c '^ *[0-9a-f]*:' || true)
echo "no fused multiply-add in $# object files ($instructions instructions)"
