# Sourced by the shell tests: a missing tool skips the test with the reason
# (CTest's skip code 77), or fails it under CI, which installs every tool.
missing() {
  if [ "${CI:-}" = true ]; then
    echo "$1 (CI=true: a missing tool fails the run)"
    exit 1
  fi
  echo "skipped: $1"
  exit 77
}
