#!/usr/bin/env bash
# Fails when a file includes a header of a layer above its own, or SDL / Dear ImGui outside platform/.
# The layers, bottom to top: platform, base, assets, shaders, render, effects, core, shell; tools sit
# beside the engine on top of it, and the tests may include anything.
set -euo pipefail
cd "$(dirname "$0")/.."
rank () {
  case "$1" in
    platform) echo 0 ;; base) echo 1 ;; assets) echo 2 ;; shaders) echo 3 ;; render) echo 4 ;;
    effects) echo 5 ;; core) echo 6 ;; shell) echo 7 ;; tools) echo 8 ;; tests) echo 9 ;; *) echo -1 ;;
  esac
}
dirs=(platform base assets shaders render effects core shell tools tests)
status=0
while IFS=: read -r file line text; do
  from=${file%%/*}
  to=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([A-Za-z0-9_-]+)\/.*/\1/' <<<"$text")
  rt=$(rank "$to")
  rf=$(rank "$from")
  if [ "$rt" -ge 0 ] && [ "$rt" -gt "$rf" ]; then
    echo "$file:$line: $from/ must not include $to/ ($text)" >&2
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_-]+/' "${dirs[@]}" \
           --include='*.cpp' --include='*.h' || true)
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL|imgui|backends/imgui)' "${dirs[@]:1}" \
     --include='*.cpp' --include='*.h' >&2; then
  echo "SDL and Dear ImGui belong to platform/ only" >&2
  status=1
fi
exit $status
