# Shared by the scripts: the repository root and the Debian packages the build needs.
# shellcheck shell=bash
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export LC_ALL=C

BUILD_PACKAGES=(cmake make g++ pkg-config googletest libgtest-dev libbenchmark-dev
                libfftw3-dev libsndfile1-dev libebur128-dev
                # the plug-in: JUCE (it pulls its own X11, ALSA, FreeType and GTK headers), https and a JSON
                # parser for the update check, a compiler cache, and a virtual display with fonts for the window tests
                juce-modules-source libcurl4-openssl-dev nlohmann-json3-dev ccache xvfb xauth x11-utils
                fonts-dejavu-core
                # the user manual, typeset from its text source into a PDF
                groff
                # the LV2 wrapper is built from JUCE's source with a patch of ours
                patch
                # JACK for the Standalone (JUCE loads libjack at run time; the build needs its headers)
                libjack-jackd2-dev
                # real hosts for the built plug-in: jalv on a JACK server with the dummy driver, lv2file and
                # lilv's lv2apply rendering files, lv2info reading the bundle
                jalv jackd2 jack-tools sox lv2file lilv-utils
                # LV2's own checker of the bundle's Turtle (lv2_validate runs sordi's sord_validate), and strace
                # to see that a host without a display reaches no X server
                lv2-dev sordi strace
                # the Standalone's window test: resizing it and keeping a PNG of what it showed
                xdotool x11-apps netpbm)
# scripts/fuzz only: Clang with its sanitizer and libFuzzer runtimes
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

# Installs the given Debian packages that are missing (apt-get; sudo only when not root).
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "missing packages (${missing[*]}): run as root or install sudo" >&2; return 1; }
    sudo=(sudo)
  fi
  echo "installing ${missing[*]}" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The tests of a run get a temporary folder of their own, empty at the start, so that no test passes on what an
# earlier run left behind: TMPDIR (the tests, their scripts and tools, JUCE) and TEST_TMPDIR (GoogleTest prefers it
# to TMPDIR). The caller's EXIT trap calls remove_test_tmpdir; a hang-up, an interrupt or a termination ends the
# script through that trap too (bash runs no EXIT trap for a signal it does not catch).
test_tmpdir=
use_fresh_test_tmpdir() {
  test_tmpdir=$(mktemp -d "${TMPDIR:-/tmp}/orvane3-test-XXXXXX")
  export TMPDIR=$test_tmpdir TEST_TMPDIR=$test_tmpdir
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
remove_test_tmpdir() {
  if [ -n "$test_tmpdir" ]; then rm -rf "$test_tmpdir"; fi
}

build_jobs() { nproc 2>/dev/null || echo 2; }

# JUCE's modules dominate the build; ccache makes rebuilds (and the sanitizer builds' shared parts) cheap.
# JUCE stamps __DATE__/__TIME__, and paths are made relative to the checkout so clones share the cache.
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$ROOT"
launcher_options() {
  command -v ccache >/dev/null && echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  return 0
}

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
  local dir=$1; shift
  # shellcheck disable=SC2046
  cmake -S "$ROOT" -B "$dir" $(launcher_options) "$@" >/dev/null
  cmake --build "$dir" -j "$(build_jobs)"
}
