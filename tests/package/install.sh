#!/usr/bin/env bash
# Installs the Debian package with apt-get as a person would, makes a demo database with the
# installed lantira-admin and starts the installed program the way its desktop entry does, on a
# virtual screen, until the login window shows. A first start with no database creates the
# personal folder and says how to get a database. The package is removed again unless it was
# installed before.
#   install.sh PACKAGE_DIR VERSION      exit 77: skipped (not root, or apt-get missing or unusable)
set -euo pipefail
dir="$1"
version="$2"
deb="$(cd "$dir" && pwd)/lantira_${version}_amd64.deb"
fail() { echo "НЕ ТАК: $*" >&2; exit 1; }
skip() { echo "ПРОПУЩЕНО: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "установка пакета через apt-get требует прав root (в CI тесты идут от root)"
command -v apt-get >/dev/null || skip "нет apt-get"
command -v dpkg >/dev/null || skip "нет dpkg"
apt_state="$(apt-get -qq check 2>&1)" || skip "apt-get не может ставить пакеты на этой машине: $apt_state"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || fail "нет $tool (его ставит scripts/setup)"
done
[ -f "$deb" ] || fail "нет пакета $deb"

work="$(mktemp -d)"
xvfb_pid=""
program_pid=""
installed_before=no
dpkg-query -W -f='${Status}' lantira 2>/dev/null | grep -q "install ok installed" && installed_before=yes
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if [ "$installed_before" = no ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=600 lantira >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "$deb" \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install не установил пакет"; }
dpkg-query -W -f='${Version}' lantira | grep -qx "$version" || fail "установлена не версия $version"
[ -x /usr/bin/lantira ] && [ -x /usr/bin/lantira-admin ] || fail "программы не в /usr/bin"
/usr/bin/lantira --version | grep -qx "lantira $version" || fail "lantira --version"

entry=/usr/share/applications/ru.lantira.Lantira.desktop
command_line="$(sed -n 's/^Exec=//p' "$entry")"
[ -n "$command_line" ] || fail "в ярлыке нет Exec"

# A virtual screen of its own: Xvfb picks a free display number.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.2; done
[ -s "$work/display" ] || fail "Xvfb не запустился: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb

# Starts the desktop entry's command with the given home and personal folder; waits for a
# window with the title; leaves the program running in program_pid.
start_from_entry() {
  local home="$1" lantira_home="$2" title="$3"
  local environment=(HOME="$home")
  [ -n "$lantira_home" ] && environment+=(LANTIRA_HOME="$lantira_home")
  # shellcheck disable=SC2086 # the Exec line holds no quoted arguments
  env -u LANTIRA_HOME "${environment[@]}" $command_line >"$work/program.log" 2>&1 &
  program_pid=$!
  if ! timeout 60 xdotool search --sync --onlyvisible --name "$title" >/dev/null; then
    cat "$work/program.log" >&2
    fail "окно «$title» не появилось"
  fi
  kill -0 "$program_pid" 2>/dev/null || fail "программа завершилась: $(cat "$work/program.log")"
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

# A demo database in the folder the desktop entry uses.
mkdir -p "$work/home" "$work/Лантира отдела"
(cd "$work/Лантира отдела" && /usr/bin/lantira-admin demo --password pass1 >/dev/null)
start_from_entry "$work/home" "$work/Лантира отдела" "::: Лантира :::"
echo "Окно входа показано: установленная программа запущена командой ярлыка ($command_line)."

# The first start from the menu, with no database yet.
mkdir -p "$work/new-home"
start_from_entry "$work/new-home" "" "Application Error"
[ -d "$work/new-home/Лантира" ] || fail "папка ~/Лантира не создана"
grep -q "lantira-admin init" "$work/program.log" || fail "сообщение не говорит, как создать базу: $(cat "$work/program.log")"
echo "Первый запуск без базы: создана ~/Лантира, сообщение объясняет, как получить базу."
