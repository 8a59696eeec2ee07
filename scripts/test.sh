#!/usr/bin/env bash
# Builds Loquo with AddressSanitizer and UndefinedBehaviorSanitizer into build-test/ and runs every test.
# Integration tests start their own Prosody on loopback; under CI=true a missing server fails them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

had_prosody=$(dpkg-query -W -f='${Status}' prosody 2>/dev/null | grep -c "install ok installed" || true)
if ensure_packages prosody openssl; then
    if [ "$had_prosody" = 0 ]; then
        # The packaged service is not wanted: the tests start their own instances.
        (service prosody stop; pkill -f /usr/bin/prosody) >/dev/null 2>&1 || true
    fi
elif [ "${CI:-}" = "true" ]; then
    exit 1
fi

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DLOQUO_SANITIZE=ON
cmake --build build-test --parallel "$(nproc)"
ctest --test-dir build-test --output-on-failure --parallel "$(nproc)"
