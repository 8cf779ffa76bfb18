#!/usr/bin/env bash
# Runs a GUI test executable under a virtual display of its own (tests/support/own-display.sh: the display
# number is one nobody else holds, so tests, and whole suites, may run in parallel). Listing the tests
# (--gtest_list_tests, at build time) needs no display and runs the executable directly.
#   run-under-xvfb.sh EXECUTABLE [ARGUMENTS...]
#
# Xvfb runs no window manager, and JUCE only looks up (never creates) the window-manager atoms it sets on a
# new window; without them creating a window fails with BadAtom. So the display first learns them, as from
# a window manager announcing them in _NET_SUPPORTED on the root window, and keeps them (-noreset: the
# server does not forget its atoms when that first client disconnects).
set -euo pipefail
for argument in "$@"; do
  if [ "$argument" = --gtest_list_tests ]; then exec "$@"; fi
done
exec "$(dirname "$0")/../own-display.sh" "-screen 0 1280x1024x24 -noreset" bash -c '
  for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
              _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
    xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED "$atom"
  done
  exec "$@"' bash "$@"
