#!/bin/sh
# Installs the Debian packages that building and testing KORVU need (as root).
set -e
pkgs="cmake g++ make libgtest-dev libbenchmark-dev libncurses-dev binutils-m68hc1x tmux
  libpng-dev libsdl2-dev libsixel-dev hershey-fonts-data console-setup-linux pkg-config clang
  nlohmann-json3-dev"
missing=""
for p in $pkgs; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
fi
# The sanitizer and libFuzzer runtimes of that clang.
rt="libclang-rt-$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p')-dev"
dpkg -s "$rt" >/dev/null 2>&1 || DEBIAN_FRONTEND=noninteractive apt-get install -y "$rt"
