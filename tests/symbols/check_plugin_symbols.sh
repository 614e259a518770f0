#!/usr/bin/env bash
# Fails when a module in DIR exports anything but the Qt plug-in entry points.
set -u
dir=${1:?usage: check_plugin_symbols.sh DIR}
allowed='^(qt_plugin_instance|qt_plugin_query_metadata|_init|_fini|_edata|_end|__bss_start)$'
status=0
count=0
shopt -s nullglob
for f in "$dir"/*; do
    [ -f "$f" ] || continue
    count=$((count + 1))
    syms=$(nm -D --defined-only "$f" 2>&1) || { echo "FAIL $f: nm: $syms"; status=1; continue; }
    extra=$(printf '%s\n' "$syms" | awk 'NF >= 3 { print $3 } NF == 2 { print $2 }' | grep -Ev "$allowed" || true)
    for want in qt_plugin_instance qt_plugin_query_metadata; do
        printf '%s\n' "$syms" | grep -qw "$want" || { echo "FAIL $f: does not export $want"; status=1; }
    done
    if [ -n "$extra" ]; then
        echo "FAIL $f exports $(printf '%s\n' "$extra" | wc -l) more symbols, e.g.:"
        printf '%s\n' "$extra" | head -5 | sed 's/^/    /'
        status=1
    fi
done
echo "checked $count modules in $dir"
exit $status
