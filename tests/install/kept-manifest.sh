# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the checks that install the build ($build): a temporary directory $tmp, removed at
# exit, and the build's install manifest, which lists what a real installation put where for
# uninstalling, kept as it was.
tmp=$(mktemp -d)
manifest=$build/install_manifest.txt
[[ -e $manifest ]] && cp -p "$manifest" "$tmp/manifest"
restore() {
  if [[ -e $tmp/manifest ]]; then cp -p "$tmp/manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$tmp"
}
trap restore EXIT
