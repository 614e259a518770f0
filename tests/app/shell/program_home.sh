# Sourced by the scripts that run the program itself: $home is a home folder of its own, removed
# on exit, whose settings file chooses tvh0 and holds the lines of $program_settings; the
# variables that lead the program there are exported. Without tvh0 the script exits 77 (a skip).
if [ ! -e /sys/class/net/tvh0/ifindex ]; then
    echo "needs the test network's interface tvh0" >&2
    exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/data/Velmar Dude"
printf '[network]\ninterface=%s\n%s' "$(cat /sys/class/net/tvh0/ifindex)" "${program_settings:-}" \
    > "$home/data/Velmar Dude/Tavro Control Panel (2.0).ini"
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home \
    QT_QPA_PLATFORM=offscreen
