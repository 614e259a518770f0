#!/usr/bin/env bash
# Runs the screens test under a private X server at 96 dpi, or offscreen where there is none.
#   run_screens.sh TEST_PROGRAM [ARG]...
if command -v xvfb-run >/dev/null && command -v Xvfb >/dev/null; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24 -dpi 96" "$@"
fi
echo "run_screens: no Xvfb, offscreen" >&2
QT_QPA_PLATFORM=offscreen exec "$@"
