#!/usr/bin/env bash
# Every golden packet is a known tag and one JSON object (read by python's json.tool), or the
# footer command; each file's md5sum over its packets joined without line breaks (the menu
# hash the panel stores in the unit) must be the one listed here. The empty menu and the
# worked example are checked against their published forms as well.
set -eu
cd "$(dirname "$0")"

declare -A want=(
    [empty.packets]=cb7a340b57ad65953ba23c5b9971c682
    [volume_only.packets]=739ad8229971ee3a943fe60aafe9819a
    [worked_example.packets]=000d2c01135d922fcec2314e86cf9bbe
    [macros.packets]=e535cccb62de51979a8d31960d2d3716
    [deep_and_long.packets]=8786907ff277db64c2f4a2d6666db0d3
)
fail=0

hash_of() { tr -d '\n' < "$1" | md5sum | cut -d' ' -f1; }

for f in *.packets; do
    while IFS= read -r line; do
        tag=${line:0:2}
        case $tag in
            MT|MI|AI|CI|CQ|CA|LC|DL) printf '%s' "${line:2}" | /usr/bin/python3 -m json.tool > /dev/null ;;
            SF) [[ $line == $'SF '[01]$'\r' ]] || { echo "$f: bad footer" >&2; exit 1; } ;;
            *) echo "$f: unknown tag $tag" >&2; exit 1 ;;
        esac
    done < "$f"
    got=$(hash_of "$f")
    printf '%s  %s\n' "$f" "$got"
    if [[ -z ${want[$f]:-} ]]; then
        echo "$f: no expected hash listed" >&2
        fail=1
    elif [[ $got != "${want[$f]}" ]]; then
        echo "$f: hash $got, expected ${want[$f]}" >&2
        fail=1
    fi
done
for f in "${!want[@]}"; do
    [[ -f $f ]] || { echo "$f: missing" >&2; fail=1; }
done

# The empty menu: one packet of 41 bytes, "MT" and the object with no ids, jsonId 1 and
# version 1.0.0 in that member order; its hash is the MD5 of exactly those bytes.
empty='MT{"ids":[],"jsonId":1,"version":"1.0.0"}'
[[ ${#empty} -eq 41 ]] || { echo "empty form is ${#empty} bytes" >&2; fail=1; }
[[ $(tr -d '\n' < empty.packets) == "$empty" ]] || { echo "empty.packets is not the empty menu" >&2; fail=1; }
[[ $(printf '%s' "$empty" | md5sum | cut -d' ' -f1) == "${want[empty.packets]}" ]] \
    || { echo "empty menu hash differs from the MD5 of its 41 bytes" >&2; fail=1; }

# The worked example: the ids of its "MT" packet, then its packets in send order by jsonId,
# the footer "SF 1" standing before the list configuration (jsonId 21).
/usr/bin/python3 - worked_example.packets <<'EOF' || fail=1
import json, sys
lines = open(sys.argv[1], newline="").read().split("\n")
lines = [l for l in lines if l]
order = []
for l in lines:
    if l.startswith("SF"):
        order.append(l)
    else:
        order.append(json.loads(l[2:])["jsonId"])
want = [1, 22, 3, 5, 4, 2, 6, 10, 9, 8, 7, 15, 14, 13, 12, 11, 20, 19, 18, 17, 16, "SF 1\r", 21]
if order != want:
    sys.exit(f"worked example send order {order}, expected {want}")
ids = json.loads(lines[0][2:])["ids"]
if not lines[0].startswith("MT") or ids != [65534, 65535, 65520, 65521, 65281, 65522, 65282, 65298]:
    sys.exit(f"worked example MT ids {ids}")
kinds = [l[:2] for l in lines]
if kinds[:2] != ["MT", "DL"] or kinds[-1] != "LC":
    sys.exit(f"worked example packet kinds {kinds}")
EOF
exit $fail
