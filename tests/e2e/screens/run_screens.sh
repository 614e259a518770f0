#!/usr/bin/env bash
# Runs the screens test under a private X server at the given dpi (96 by default), or offscreen
# where there is none.
#   run_screens.sh [-dpi N] TEST_PROGRAM [ARG]...
dpi=96
if [ "${1:-}" = -dpi ]; then
    dpi=$2
    shift 2
fi
if command -v xvfb-run >/dev/null && command -v Xvfb >/dev/null; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24 -dpi $dpi" "$@"
fi
echo "run_screens: no Xvfb, offscreen" >&2
QT_QPA_PLATFORM=offscreen QT_FONT_DPI=$dpi exec "$@"
