#!/usr/bin/env bash
# Runs the screens test under a private X server of the given size (1920x1200 by default) and dpi
# (96 by default), or offscreen where there is none.
#   run_screens.sh [-screen WxH] [-dpi N] TEST_PROGRAM [ARG]...
size=1920x1200
dpi=96
while [ $# -gt 0 ]; do
    case "$1" in
    -screen) size=$2; shift 2 ;;
    -dpi) dpi=$2; shift 2 ;;
    *) break ;;
    esac
done
export TAVRO_SCREENS_SIZE=$size
if command -v xvfb-run >/dev/null && command -v Xvfb >/dev/null; then
    exec xvfb-run -a -s "-screen 0 ${size}x24 -dpi $dpi" "$@"
fi
# The offscreen platform has a screen of its own size: the test skips where it differs.
echo "run_screens: no Xvfb, offscreen" >&2
QT_QPA_PLATFORM=offscreen QT_FONT_DPI=$dpi exec "$@"
