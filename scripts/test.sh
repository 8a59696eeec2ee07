#!/usr/bin/env bash
# Builds Loquo with AddressSanitizer and UndefinedBehaviorSanitizer into build-test/ and runs every test.
# Integration tests start their own Prosody on loopback; under CI=true a missing server fails them.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(prosody openssl)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update -q
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
        # The packaged service is not wanted: tests start their own instance.
        (service prosody stop; pkill -f /usr/bin/prosody) >/dev/null 2>&1 || true
    else
        echo "Missing packages for the integration tests. Run as root:"
        echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
        [ "${CI:-}" = "true" ] && exit 1
    fi
fi

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DLOQUO_SANITIZE=ON
cmake --build build-test --parallel "$(nproc)"
ctest --test-dir build-test --output-on-failure --parallel "$(nproc)"
