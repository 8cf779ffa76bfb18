#!/usr/bin/env bash
# The function that patches JUCE at configure time (cmake/JucePatches.cmake), run by CMake on a small modules
# folder of the test's own laid out like JUCE's: a unit that includes a file of its module, a file a patch
# changes, and through that file a header of another module that the patch changes too.
#  - the copies hold the patch's changes and their includes reach the right files: a relative include of a file
#    not copied names the module's file, one of a copied file stays relative, a module path of a copied file
#    becomes the copy's path relative to the includer, an include that is not beside the file (a generated
#    header) stays as it was; the preprocessed copy of the unit holds the patched code and no unpatched copy;
#  - the target compiles the copy of the unit in place of the module's;
#  - a reconfiguration that changes nothing rewrites no copy;
#  - a module whose text differs in a hunk's context stops the configuration, naming the patch and the hunk;
#  - a unit that no longer includes a patched file stops it too.
#   juce-patches.sh CMAKE JUCE_PATCHES_CMAKE
set -euo pipefail
cmake=$1
function_file=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane3-juce-patches-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "$1" >&2; exit 1; }
# CMake wraps its messages: a log's words on one line.
words() { tr -s ' \n' '  ' < "$1"; }

mkdir -p project/cmake modules/juce_m/native modules/juce_n generated/missing
cp "$function_file" project/cmake/
cat > modules/juce_m/juce_m.cpp <<'UNIT'
#include "juce_m.h"
#include "native/juce_x.cpp"
#include "missing/generated.h"
 #include <juce_m/juce_m.h>
UNIT
printf '#pragma once\nint moduleHeader();\n' > modules/juce_m/juce_m.h
cat > modules/juce_m/native/juce_x.cpp <<'PATCHED'
#include "../juce_m.h"
#include <juce_n/juce_n_common.h>

int behaviour()
{
    return 1;
}
PATCHED
printf '#pragma once\ninline int common() { return 10; }\n' > modules/juce_n/juce_n_common.h
printf 'int generated();\n' > generated/missing/generated.h
cat > project/cmake/juce_m.patch <<'PATCH'
What this patch changes, as every patch lists it at its top.

--- a/juce_m/native/juce_x.cpp
+++ b/juce_m/native/juce_x.cpp
@@ -3,5 +3,5 @@
 
 int behaviour()
 {
-    return 1;
+    return 2;
 }
--- a/juce_n/juce_n_common.h
+++ b/juce_n/juce_n_common.h
@@ -1,2 +1,2 @@
 #pragma once
-inline int common() { return 10; }
+inline int common() { return 20; }
PATCH
cat > project/CMakeLists.txt <<PROJECT
cmake_minimum_required(VERSION 3.22)
project(JucePatches NONE)
set(JUCE_MODULES_DIR "$work/modules")
add_library(juce_m INTERFACE)
target_sources(juce_m INTERFACE "\${JUCE_MODULES_DIR}/juce_m/juce_m.cpp")
include(cmake/JucePatches.cmake)
orvane3_patch_juce(juce_m/juce_m.cpp juce_m.patch juce_m/native/juce_x.cpp juce_n/juce_n_common.h)
get_target_property(sources juce_m INTERFACE_SOURCES)
get_property(units GLOBAL PROPERTY ORVANE3_PATCHED_JUCE_UNITS)
file(WRITE "\${CMAKE_BINARY_DIR}/sources.txt" "\${sources}\n")
file(WRITE "\${CMAKE_BINARY_DIR}/units.txt" "\${units}\n")
PROJECT

"$cmake" -S project -B build > configure.log 2>&1 || { cat configure.log >&2; fail "the configuration failed"; }
copies=$work/build/juce-patched/juce_m
expect_line() { grep -qxF -- "$2" "$1" || { cat "$1" >&2; fail "$1 lacks the line: $2"; }; }
expect_line "$copies/juce_m/juce_m.cpp" "#include \"$work/modules/juce_m/juce_m.h\""
expect_line "$copies/juce_m/juce_m.cpp" '#include "native/juce_x.cpp"'
expect_line "$copies/juce_m/juce_m.cpp" '#include "missing/generated.h"'
expect_line "$copies/juce_m/juce_m.cpp" ' #include <juce_m/juce_m.h>'
expect_line "$copies/juce_m/native/juce_x.cpp" "#include \"$work/modules/juce_m/juce_m.h\""
expect_line "$copies/juce_m/native/juce_x.cpp" '#include "../../juce_n/juce_n_common.h"'
expect_line "$copies/juce_m/native/juce_x.cpp" '    return 2;'
expect_line "$copies/juce_n/juce_n_common.h" 'inline int common() { return 20; }'
[ "$(cat build/sources.txt)" = "$copies/juce_m/juce_m.cpp" ] ||
  { cat build/sources.txt >&2; fail "the target does not compile the copy of the unit alone"; }
[ "$(cat build/units.txt)" = "$copies/juce_m/juce_m.cpp" ] || { cat build/units.txt >&2; fail "the copy is not listed"; }

# As the compiler sees the unit: the patched code, the module's own header, never a module file that was patched.
c++ -E -P -I modules -I generated "$copies/juce_m/juce_m.cpp" > preprocessed.txt
grep -q 'return 2;' preprocessed.txt && grep -q 'return 20;' preprocessed.txt && grep -q 'int moduleHeader();' preprocessed.txt &&
  grep -q 'int generated();' preprocessed.txt || { cat preprocessed.txt >&2; fail "the unit does not compile the patched files"; }
! grep -q 'return 1;\|return 10;' preprocessed.txt || { cat preprocessed.txt >&2; fail "the unit reaches an unpatched file"; }

# Nothing changed: no copy is written again, so nothing is rebuilt.
stamps() { find "$copies" -type f -printf '%p %T@\n' | sort; }
stamps > before.txt
sleep 1
"$cmake" -S project -B build > reconfigure.log 2>&1 || { cat reconfigure.log >&2; fail "the reconfiguration failed"; }
stamps > after.txt
cmp -s before.txt after.txt || { diff before.txt after.txt >&2; fail "a reconfiguration that changed nothing rewrote copies"; }

# A JUCE whose text differs inside a hunk's context.
sed -i 's/^int behaviour()$/int behaviourRenamed()/' modules/juce_m/native/juce_x.cpp
if "$cmake" -S project -B build-misfit > misfit.log 2>&1; then fail "a patch that does not fit was applied"; fi
words misfit.log | grep -q 'cmake/juce_m.patch does not apply to' && words misfit.log | grep -q 'Hunk #1 FAILED' ||
  { cat misfit.log >&2; fail "the message does not name the patch and its hunk"; }
sed -i 's/^int behaviourRenamed()$/int behaviour()/' modules/juce_m/native/juce_x.cpp

# A unit that no longer includes the patched file.
sed -i 's#"native/juce_x.cpp"#"native/juce_y.cpp"#' modules/juce_m/juce_m.cpp
if "$cmake" -S project -B build-unreached > unreached.log 2>&1; then fail "a patch of a file the unit no longer includes was taken"; fi
words unreached.log | grep -q 'no file of juce_m/juce_m.cpp includes juce_m/native/juce_x.cpp' ||
  { cat unreached.log >&2; fail "the message does not name the file no longer included"; }
echo "the patches' function copies, patches, points the includes and stops where JUCE does not fit"
