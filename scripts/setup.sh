#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian machine: the
# Debian packages of scripts/pakete.txt and the pinned PDFium. Quick when
# all is there already.
set -euo pipefail
wurzel="$(cd "$(dirname "$0")/.." && pwd)"

mapfile -t pakete < <(grep -v '^#' "$wurzel/scripts/pakete.txt" | sed '/^\s*$/d')
fehlend=()
for p in "${pakete[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    fehlend+=("$p")
  fi
done

# npm only fetches PDFium; a machine that has Node.js already keeps its own.
command -v npm >/dev/null 2>&1 || fehlend+=(npm)

if [ ${#fehlend[@]} -gt 0 ]; then
  echo "Installiere ${#fehlend[@]} Pakete: ${fehlend[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${fehlend[@]}" >/dev/null
fi

"$wurzel/scripts/pdfium_holen.sh"
