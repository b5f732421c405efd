#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing needs, when any is missing.
# Does nothing when all are present. Uses sudo when not root.
set -euo pipefail

# FFmpeg's libraries write armaton-render's films (libavcodec59 brings libx264 and libvpx).
run_packages=(cmake g++ make pkg-config libfltk1.3-dev fluid libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libpng-dev libegl-dev libegl-mesa0 libembree-dev
              libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
              libtinygltf-dev nlohmann-json3-dev libstb-dev
              pybind11-dev python3-dev python3-numpy)
# The Python module (pybind11 over python3-dev) hands its pictures over as numpy arrays.
# ffmpeg and ffprobe read the films back in the tests, as a user's player would; pytest runs
# the module's tests, which read armaton-render's PNG files with Pillow.
# slurm-wlm and munge: the render-farm test starts a single-node Slurm cluster of its own.
# python3-pil and python3-numpy run the manual's example that draws a dataset's keypoints.
test_packages=(libgtest-dev xvfb xauth xdotool x11-utils clang libclang-rt-14-dev valgrind parallel ffmpeg
               slurm-wlm munge python3-pytest python3-pil python3-numpy)
# node runs the Khronos glTF validator (npm ci installs it into the build). Debian's nodejs
# and npm only where no node is installed: they would conflict with one installed otherwise.
if ! command -v node >/dev/null 2>&1; then
    test_packages+=(nodejs npm)
fi
bench_packages=(libbenchmark-dev xvfb xauth xdotool parallel bc povray time ffmpeg blender)
# CPack's Debian package: dpkg-shlibdeps computes its dependencies, with file's help. The
# tests build and unpack it too.
package_packages=(dpkg-dev file)

wanted=("${run_packages[@]}")
if [ "${1:-test}" = test ]; then
    wanted+=("${test_packages[@]}" "${package_packages[@]}")
elif [ "$1" = bench ]; then
    wanted+=("${bench_packages[@]}")
elif [ "$1" = package ]; then
    wanted+=("${package_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
