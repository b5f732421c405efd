#!/usr/bin/env bash
# Runs the unit tests of the program's own byte handling under valgrind's memcheck, which sees
# what AddressSanitizer cannot: bytes read or written before anything set them (the pad bytes
# of BMP rows, the files saved, the camera's numbers, numbers parsed from ray and animation
# files). The toolkit and GL tests stay with the sanitizer build, the position-file tests
# among them (they pose the toolkit's sliders; the position-file fuzzer covers the reader):
# under valgrind the software GL driver makes them too slow to be worth it.
#   tests/sanitizers/valgrind.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: valgrind.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)

# Binary and test filter, one pair a line.
suites=(
    # Counting 2^31 lines is minutes of plain running; under valgrind, hours.
    "tests_files Bmp.*:SafeSave.*:AnimationFile.*:AnimationCurves.*:-AnimationFile.LinesPastTwoToTheThirtyFirstAreNamedExactly"
    "tests_view Camera.*:Matrix4.*"
    "tests_app ArmatonControl.*"
    "tests_trace SceneReader.*"
)

status=0
for suite in "${suites[@]}"; do
    read -r binary filter <<<"$suite"
    echo "valgrind: $binary --gtest_filter=$filter"
    if ! valgrind --quiet --error-exitcode=99 --track-origins=yes --leak-check=full --show-leak-kinds=definite \
            --errors-for-leak-kinds=definite --suppressions="$here/valgrind.supp" \
            "$build/bin/$binary" --gtest_filter="$filter" --gtest_brief=1; then
        echo "valgrind: $binary failed" >&2
        status=1
    fi
done
exit $status
