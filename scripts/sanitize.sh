#!/usr/bin/env bash
# The suite under the sanitizers: everything under AddressSanitizer and
# UndefinedBehaviorSanitizer (the `asan` preset), then the threaded parts (the
# socket layer, the web panel, the server threads and the window that runs
# them, the MQTT bridge, the video window, the simulator's camera) under ThreadSanitizer (the `tsan` preset, with
# the suppressions of cmake/tsan.supp, each of them inside a library that is
# not ours).
set -euo pipefail
cd "$(dirname "$0")/.."

tsan_tests=(transport_tests web_tests station_tests window_tests window_macros_tests window_settings_tests
  window_drive_tests mqtt_tests sim_video_tests video_tests video_window_tests video_sim_tests)

echo "sanitize: the whole suite under the asan preset"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

echo "sanitize: ${tsan_tests[*]} under the tsan preset"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target "${tsan_tests[@]}"
labels="$(IFS='|'; echo "${tsan_tests[*]}")"
ctest --preset tsan -L "^($labels)\$"
