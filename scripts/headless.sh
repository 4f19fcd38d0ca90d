# A desktop without a display: Xvfb, the openbox window manager and, where the machine
# has no sound card, a null audio device. Sourced; call start_headless_desktop.

start_headless_desktop() {
    local displayfile
    displayfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
    background_pids+=($!)
    for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.05; done
    export DISPLAY=":$(cat "$displayfile")"
    rm -f "$displayfile"
    openbox >/dev/null 2>&1 &
    background_pids+=($!)
    for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done
    if ! grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
        # No sound card: pages still play, into a null device.
        export HOME
        HOME=$(mktemp -d)
        printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$HOME/.asoundrc"
    fi
}
