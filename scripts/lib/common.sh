# Shared by scripts/run, scripts/test and scripts/sanitize: packages, configure, build.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

VELMORA_PACKAGES=(build-essential cmake ninja-build pkg-config patch libgtest-dev libbenchmark-dev
    juce-modules-source fonts-inter fonts-dejavu-core ccache xvfb xauth imagemagick xdotool lilv-utils liblilv-dev sox
    libexpat1-dev libssl-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev libasound2-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev openbox x11-utils ardour
    exfatprogs exfat-fuse jackd2 libasound2-plugins libjack-jackd2-dev)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
    local missing=()
    for package in "${VELMORA_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# configure BUILD_DIR BUILD_TYPE [extra cmake args...]
configure() {
    local build_dir="$1" build_type="$2"
    shift 2
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        # juce_core uses __DATE__; base_dir lets worktrees and clones share the cache.
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER="cmake;-E;env;CCACHE_SLOPPINESS=time_macros;CCACHE_BASEDIR=$REPO_ROOT;ccache"
                  -DCMAKE_CXX_COMPILER_LAUNCHER="cmake;-E;env;CCACHE_SLOPPINESS=time_macros;CCACHE_BASEDIR=$REPO_ROOT;ccache")
    fi
    cmake -S "$REPO_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${launcher[@]}" "$@"
}

build() {
    local build_dir="$1"
    shift
    cmake --build "$build_dir" -j "$JOBS" "$@"
}
