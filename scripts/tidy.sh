#!/usr/bin/env bash
# clang-tidy over the program's own sources (src/**/*.cpp) of a configured build, in parallel; any
# finding fails the run and is printed.
#
#   scripts/tidy.sh BUILD_DIR [JOBS] [--record]
#
# A file that passed is remembered under the hash of everything its verdict depends on: the
# clang-tidy version, .clang-tidy, the compile flags and the file's text as clang preprocesses it
# for clang-tidy, comments kept (every header it includes, every NOLINT), with the checkout's and
# the build's folders written as names. A file whose hash is remembered is not analysed again; a
# file with findings is always analysed again. The hashes are remembered in the folder
# STOCKRETURN_TIDY_CACHE (default ~/.cache/stockreturn/tidy; set it empty to analyse everything),
# and in .ci/tidy-passed, which is kept in the tree: `scripts/tidy.sh BUILD JOBS --record` writes
# the hashes of every file as it passes now, so that a new machine with the same packages
# analyses only what changed since.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: tidy.sh BUILD_DIR [JOBS]}" && pwd)
jobs=${2:-$(nproc)}
record=${3:-}
recorded=$root/.ci/tidy-passed
cache=${STOCKRETURN_TIDY_CACHE-${XDG_CACHE_HOME:-$HOME/.cache}/stockreturn/tidy}
[ -f "$build/compile_commands.json" ] || { echo "tidy.sh: no compile_commands.json in $build" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line per source file: the file, its folder and its compile command (without output files).
python3 - "$root" "$build" >"$work/commands" <<'EOF'
import json, re, shlex, sys
root, build = sys.argv[1], sys.argv[2]
seen = set()
for c in json.load(open(build + "/compile_commands.json")):
    f = c["file"]
    if not re.match(re.escape(root) + r"/src/.*\.cpp$", f) or f in seen:
        continue
    seen.add(f)
    args = c.get("arguments") or shlex.split(c["command"])
    # The compiler launcher (cmake -E env ... ccache) stands before the compiler.
    for i, a in enumerate(args):
        if re.search(r"(^|/)(c\+\+|g\+\+|clang\+\+)(-[0-9.]+)?$", a):
            args = args[i:]
            break
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-MD", "-MMD", "-c") or a == f:
            continue
        out.append(a)
    print("\t".join([f, c["directory"]] + out))
EOF

version=$(clang-tidy --version | tr -d '\n')
config=$(sha256sum "$root/.clang-tidy" | cut -d' ' -f1)
export root build work cache version config recorded

# The hash of one file's inputs; nothing (and a failure) when the file cannot be preprocessed, so
# that such a file is always analysed.
key_of() {
  local file=$1 dir=$2 text
  shift 2
  # clang's own preprocessor, as clang-tidy sees the file; the compiler named in the command is
  # replaced by clang++.
  text=$(mktemp "$work/pp.XXXXXX")
  if ! (cd "$dir" && clang++ "${@:2}" -Wno-unknown-warning-option -E -C -P "$file" -o "$text" 2>/dev/null); then
    rm -f "$text"
    return 1
  fi
  {
    echo "$version $config"
    printf '%s\n' "$@"
    cat "$text"
  } | sed -e "s|$build|BUILD|g" -e "s|$root|ROOT|g" | sha256sum | cut -d' ' -f1
  rm -f "$text"
}
export -f key_of

check_one() {
  local line=$1 file dir key
  IFS=$'\t' read -r -a parts <<<"$line"
  file=${parts[0]} dir=${parts[1]}
  key=$(key_of "$file" "$dir" "${parts[@]:2}") || key=
  if [ -n "$key" ]; then
    echo "$key" >"$work/key.${file//\//_}"
    [ -n "$cache" ] && [ -e "$cache/$key" ] && return 0
    [ -f "$recorded" ] && grep -qx "$key" "$recorded" && return 0
  fi
  local log
  log=$(mktemp "$work/log.XXXXXX")
  if clang-tidy -p "$build" --quiet "$file" >"$log" 2>&1 && ! grep -qE '(warning|error):' "$log"; then
    [ -n "$cache" ] && [ -n "$key" ] && mkdir -p "$cache" && : >"$cache/$key"
    rm -f "$log"
    echo "analysed ${file#"$root"/}"
  else
    mv "$log" "$work/fail.${file//\//_}"
    echo "FINDINGS ${file#"$root"/}"
  fi
}
export -f check_one

total=$(wc -l <"$work/commands")
tr '\n' '\0' <"$work/commands" | xargs -0 -P "$jobs" -I{} bash -c 'check_one "$1"' _ {} >"$work/progress"
analysed=$(grep -c '^analysed\|^FINDINGS' "$work/progress" || true)
if compgen -G "$work/fail.*" >/dev/null; then
  for f in "$work"/fail.*; do grep -E -A3 '(warning|error):' "$f" || cat "$f"; done
  echo "clang-tidy: findings in $(ls "$work"/fail.* | wc -l) of $total files"
  exit 1
fi
echo "clang-tidy: no findings ($total files, $analysed analysed, $((total - analysed)) unchanged since they passed)"
if [ "$record" = --record ]; then
  cat "$work"/key.* | sort -u >"$recorded"
  echo "recorded the $(wc -l <"$recorded") passing files in ${recorded#"$root"/}"
fi
