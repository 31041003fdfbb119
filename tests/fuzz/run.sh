#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan + libFuzzer) and runs each for SECONDS
# (default 600) over its corpus in tests/fuzz/corpus/<target>, which grows as it finds new paths.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DZELVAN_FUZZ=ON -DZELVAN_SANITIZE=ON -DZELVAN_BUILD_TESTS=OFF -DZELVAN_BUILD_BENCH=OFF >/dev/null
targets=(share_link_fuzz subscription_parse_fuzz config_builder_fuzz platform_envelope_fuzz
    sealed_box_fuzz push_list_fuzz subscription_headers_fuzz owner_message_fuzz)
cmake --build "$build" --target "${targets[@]}"
for target in "${targets[@]}"; do
    corpus=tests/fuzz/corpus/$target
    mkdir -p "$corpus"
    echo "== $target for ${seconds}s"
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
        -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
done
