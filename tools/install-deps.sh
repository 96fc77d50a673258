#!/bin/sh
# Installs the Debian packages that building, running and testing need.
# As root it installs what is missing; otherwise it prints the one command
# that would, and fails.
set -e
packages="build-essential cmake pkg-config clang lld libgtest-dev libgmock-dev libbenchmark-dev
 libsdl2-dev libx11-dev libstb-dev zlib1g-dev console-data kbd libvterm-dev libtsm-dev valgrind
 tmux xvfb xauth xdotool x11-apps imagemagick openbox dosbox libclang-rt-14-dev python3 locales
 man-db systemd openssl python3-unicorn"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "vthost needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
