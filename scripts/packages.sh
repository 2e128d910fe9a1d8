# Debian packages the suite needs to build, test and run; installed with apt-get when missing.
# sqlite3 and time: the SQLite column and the peak memory of bench/suite/run.sh.
CORVASEL_PACKAGES="g++ cmake make pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev tmux libsqlite3-dev clang libclang-rt-dev libsdl2-dev libx11-dev libchafa-dev libpng-dev zlib1g-dev libdeflate-dev console-setup-linux xvfb xterm xdotool x11-apps libarchive-dev nettle-dev libcairo2-dev libfontconfig-dev fonts-dejavu-core poppler-utils dpkg-dev sqlite3 time"

ensure_packages() {
  local missing=()
  local p
  for p in $CORVASEL_PACKAGES; do
    # Installed, not merely known to dpkg (a removed package keeps its configuration files).
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] ||
      missing+=("$p")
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
