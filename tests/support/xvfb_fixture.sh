#!/usr/bin/env bash
# The X server of the tests that need a real window (CTest fixture "xvfb"):
#   xvfb_fixture.sh start DIR [REDIRECT]
#                               starts Xvfb on a free display number with a
#                               24-bit 1920x1080 screen and its own cookie;
#                               DIR/display then holds the number and
#                               DIR/xauthority the cookie for clients. Then
#                               REDIRECT, when given (tests/support/
#                               x_redirect.c), keeps each window in a picture
#                               of its own, so that the windows of tests run
#                               side by side on the shared server, which open
#                               over one another, read back as themselves
#   xvfb_fixture.sh stop DIR    stops both and removes DIR
# The server ends by itself after an hour should the stop never come, and
# the redirecting client with it.
set -euo pipefail
action=${1:?start or stop}
dir=${2:?directory}

case "$action" in
  start)
    rm -rf "$dir"
    mkdir -p "$dir"
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    # The server loads every cookie of its file, whatever display the entry
    # names; the clients' entry for the real number is added once known.
    touch "$dir/xauthority"
    xauth -q -f "$dir/xauthority" add :0 . "$cookie"
    setsid timeout 3600 Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
      -auth "$dir/xauthority" 3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/pid"
    for _ in $(seq 200); do
      [ -s "$dir/display" ] && break
      kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
      sleep 0.05
    done
    if [ ! -s "$dir/display" ]; then
      echo "xvfb: the server did not start:" >&2
      cat "$dir/xvfb.log" >&2
      exit 1
    fi
    number=$(tr -d ' \n' <"$dir/display")
    printf '%s' "$number" >"$dir/display"
    xauth -q -f "$dir/xauthority" add ":$number" . "$cookie"
    redirect=${3:-}
    if [ -n "$redirect" ]; then
      DISPLAY=":$number" XAUTHORITY="$dir/xauthority" setsid "$redirect" </dev/null >"$dir/redirect.log" 2>&1 &
      echo $! >"$dir/redirect_pid"
      for _ in $(seq 200); do
        grep -q '^redirected$' "$dir/redirect.log" && break
        kill -0 "$(cat "$dir/redirect_pid")" 2>/dev/null || break
        sleep 0.05
      done
      if ! grep -q '^redirected$' "$dir/redirect.log"; then
        echo "xvfb: the windows could not be redirected:" >&2
        cat "$dir/redirect.log" >&2
        exit 1
      fi
    fi
    echo "xvfb: display :$number"
    ;;
  stop)
    if [ -f "$dir/redirect_pid" ]; then
      kill -TERM "$(cat "$dir/redirect_pid")" 2>/dev/null || true
    fi
    if [ -f "$dir/pid" ]; then
      pid=$(cat "$dir/pid")
      # The whole group: timeout and the server under it.
      kill -TERM -- "-$pid" 2>/dev/null || true
      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
      kill -KILL -- "-$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "xvfb: unknown action '$action' (start or stop)" >&2
    exit 2
    ;;
esac
