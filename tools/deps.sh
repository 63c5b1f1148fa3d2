#!/bin/sh
# Installs the Debian packages that building and testing KORVU need (as root), and the npm
# package of the debug adapter's client test into build/npm (never into the repository).
set -e
cd "$(dirname "$0")/.."
pkgs="cmake g++ make libgtest-dev libbenchmark-dev libncurses-dev binutils-m68hc1x tmux
  libpng-dev libsdl2-dev libsixel-dev hershey-fonts-data console-setup-linux pkg-config clang
  nlohmann-json3-dev scdoc lintian bash-completion dpkg-dev file man-db
  libelf-dev libdw-dev liblzma-dev libbz2-dev zlib1g-dev lcov gtkwave sigrok-cli"
missing=""
for p in $pkgs; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
# Node.js by its commands: a machine may have it from elsewhere than Debian, with its own npm.
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -n "$missing" ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
fi
# The sanitizer and libFuzzer runtimes of that clang.
rt="libclang-rt-$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p')-dev"
dpkg -s "$rt" >/dev/null 2>&1 || DEBIAN_FRONTEND=noninteractive apt-get install -y "$rt"
# The DebugClient that VS Code's debug adapters are tested with, for tests/vscode/.
testsupport="@vscode/debugadapter-testsupport@1.68.0"
if [ ! -f build/npm/node_modules/@vscode/debugadapter-testsupport/package.json ]; then
  mkdir -p build/npm
  CI=true npm install --prefix build/npm --cache build/npm/cache --no-audit --no-fund --no-save \
    --no-package-lock --loglevel=error "$testsupport" </dev/null
fi
