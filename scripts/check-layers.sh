#!/usr/bin/env bash
# Fails when a file includes a header of a layer above its own, or SDL / Dear ImGui outside platform/.
# The layers, bottom to top: platform, base, assets, shaders, render, effects, core, shell; tools sit
# beside the engine on top of it, and the tests may include anything.
set -euo pipefail
# The tree checked is the checkout this script sits in, or the folder given as the first argument.
cd "${1:-$(dirname "$0")/..}"
declare -A rank=([platform]=0 [base]=1 [assets]=2 [shaders]=3 [render]=4 [effects]=5 [core]=6 [shell]=7
                 [tools]=8 [tests]=9)
dirs=()
for dir in platform base assets shaders render effects core shell tools tests; do
  [ -d "$dir" ] && dirs+=("$dir")
done
status=0
while IFS=: read -r file line text; do
  from=${file%%/*}
  [[ $text =~ \"([A-Za-z0-9_-]+)/ ]] || continue
  to=${BASH_REMATCH[1]}
  if [ -n "${rank[$to]:-}" ] && [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
    echo "$file:$line: $from/ must not include $to/ ($text)" >&2
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_-]+/' "${dirs[@]}" \
           --include='*.cpp' --include='*.h' || true)
above_platform=()
for dir in "${dirs[@]}"; do
  [ "$dir" != platform ] && above_platform+=("$dir")
done
if [ ${#above_platform[@]} -gt 0 ] &&
   grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL|imgui|backends/imgui)' "${above_platform[@]}" \
     --include='*.cpp' --include='*.h' >&2; then
  echo "SDL and Dear ImGui belong to platform/ only" >&2
  status=1
fi
exit $status
