#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds the phrase dictionaries GBToBig.phr (OpenCC's s2tw.json chain: simplified to
# traditional phrases and characters, then Taiwan variants) and BigToGB.phr (t2s.json:
# traditional to simplified) from Debian's libopencc-data. The chain of each is read from the
# JSON file itself; the dictionaries it names are exported to text with opencc_dict.
# usage: tools/make-phrases.sh OUTDIR [GENERATOR]
#   GENERATOR defaults to build/bin/korvane-phrasegen in the repository.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 OUTDIR [GENERATOR]" >&2
  exit 2
fi
generator=${2:-$repo/build/bin/korvane-phrasegen}
opencc_dir=/usr/share/opencc
for need in "$generator" "$opencc_dir/s2tw.json" "$opencc_dir/t2s.json"; do
  if [[ ! -e $need ]]; then
    echo "$0: $need not found (build korvane-phrasegen; install opencc and libopencc-data)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
outdir=$1
mkdir -p "$outdir"

# The generator's arguments for one configuration: its segmentation dictionary and each step
# of its conversion chain (a group's dictionaries joined by commas), as exported text files.
chain_arguments() { # CONFIG.json
  python3 - "$opencc_dir/$1" "$work" <<'PY'
import json, sys
config_path, work = sys.argv[1:]
config = json.load(open(config_path, encoding="utf-8"))

def files(dictionary):
    if dictionary["type"] == "group":
        return [f for d in dictionary["dicts"] for f in files(d)]
    if dictionary["type"] != "ocd2":
        sys.exit(f"{config_path}: dictionary type {dictionary['type']} not handled")
    return [f"{work}/{dictionary['file'].removesuffix('.ocd2')}.txt"]

if config["segmentation"]["type"] != "mmseg":
    sys.exit(f"{config_path}: segmentation {config['segmentation']['type']} not handled")
print("--segmentation", *files(config["segmentation"]["dict"]))
for step in config["conversion_chain"]:
    print("--step", ",".join(files(step["dict"])))
PY
}

for config in s2tw t2s; do
  chain_arguments "$config.json" > "$work/$config.args"
done
for text in $(cat "$work"/*.args | grep -o '[^ ,]*\.txt' | sort -u); do
  dictionary=$(basename "$text" .txt)
  opencc_dict -i "$opencc_dir/$dictionary.ocd2" -o "$text" -f ocd2 -t text
done

# shellcheck disable=SC2046 # the arguments are file names without blanks, made above
"$generator" $(cat "$work/s2tw.args") --out "$outdir/GBToBig.phr"
# shellcheck disable=SC2046
"$generator" $(cat "$work/t2s.args") --out "$outdir/BigToGB.phr"

