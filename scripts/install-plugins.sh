#!/usr/bin/env bash
# Copies the built plug-ins to where Linux hosts look for them.
set -euo pipefail
build_dir="${1:-build}"
artefacts="$build_dir/Tessaline_artefacts/Release"
vst3_dest="$HOME/.vst3"
lv2_dest="$HOME/.lv2"
clap_dest="$HOME/.clap"
clap_module="$artefacts/CLAP/Tessaline.clap"

for bundle in "$artefacts/VST3/Tessaline.vst3" "$artefacts/LV2/Tessaline.lv2"; do
  if [ ! -d "$bundle" ]; then
    echo "install: $bundle is missing; run 'make' first" >&2
    exit 1
  fi
done
if [ ! -f "$clap_module" ]; then
  echo "install: $clap_module is missing; run 'make' first" >&2
  exit 1
fi

mkdir -p "$vst3_dest" "$lv2_dest" "$clap_dest"
rm -rf "$vst3_dest/Tessaline.vst3" "$lv2_dest/Tessaline.lv2"
cp -R "$artefacts/VST3/Tessaline.vst3" "$vst3_dest/"
cp -R "$artefacts/LV2/Tessaline.lv2" "$lv2_dest/"
# A CLAP plug-in on Linux is one file; hosts look for it in ~/.clap.
cp "$clap_module" "$clap_dest/Tessaline.clap"
echo "Installed VST3 into $vst3_dest/Tessaline.vst3"
echo "Installed LV2  into $lv2_dest/Tessaline.lv2"
echo "Installed CLAP into $clap_dest/Tessaline.clap"
