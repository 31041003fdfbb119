#!/usr/bin/env bash
# Installs the Debian packages Zelvan builds, runs and tests with. Does nothing when all are there.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config clang-format
    ccache  # a fresh clone on the same machine compiles only what changed
    # libraries
    qt6-base-dev qt6-declarative-dev qt6-svg-dev qcoro-qt6-dev nlohmann-json3-dev libsodium-dev
    libzxing-dev  # QR codes: showing a server's link, reading a link from an image
    libyaml-cpp-dev  # Clash subscriptions are YAML
    # QML modules (a missing one fails only when a screen loads)
    qml6-module-qtquick qml6-module-qtqml qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
    qml6-module-qttest qml6-module-qt-labs-platform qml6-module-qtquick-dialogs
    qml6-module-qtquick-shapes qml6-module-qt-labs-qmlmodels  # the home list's DelegateChooser
    fonts-material-design-icons-iconfont fonts-noto-color-emoji
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev xvfb dbus procps libcap2-bin zlib1g-dev
    desktop-file-utils qt6-translations-l10n  # launcher entry check; Qt's own Russian texts
    nftables iproute2 python3  # the lockdown's rules, proven in network namespaces
    # end-to-end peers
    v2ray openssl
    # the Windows job: cross compiler, GoogleTest's sources, and wine to run the programs
    g++-mingw-w64-x86-64-posix googletest wine wine64
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
