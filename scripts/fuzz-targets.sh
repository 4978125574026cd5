# Shared by scripts/checks/20-fuzz.sh and scripts/fuzz-long.sh (sourced from
# the checkout's root): which fuzz targets there are, how long an input may
# be, where their seeds live, and how they are built.

# Every fuzz/*.cpp is a target named after its file.
fuzz_targets() {
  local src
  for src in fuzz/*.cpp; do
    [ -e "$src" ] && basename "$src" .cpp
  done
}

# Longest input per target; empty lets libFuzzer choose.
fuzz_max_len() {
  case "$1" in
    fuzz_formula) echo 255 ;;  # the longest text the formula engine is given
    fuzz_config | fuzz_config_images) echo 3000 ;;  # a whole file and some excess
    fuzz_recording) echo 512 ;;  # a few hundred images and the files' options
    *) echo "" ;;
  esac
}

# The seed corpus of a target: fuzz/corpus_<name>, the images target sharing
# the reader's.
fuzz_seeds() {
  case "$1" in
    fuzz_config_images) echo fuzz/corpus_config ;;
    *) echo "fuzz/corpus_${1#fuzz_}" ;;
  esac
}

# fuzz_build BUILD_DIR JOBS TARGET...: configures the fuzz preset there and
# builds only the targets.
fuzz_build() {
  local build_dir="$1" jobs="$2"
  shift 2
  cmake --preset fuzz -B "$build_dir" >/dev/null
  cmake --build "$build_dir" --target "$@" -j "$jobs"
}
