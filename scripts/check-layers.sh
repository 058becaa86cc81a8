#!/usr/bin/env bash
# Checks every #include of the layered folders against scripts/layers.txt: a header of
# another of the kit's folders that the folder's line does not name (in quotes or in
# angle brackets), or an SDL header in a folder other than host, is reported as
# FILE:LINE and fails the check (status 1), as does a folder of sources that no line
# of the table covers. Run by every build (target check_layers).
# Usage: scripts/check-layers.sh [ROOT]   (ROOT: the source tree, default this one)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-"$here/.."}
table="$here/layers.txt"
status=0

allowed_by() {  # allowed_by INCLUDE FOLDER ALLOWED...
  local inc=$1 folder=$2 a
  shift 2
  [[ $inc != */* || $inc == "$folder"/* ]] && return 0
  for a in "$@"; do
    if [[ $a == *.hpp ]]; then
      [[ $inc == "$a" ]] && return 0
    else
      [[ $inc == "$a"/* ]] && return 0
    fi
  done
  return 1
}

kit_folder() {  # a top-level folder of the tree that holds headers: one of the kit's
  [[ -d $root/$1 ]] && [[ -n $(find "$root/$1" -name '*.hpp' -print -quit) ]]
}

listed=()
while read -r folder allowed; do
  [[ -z $folder || $folder == \#* ]] && continue
  listed+=("$folder")
  [[ -d $root/$folder ]] || continue
  [[ $allowed == "*" ]] && continue
  # shellcheck disable=SC2086
  set -- $allowed
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    text=${rest#*:}
    where="${file#"$root"/}:$line"
    if [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      inc=${BASH_REMATCH[1]}
      if ! allowed_by "$inc" "$folder" "$@"; then
        echo "$where: $folder may not include \"$inc\" (scripts/layers.txt)" >&2
        status=1
      fi
    elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      inc=${BASH_REMATCH[1]}
      if [[ $inc == SDL* && $folder != host ]]; then
        echo "$where: $folder may not include <$inc>" >&2
        status=1
      elif [[ $inc == */* ]] && kit_folder "${inc%%/*}" && ! allowed_by "$inc" "$folder" "$@"; then
        echo "$where: $folder may not include <$inc> (scripts/layers.txt)" >&2
        status=1
      fi
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' "$root/$folder" \
             --include='*.cpp' --include='*.hpp' --include='*.h' || true)
done < "$table"
# Every folder that holds sources is under a line of the table (build trees and
# hidden folders aside).
while IFS= read -r dir; do
  rel=${dir#"$root"/}
  covered=0
  for folder in "${listed[@]}"; do
    [[ $rel == "$folder" || $rel == "$folder"/* ]] && { covered=1; break; }
  done
  if [[ $covered == 0 ]]; then
    echo "$rel: a folder of sources with no line in scripts/layers.txt" >&2
    status=1
  fi
done < <(find "$root" -mindepth 1 \( -name '.*' -o -name 'build*' \) -prune -o \
           -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -printf '%h\n' | sort -u)
exit "$status"
