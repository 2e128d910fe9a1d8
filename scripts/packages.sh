# Debian packages the suite needs to build, test and run; installed with apt-get when missing.
CORVASEL_PACKAGES="g++ cmake make pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev tmux libsqlite3-dev clang libclang-rt-14-dev"

ensure_packages() {
  local missing=()
  local p
  for p in $CORVASEL_PACKAGES; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
      echo "Need root to install packages: ${missing[*]}" >&2
      return 1
    fi
    apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  fi
}
