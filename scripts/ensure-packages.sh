# Sourced by the other scripts.
#   ensure_packages PACKAGE...  Debian packages the script can't do without:
#                               installs the missing ones (as root, through
#                               apt-get), or says which to install and stops.
#   offer_packages PACKAGE...   packages that only some tests use: installs the
#                               missing ones as root; otherwise names them and
#                               goes on (those tests report themselves skipped).
missing_packages() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || echo "$package"
  done
}

install_packages() {
  echo "Installing $*" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

ensure_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  install_packages "${missing[@]}"
}

offer_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "Not installed: ${missing[*]}; the tests that read tables with them will be skipped." >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    return 0
  fi
  install_packages "${missing[@]}"
}
