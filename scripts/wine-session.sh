# Sourced: one wineserver for a Windows build tree's Wine prefix, for the rest
# of the calling script, stopped when that script exits.
# Usage: source scripts/wine-session.sh BUILD_DIR

# The same prefix and settings as the tests' emulator (cmake/mingw-w64.cmake).
WINEPREFIX="$(sed -n 's/^BREVANTO_WINEPREFIX:PATH=//p' "$1/CMakeCache.txt")"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml="
mkdir -p "$WINEPREFIX"

# Without a running wineserver every program would start Wine's services
# anew and wait for them.
stop_wineserver() { wineserver -k >/dev/null 2>&1 || true; }
stop_wineserver  # one left behind by an interrupted run
trap stop_wineserver EXIT
wineserver -p
# The first program of a prefix sets it up and starts the services.
sh "$(dirname "${BASH_SOURCE[0]}")/../cmake/wine-launch.sh" wine cmd /c exit >/dev/null 2>&1
