#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) against a local
# scripted update server, with real X input (xdotool): Help > Check for Updates says
# the program is up to date (grabbed); a second check shows version 2.5 with two news
# lines (grabbed); a click on the linked news line reaches the desktop's opener (a
# stand-in "xdg-open" earlier in PATH records the address); the download-page button
# opens the download list, whose Download part fetches the offered file (chosen in the
# save dialog) with progress (grabbed), verifies it and, on Open, hands it to the
# opener. Exits 77 (skipped) when no X server can start. VELMORA_SCREENSHOTS=folder
# keeps the grabs.
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/xvfb_session.sh" 1280x1024x24
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" LANGUAGE=en
mkdir -p "$HOME/Documents" "$work/bin" "$work/server"

# The desktop's opener: records what it was asked to open.
cat >"$work/bin/xdg-open" <<STUB
#!/bin/sh
echo "\$1" >>"$work/opened"
STUB
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# The server's replies: a current program, then version 2.5 with news and a file on
# offer, then the file itself (sent slowly), whose command opens the download.
payload="Velmora 2.5 update payload $(head -c 3000 /dev/zero | tr '\0' 'v')"
printf '%s' "$payload" >"$work/payload"
digest=$(sha256sum "$work/payload" | cut -d' ' -f1)
printf 'HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nResults:[UPTODATE:YES,LatestVer:2.0%%%%]News:[]' \
    >"$work/server/reply.0"
printf 'HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nVLU-file: Velmora-2.5.bin\r\n\r\nResults:[UPTODATE:NO,LatestVer:2.5,UpdateURL:https://velmora.example/2.5,SHA256:%s%%%%]News:[Velmora 2.5 paints faster.%%%%Read the release notes {https://velmora.example/notes}%%%%]' \
    "$digest" >"$work/server/reply.1"
{
    printf 'HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nVLU-type: update\r\nVLU-file: Velmora-2.5.bin\r\n'
    printf 'VLU-command: @@osexecute @@downloadpath\r\nContent-Length: %d\r\n\r\n' "${#payload}"
    printf '%s' "$payload"
} >"$work/server/reply.2"
touch "$work/server/reply.2.slow"
python3 "$here/update_server.py" "$work/server" >"$work/port" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n1 "$work/port")
[ -n "$port" ] || { echo "the test server did not start"; exit 1; }
export VELMORA_UPDATE_SERVER="127.0.0.1:$port|/check?"

"$program" >>"$work/program.log" 2>&1 &
program_pid=$!
window=$(program_window 60)
[ -n "$window" ] || { echo "no program window"; cat "$work/program.log"; kill "$server_pid"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 2
rest() {
    xdotool mousemove $(at 900 8)
    sleep 0.5
}
grab() {
    import -window "$window" "$work/$1"
    [ -n "${VELMORA_SCREENSHOTS:-}" ] && cp "$work/$1" "$VELMORA_SCREENSHOTS/$1"
}
# The bounding box "w h x y" of the pixels near a colour in a grab, or nothing.
find_colour() {
    convert "$work/$1" -fuzz "$3" -fill black +opaque "$2" -fill white -opaque "$2" -trim \
        -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+'
}
count_colour() {
    convert "$work/$1" -fuzz "$3" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean*w*h]' info:
}
# Help > Check for Updates.
check() {
    click 546 32
    click 600 "$HELP_CHECK_Y"
    sleep 2.5
}
HELP_CHECK_Y=${HELP_CHECK_Y:-165}

grab start.png
check
grab current.png
n=$(compare -metric AE -fuzz 2% "$work/start.png" "$work/current.png" null: 2>&1 | cut -d' ' -f1)
echo "the results pane changed $n pixels"
[ "${n:-0}" -gt 20000 ] || fail "no update pane"
[ "$(count_colour current.png '#394100' 6%)" = 0 ] || fail "news links shown for a current program"
# No glow behind the verdict of a current program.
[ "$(count_colour current.png '#DBE094' 3%)" = 0 ] || fail "a current program's verdict glows"
xdotool key Escape
sleep 1.5

check
rest
grab news.png
links=$(find_colour news.png '#394100' 6%)
echo "news link pixels: $links"
[ -n "$links" ] || fail "no linked news line"
glow=$(count_colour news.png '#DBE094' 3%)
echo "glowing pixels behind the new version's verdict: $glow"
[ "${glow%.*}" -gt 5000 ] || fail "the new version's verdict does not glow"
read -r lw lh lx ly <<<"${links:-0 0 0 0}"
# The second request asked for the check.
[ "$(grep -c '^GET /check?' "$work/server/requests")" = 2 ] || fail "the checks did not reach the server"

# The linked line opens its address.
click $((lx + lw / 2)) $((ly + lh / 2))
sleep 1
grep -qx 'https://velmora.example/notes' "$work/opened" 2>/dev/null || fail "the news link did not reach the opener"

# The download-page button (left under the status line) opens the download list.
panel_left=$((lx - 10))
panel_top=$((ly - 156 + lh / 2 - 9))
click $((panel_left + 90)) $((panel_top + 80))
sleep 1
grab list.png
# The list's two-part button: Download on the left part.
# The pane fills the window root, below the window's 19-pixel menu bar.
box_left=$((WIDTH / 2 - 165))
box_top=$(((HEIGHT - 19) / 2 - 215 + 19))
click $((box_left + 100)) $((box_top + 358))
# The save dialog for the offered file.
sleep 2
xdotool key ctrl+a
xdotool type --delay 20 "$work/Velmora-2.5.bin"
xdotool key Return
sleep 2
grab progress.png
# The list shows its status lines (dark text in the frame) and the bar is partly done.
dark=$(convert "$work/progress.png" -crop "270x260+$((box_left + 20))+$((box_top + 15))" +repage \
    -colorspace Gray -threshold 40% -negate -format '%[fx:round(mean*w*h)]' info:)
echo "dark pixels in the list while downloading: $dark"
[ "${dark:-0}" -gt 300 ] || fail "the list shows no status lines"
blue=$(convert "$work/progress.png" -crop "170x12+$((box_left + 100))+$((box_top + 311))" +repage \
    -fuzz 20% -fill black +opaque '#4F88E0' -fill white -opaque '#4F88E0' -format '%[fx:round(mean*w*h)]' info:)
echo "filled pixels of the bar while downloading: $blue of 2040"
[ "${blue:-0}" -gt 0 ] && [ "${blue:-0}" -lt 2040 ] || fail "no progress shown"
sleep 4
rest
grab downloaded.png
cmp -s "$work/payload" "$work/Velmora-2.5.bin" || fail "the download did not arrive whole"
# Open: the verified download goes to the desktop's opener.
click $((box_left + 100)) $((box_top + 358))
sleep 1.5
grab opened.png
grep -q "Velmora-2.5.bin" "$work/opened" 2>/dev/null || fail "the download was not opened"
echo "opened: $(tr '\n' ' ' <"$work/opened" 2>/dev/null)"

kill "$server_pid" 2>/dev/null
xdotool key Escape
sleep 0.5
xdotool key ctrl+q
sleep 1
xdotool key n
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program_pid" 2>/dev/null; then
    fail "the program did not end"
    kill -KILL "$program_pid"
fi
wait "$program_pid"
status=$?
program_pid=
[ "$status" = 0 ] || fail "the program exited $status"

if [ "$failed" != 0 ]; then
    echo "--- program"
    cat "$work/program.log"
    exit 1
fi
echo "the update panes checked, showed news, opened the link and the verified download"
