# Sourced by the offline-render scripts: a temporary work folder (removed on exit) with its own HOME,
# the build installed into it as a user installs the LV2 (nothing preloaded, the stock host), LV2_PATH
# set to that install and to bundles/, and the offline preset the renders use in bundles/offline.lv2.
# Expects `build` (an absolute build folder); leaves the shell in the work folder, named by `work`.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME=$work/home
mkdir -p home bundles
cmake --install "$build" --prefix "$work/prefix" > install.log
export LV2_PATH=$work/prefix/lib/lv2:$work/bundles
"$build/tests/host/orvane3-host-tests_artefacts/Release/orvane3-host-tests" --write-offline-preset bundles/offline.lv2 > preset.log 2>&1
