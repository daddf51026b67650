# Shared set-up for scripts/run and scripts/test: installs what the build needs and
# configures and builds into build/. Sourced, not run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# fonts-liberation: the window's face (Arial's widths, which its control sizes need);
# qt6-translations-l10n: Qt's own dialog texts in Russian; poppler-utils: pdftoppm and pdftotext,
# with which the tests read the report back; parallel: GNU Parallel, which the fleet recipe
# (docs/fleet.md) and its test run.
KORVANE_PACKAGES=(build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
                  libcli11-dev nlohmann-json3-dev qt6-base-dev fonts-liberation qt6-translations-l10n
                  poppler-utils parallel)
# The window's pictures and manual checks (scripts/screenshot, docs/): a virtual display, key
# and mouse input sent to it, and captures of it.
KORVANE_WINDOW_CHECK_PACKAGES=(
    xvfb
    xdotool
    imagemagick
)
# The fuzz targets need clang and its libFuzzer runtime; scripts/test installs them for CI.
KORVANE_FUZZ_PACKAGES=(clang libclang-rt-dev)

install_missing_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local runner=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            runner=(sudo)
        else
            echo "Korvane needs these packages; install them and run this again:" >&2
            echo "  apt-get install ${missing[*]}" >&2
            exit 1
        fi
    fi
    echo "Installing: ${missing[*]}"
    "${runner[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${runner[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}

install_missing_packages "${KORVANE_PACKAGES[@]}" "${KORVANE_WINDOW_CHECK_PACKAGES[@]}"
