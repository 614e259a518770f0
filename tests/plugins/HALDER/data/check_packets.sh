#!/usr/bin/env bash
# Every golden packet is a known tag and one JSON object (read by python's json.tool), or the
# footer command; prints each file's md5sum over its packets joined without line breaks.
set -eu
cd "$(dirname "$0")"
for f in *.packets; do
    while IFS= read -r line; do
        tag=${line:0:2}
        case $tag in
            MT|MI|AI|CI|CQ|CA|LC|DL) printf '%s' "${line:2}" | /usr/bin/python3 -m json.tool > /dev/null ;;
            SF) [[ $line == $'SF '[01]$'\r' ]] || { echo "$f: bad footer" >&2; exit 1; } ;;
            *) echo "$f: unknown tag $tag" >&2; exit 1 ;;
        esac
    done < "$f"
    printf '%s  ' "$f"
    tr -d '\n' < "$f" | md5sum | cut -d' ' -f1
done
