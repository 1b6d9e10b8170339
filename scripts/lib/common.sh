# Shared by the scripts: packages, configure, build.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

# Debian packages by need; each script installs the groups it uses (ensure_packages GROUP...).
# run: building and running both programs (scripts/run): the compiler and build tools, Debian's JUCE and the
# libraries it links, and the faces the build embeds (fonts-inter) or JUCE falls back on.
VELMORA_PACKAGES_run=(build-essential cmake ninja-build pkg-config patch ccache juce-modules-source fonts-inter
    fonts-dejavu-core libexpat1-dev libssl-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libxext-dev)
# test_build: what the test programs and benchmarks compile against (JACK's client library for the paced ALSA
# device of the tests).
VELMORA_PACKAGES_test_build=(libgtest-dev libbenchmark-dev liblilv-dev libjack-jackd2-dev)
# windows: real windows on a virtual X server, driven and captured (tests, screenshots, measurements), and the
# paced input fed by scripts/lib/realtime-feed.py.
VELMORA_PACKAGES_windows=(xvfb xauth xdotool x11-utils openbox imagemagick sox python3)
# test_tools: the rest of what the tests run: LV2 tools, Ardour, exFAT file systems, a JACK server and ALSA's
# jack plugin.
VELMORA_PACKAGES_test_tools=(lilv-utils ardour exfatprogs exfat-fuse jackd2 libasound2-plugins)
# Everything scripts/test (and CI) needs.
VELMORA_TEST_GROUPS=(run test_build windows test_tools)
# fuzz: scripts/fuzz builds JUCE's core and the XML reader alone with clang's libFuzzer.
VELMORA_PACKAGES_fuzz=(clang libclang-rt-14-dev pkg-config juce-modules-source libexpat1-dev zlib1g-dev)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# ensure_packages GROUP...: installs what is missing of those groups' packages (VELMORA_PACKAGES_<group>).
ensure_packages() {
    local missing=() group package
    for group in "$@"; do
        local packages="VELMORA_PACKAGES_$group[@]"
        for package in "${!packages}"; do
            dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
        done
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# configure BUILD_DIR BUILD_TYPE [extra cmake args...]: the tests and benchmarks are built unless the extra arguments
# say otherwise (scripts/run builds the programs alone, in the same folder).
configure() {
    local build_dir="$1" build_type="$2"
    shift 2
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        # juce_core uses __DATE__; base_dir lets worktrees and clones share the cache.
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER="cmake;-E;env;CCACHE_SLOPPINESS=time_macros;CCACHE_BASEDIR=$REPO_ROOT;ccache"
                  -DCMAKE_CXX_COMPILER_LAUNCHER="cmake;-E;env;CCACHE_SLOPPINESS=time_macros;CCACHE_BASEDIR=$REPO_ROOT;ccache")
    fi
    cmake -S "$REPO_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${launcher[@]}" \
        -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCHMARKS=ON "$@"
}

# run_tests BUILD_DIR [ctest arguments...]: ctest in that build folder with the machine shared out as
# tests/CMakeLists.txt describes: JOBS cores for the test cases and programs' runs, twice as many slots for the
# entries in real windows, which mostly wait. (Two cores at least: a case of the shared code found under one name in
# both test programs carries both programs' properties, so its first entry asks for two.)
run_tests() {
    local build_dir="$1"
    shift
    local resources cores=$((JOBS > 2 ? JOBS : 2))
    resources="$(cd "$build_dir" && pwd)/ctest-resources.json"
    printf '{"version":{"major":1,"minor":0},"local":[{"cpus":[{"id":"0","slots":%d}],"displays":[{"id":"0","slots":%d}]}]}\n' \
        "$cores" "$((JOBS * 2))" > "$resources"
    (cd "$build_dir" && ctest --output-on-failure -j "$((JOBS * 3))" --resource-spec-file "$resources" "$@")
}

build() {
    local build_dir="$1"
    shift
    cmake --build "$build_dir" -j "$JOBS" "$@"
}
