#!/usr/bin/env bash
# Runs the built program (first argument) in its own X server (Xvfb) with a notice of
# a recovery copy left from the last run, in English and then in German: the alert
# that tells of it has a short window title of its own, not its whole first
# sentence. Exits 77 (skipped) when no X server can start.
set -u
program=$1
. "$(dirname "$0")/../support/xvfb_session.sh" 1280x1024x24

# The notice the program leaves when a terminating signal ends it: the recovery
# copies' paths in UTF-16LE, each ended by a zero unit.
leave_notice() {
    mkdir -p "$XDG_DATA_HOME/Velmora 2/Recovered"
    printf '%s\0' "$XDG_DATA_HOME/Velmora 2/Recovered/Untitled.vlm" | iconv -f UTF-8 -t UTF-16LE \
        >"$XDG_DATA_HOME/Velmora 2/recovered.prs"
}
# Starts the program and sets $title to the title of its first window other than
# the main one, waiting up to 30 seconds; dismisses that window with Return.
notice_title() {
    "$program" >>"$work/program.log" 2>&1 &
    program_pid=$!
    local alert= w
    title=
    for _ in $(seq 120); do
        for w in $(xdotool search --all --onlyvisible --pid "$program_pid" --name '.' 2>/dev/null); do
            title=$(xdotool getwindowname "$w" 2>/dev/null)
            # A window mapped before its title is set (Qt names it after the program
            # meanwhile) is looked at again.
            case "$title" in "" | Velmora | Untitled* | Unbenannt* | "Splash Screen"*) title= && continue ;; esac
            alert=$w
            break
        done
        [ -n "$alert" ] && break
        sleep 0.25
    done
    if [ -n "$alert" ]; then
        xdotool windowfocus --sync "$alert" 2>/dev/null
        xdotool key Return
    fi
}

for case in "en|C.UTF-8|Recovered Painting" "de|de_DE.UTF-8|Wiederhergestelltes Bild"; do
    IFS='|' read -r language locale expected <<<"$case"
    rm -rf "$work/home" "$work/cache" "$work/config" "$work/data"
    program_home LANGUAGE="$language" LANG="$locale"
    leave_notice
    notice_title
    echo "$language: the notice's window title is \"$title\""
    # Qt adds the program's name after a dash.
    [ "${title% — Velmora}" = "$expected" ] || fail "$language: the notice's window title is not \"$expected\""
    terminate "$language"
done

finish_program "the recovery notice has a short window title in English and German"
