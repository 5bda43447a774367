#!/bin/sh
# Starts a Windows program under Wine with address-space randomisation off.
# Usage: wine-launch.sh WINE PROGRAM [ARG...]
#
# Debian's wine64 comes without Wine's preloader, whose work is to reserve the
# addresses that Windows fixes (the shared user data at 0x7ffe0000 among them)
# before anything else is mapped. With randomisation on, the kernel now and
# then puts something there first, and Wine dies at start with "failed to map
# the shared user data" (about one start in two thousand here): a failure that
# is Wine's, not the program's. The personality is inherited, so the programs
# that a test starts itself are covered too. Where the kernel refuses the
# personality (some sandboxes do), the program runs as it is.
wine="$1"
shift
if setarch -R true 2>/dev/null; then
  exec setarch -R "$wine" "$@"
fi
exec "$wine" "$@"
