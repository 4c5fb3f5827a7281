#!/usr/bin/env bash
# The Debian package, unpacked into a temporary root: every file where the desktop looks for it,
# a desktop entry and metadata the desktop's own tools accept, manual pages that carry the --help
# text, and a dependency on the package of every library the programs link.
#   contents.sh PACKAGE_DIR VERSION
set -euo pipefail
dir="$1"
version="$2"
deb="$dir/lantira_${version}_amd64.deb"
fail() { echo "НЕ ТАК: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "нет пакета $deb"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

for program in lantira lantira-admin; do
  [ -x "$root/usr/bin/$program" ] || fail "нет исполняемого usr/bin/$program"
done

entry="$root/usr/share/applications/ru.lantira.Lantira.desktop"
[ -f "$entry" ] || fail "нет ярлыка $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate не принял ярлык"
grep -qx 'Name=Лантира' "$entry" || fail "имя в ярлыке не «Лантира»"
grep -qx 'Categories=Office;ProjectManagement;' "$entry" || fail "категории ярлыка"
exec_program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")"
[ -x "$root/usr/bin/$exec_program" ] || fail "ярлык запускает «$exec_program», которого нет в usr/bin"
icon="$(sed -n 's/^Icon=//p' "$entry")"

metainfo="$root/usr/share/metainfo/ru.lantira.Lantira.metainfo.xml"
[ -f "$metainfo" ] || fail "нет метаданных AppStream"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate не принял метаданные"
grep -q "<release version=\"$version\"" "$metainfo" || fail "в метаданных нет выпуска $version"

# Each fixed-size icon is a PNG of exactly its size.
for size in 16 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  [ -f "$png" ] || fail "нет значка $png"
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "значок $png размером ${width}x${height}, а не ${size}x${size}"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "нет значка SVG"

# Every term the help text lists is in the manual page; the page renders without warnings.
for program in lantira lantira-admin; do
  page="$root/usr/share/man/man1/$program.1"
  [ -f "$page" ] || fail "нет страницы руководства $page"
  while IFS= read -r term; do
    grep -qF -- "$(printf '%s' "$term" | sed 's/-/\\-/g')" "$page" || fail "в $program.1 нет «$term»"
  done < <("$root/usr/bin/$program" --help | sed -n 's/^  \([^ ]\([^ ]\| [^ ]\)*\).*/\1/p')
  if command -v groff >/dev/null; then
    warnings="$(groff -man -Tutf8 -ww -K utf8 "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "groff о $program.1: $warnings"
  fi
done

depends="$(dpkg-deb -f "$deb" Depends)"
has_dependency() { printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//; s/|.*//' | grep -qx "$1"; }
# Libraries of this machine's architecture: a 32-bit copy of the C library holds the same names.
multiarch="$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)"
for program in lantira lantira-admin; do
  while read -r soname; do
    owner="$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | head -n1 | cut -d: -f1)"
    [ -n "$owner" ] || fail "библиотека $soname не из пакета Debian"
    has_dependency "$owner" || fail "$program использует $soname из пакета $owner, но пакет от него не зависит: $depends"
  done < <(readelf -d "$root/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done
has_dependency libqt6sql6-sqlite || fail "нет зависимости от драйвера SQLite для Qt: $depends"
echo "Пакет $(basename "$deb"): файлы на местах, ярлык и метаданные приняты; зависимости: $depends"
