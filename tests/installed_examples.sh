#!/bin/sh
# Installs the build into a temporary prefix and builds and runs the examples
# against it: through the CMake package (shared and static library) and
# through pkg-config. Any failure fails the test.
#   installed_examples.sh BUILD_DIR EXAMPLES_DIR C_COMPILER CXX_COMPILER
set -eu
build=$1 examples=$2 cc=$3 cxx=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" > "$tmp/install.log"
for f in include/aedqds/aedqds.hpp include/aedqds/aedqds_c.h lib/libaedqds.a; do
  test -f "$prefix/$f" || { echo "not installed: $f"; exit 1; }
done

check() {  # program, then the lines it must print
  prog=$1
  shift
  "$prog" > "$tmp/out"
  for want in "$@"; do
    grep -qxF "$want" "$tmp/out" || { echo "$prog printed:"; cat "$tmp/out"; echo "missing: $want"; exit 1; }
  done
}
cpp_lines() {
  check "$1" "largest 500.2256834707 smallest 0.8584958300" "deflated early: yes" \
    "same values in place: yes" "error: d[17] is NaN"
}

for static in OFF ON; do
  out=$tmp/examples-$static
  cmake -S "$examples" -B "$out" -DCMAKE_PREFIX_PATH="$prefix" -DAEDQDS_STATIC=$static \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" > "$tmp/configure.log"
  cmake --build "$out" > "$tmp/build.log" || { cat "$tmp/build.log"; exit 1; }
  cpp_lines "$out/singular_values_cpp"
  check "$out/singular_values_c" "largest 500.2256834707 smallest 0.8584958300" \
    "deflated early: yes" "status -4: argument 4: e is NULL or holds a NaN or infinite entry"
done

# pkg-config, shared library found through the run-time path.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
libdir=$(pkg-config --variable=libdir aedqds)
"$cc" -std=c99 "$examples/singular_values.c" $(pkg-config --cflags --libs aedqds) -lm \
  -Wl,-rpath,"$libdir" -o "$tmp/c_pkgconfig"
check "$tmp/c_pkgconfig" "largest 500.2256834707 smallest 0.8584958300"
echo "installed package and examples: fine"
