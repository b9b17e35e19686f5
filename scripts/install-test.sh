#!/bin/bash
# Installs the library into a temporary prefix and builds the two client
# programs of tests/class (C and C++) against the installed package, once
# through CMake's find_package(quillbox) and once through pkg-config, and runs
# each on a sample table.
#   scripts/install-test.sh [BUILD_DIR]   (default build-release, configured
#                                          and built when it is not there)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-packages.sh
ensure_packages cmake g++ make pkg-config

build=${1:-build-release}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLBOX_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target quillbox quillbox_tool >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
table=tests/data/people3.dbf

fail() { echo "FAIL: $*" >&2; exit 1; }

# What the package holds: the library under its soname, headers, tool, the
# CMake package and the pkg-config file.
library=$(find "$prefix" -name 'libquillbox.so.*.*.*')
[ -n "$library" ] || fail "no versioned libquillbox.so in $prefix"
libdir=$(dirname "$library")
soname=$(objdump -p "$library" | awk '/SONAME/ {print $2}')
[ -e "$libdir/$soname" ] && [ -e "$libdir/libquillbox.so" ] || fail "libquillbox.so and $soname are not beside $library"
for header in export.h result_codes.h som.h vellum.h vellum.hpp engine.h; do
  [ -f "$prefix/include/quillbox/$header" ] || fail "quillbox/$header is not installed"
done
[ -f "$libdir/cmake/quillbox/quillboxConfig.cmake" ] || fail "no CMake package"
[ -f "$libdir/pkgconfig/quillbox.pc" ] || fail "no quillbox.pc"
"$prefix/bin/quillbox" info "$table" >/dev/null || fail "the installed tool can't read $table"
version=$(sed -n 's/^Version: //p' "$libdir/pkgconfig/quillbox.pc")
[ "$("$prefix/bin/quillbox" --version)" = "quillbox $version" ] || fail "quillbox --version is not $version"
exported=$(nm -D --defined-only "$library" | wc -l)
[ "$exported" -lt 100 ] || fail "the library exports $exported symbols"
echo "installed: $(basename "$library") (soname $soname, $exported exported symbols), headers, tool $version"

run_clients() {  # FOLDER HOLDING c_client AND cpp_client, HOW THEY WERE BUILT
  for client in c_client cpp_client; do
    "$1/$client" "$table" "$work/$client.dbf" >/dev/null || fail "$client built with $2"
  done
  echo "C and C++ clients built with $2 read $table"
}

# CMake: the consumer project of tests/install.
cmake -S tests/install -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cmake" -j2 >/dev/null
run_clients "$work/cmake" "find_package(quillbox)"

# pkg-config, with the compilers called by hand.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
mkdir "$work/pkg"
rpath="-Wl,-rpath,$(pkg-config --variable=libdir quillbox)"
cc -std=c11 -Wall -Wextra -o "$work/pkg/c_client" tests/class/c_client.c \
  $(pkg-config --cflags --libs quillbox) "$rpath"
c++ -std=c++20 -Wall -Wextra -o "$work/pkg/cpp_client" tests/class/cpp_client.cc \
  $(pkg-config --cflags --libs quillbox) "$rpath"
run_clients "$work/pkg" "pkg-config"
echo "the installed package works"
