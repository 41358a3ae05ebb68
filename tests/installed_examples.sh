#!/bin/sh
# Installs the build into a temporary prefix and builds and runs the examples
# against it: through the CMake package (shared and static library, from a
# project in C alone and from C++17 too) and through pkg-config (shared with
# a run-time path, and fully static). Any failure fails the test.
#   installed_examples.sh BUILD_DIR EXAMPLES_DIR C_COMPILER CXX_COMPILER
set -eu
build=$1 examples=$2 cc=$3 cxx=$4
consumers=$(cd "$(dirname "$0")" && pwd)/consumers
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" > "$tmp/install.log"
for f in include/aedqds/aedqds.hpp include/aedqds/aedqds_c.h include/aedqds/aedqds_version.h \
  lib/libaedqds.a; do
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

c_lines() {
  check "$1" "largest 500.2256834707 smallest 0.8584958300" "deflated early: yes" \
    "status -4: argument 4: e is NULL or holds a NaN or infinite entry" "e[3] is not finite" \
    "library $(sed -n 's/^#define AEDQDS_VERSION_STRING "\(.*\)"/\1/p' \
      "$prefix/include/aedqds/aedqds_version.h"), header $(sed -n \
      's/^#define AEDQDS_VERSION_\(MAJOR\|MINOR\|PATCH\) //p' \
      "$prefix/include/aedqds/aedqds_version.h" | paste -sd.)"
}

for static in OFF ON; do
  out=$tmp/examples-$static
  cmake -S "$examples" -B "$out" -DCMAKE_PREFIX_PATH="$prefix" -DAEDQDS_STATIC=$static \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" > "$tmp/configure.log"
  cmake --build "$out" > "$tmp/build.log" || { cat "$tmp/build.log"; exit 1; }
  cpp_lines "$out/singular_values_cpp"
  c_lines "$out/singular_values_c"
done

# Consumers of their own (configure, build, run): a project in C alone with
# the static library; C++17 with the C header.
cmake_project() {  # name, source directory
  out=$tmp/$1
  cmake -S "$2" -B "$out" -DCMAKE_PREFIX_PATH="$prefix" -DEXAMPLES_DIR="$examples" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" > "$tmp/configure.log" ||
    { cat "$tmp/configure.log"; exit 1; }
  cmake --build "$out" > "$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; exit 1; }
}
cmake_project c_only "$consumers/c_only"
c_lines "$tmp/c_only/singular_values_c"
cmake_project cxx17 "$consumers/cxx17"
check "$tmp/cxx17/c_header_cxx17" "C++17 status 0 largest 4.260007"
# The C++ header under C++17 says what it needs.
printf '#include <aedqds/aedqds.hpp>\nint main() { return 0; }\n' > "$tmp/hpp17.cpp"
if "$cxx" -std=c++17 -fsyntax-only -I"$prefix/include" "$tmp/hpp17.cpp" 2> "$tmp/hpp17.log"; then
  echo "aedqds.hpp compiled as C++17"; exit 1
fi
grep -q "aedqds.hpp needs C++20" "$tmp/hpp17.log" || { cat "$tmp/hpp17.log"; exit 1; }

# pkg-config: the shared library found through the run-time path; then
# everything static, with what --static lists.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
libdir=$(pkg-config --variable=libdir aedqds)
"$cc" -std=c99 "$examples/singular_values.c" $(pkg-config --cflags --libs aedqds) \
  -Wl,-rpath,"$libdir" -o "$tmp/c_pkgconfig"
c_lines "$tmp/c_pkgconfig"
"$cc" -std=c99 -static "$examples/singular_values.c" $(pkg-config --static --cflags --libs aedqds) \
  -o "$tmp/c_static" 2> "$tmp/static.log" || { cat "$tmp/static.log"; exit 1; }
c_lines "$tmp/c_static"
if readelf -d "$tmp/c_static" 2>/dev/null | grep -q NEEDED; then
  echo "c_static needs shared libraries"; exit 1
fi
echo "installed package and examples: fine"
