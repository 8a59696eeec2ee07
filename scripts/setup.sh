#!/usr/bin/env bash
# Installs what Loquo needs on Debian and builds the libraries and benchmarks into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

ensure_packages cmake g++ make pkg-config qt6-base-dev libssl-dev libomemo-c-dev libbenchmark-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DLOQUO_BUILD_BENCHMARKS=ON
cmake --build build --parallel "$(nproc)"
