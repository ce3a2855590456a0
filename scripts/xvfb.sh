# Sourced by the scripts that run the Windows build under Wine, which makes windows (the helper's
# hidden stop watcher, its dialogs) only with a display. start_display gives the run a virtual
# one (Xvfb, on the first free display number) when there is none, and sets xvfb_pid to the
# server's process, or leaves it empty when a display was there already; the caller kills it.
start_display() {
  xvfb_pid=
  [ -z "${DISPLAY:-}" ] || return 0
  local displayfd display
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 10 display <&"$displayfd"
  exec {displayfd}<&-
  export DISPLAY=:$display
}
