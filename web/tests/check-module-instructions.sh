#!/bin/sh
# check-module-instructions.sh OBJDUMP SIMD128_MODULE SCALAR_MODULE
# Reads both modules' code back and fails where an instruction could round
# otherwise than the native build: a fused or relaxed one (relaxed SIMD's
# madd, nmadd, min, max, ...) in either; a vector instruction in the scalar
# module; and, as a check that SIMD128 is in use at all, a SIMD128 module
# without the f64x2 arithmetic of the kernel's window sums.
set -eu
objdump=$1 simd=$2 scalar=$3
instructions() {
  "$objdump" -d "$1" | awk -F'\t' 'NF >= 2 { split($2, word, " "); if (word[1] != "") print word[1] }' | sort -u
}
status=0
for module in "$simd" "$scalar"; do
  used=$(instructions "$module")
  [ -n "$used" ] || { echo "FAILED: no code read from $module"; exit 1; }
  bad=$(printf '%s\n' "$used" | grep -E 'relaxed|madd|nmadd|fma|fms' || true)
  [ -z "$bad" ] || { echo "FAILED: $module uses fused or relaxed instructions:" $bad; status=1; }
done
vectors=$(instructions "$scalar" | grep -E '^(v128|[if](8x16|16x8|32x4|64x2))\.' || true)
[ -z "$vectors" ] || { echo "FAILED: the scalar module uses SIMD128:" $vectors; status=1; }
for needed in f64x2.add f64x2.mul f64x2.div f64x2.sqrt; do
  instructions "$simd" | grep -qx "$needed" || { echo "FAILED: the SIMD128 module has no $needed"; status=1; }
done
[ $status -ne 0 ] || echo "both modules: no fused or relaxed instruction; SIMD128 in one, none in the other"
exit $status
