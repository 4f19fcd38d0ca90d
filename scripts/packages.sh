# The Debian packages each command needs, and a function that installs those missing.
# Sourced by scripts/test and scripts/run. The names are those of Debian 12 and 13 alike; the
# one that differs between them (clang's runtime) is chosen by what the system has.

build_packages=(cmake g++ make pkg-config python3 libcurl4-openssl-dev libgtk-3-dev
                libwebkit2gtk-4.1-dev libglib2.0-dev-bin libdbusmenu-glib-dev)
# What the program needs at run time: web pages with audio and video, Chinese captions, and
# the engine's sandbox for the pages.
run_packages=(gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
              gstreamer1.0-libav fonts-wqy-microhei bubblewrap xdg-dbus-proxy)
# Running without a display, and looking at the result.
desktop_packages=(xvfb openbox tint2 trayer xdotool x11-utils imagemagick dbus libglib2.0-bin procps
                  at-spi2-core python3-gi gir1.2-atspi-2.0 python3-pyatspi
                  # a sound server of the test desktop's own, and pactl to look at its streams
                  pulseaudio pulseaudio-utils
                  # the Wayland desktop: a compositor, a bar with a tray, screenshots
                  sway waybar grim
                  # a real panel with a StatusNotifier host: XFCE's panel, window manager, settings
                  xfce4-panel xfwm4 xfconf
                  # GNOME: the shell with its tray extension, and mutter as an X window manager
                  gnome-shell gnome-shell-extension-appindicator mutter)
# KDE Plasma's shell with its desktop and panel, and KWin as a Wayland compositor, for the
# tests on Debian 13 (Debian 12's Plasma is 5).
kde_packages=(plasma-workspace plasma-desktop kwin-wayland qdbus-qt6 breeze)
# The sanitizer and fuzzer runtime of the clang that the fuzz build compiles with: the
# installed clang's own (libclang-rt-N-dev for clang N, whichever release it came from), else
# the release's default, which is the version its clang package brings (14 on Debian 12, 19
# on Debian 13).
clang_runtime_package() {
    local version
    if version=$(clang -dumpversion 2>/dev/null) && [[ $version =~ ^([0-9]+) ]]; then
        echo "libclang-rt-${BASH_REMATCH[1]}-dev"
    else
        echo libclang-rt-dev
    fi
}
test_packages=(googletest libgtest-dev libgmock-dev libbenchmark-dev clang "$(clang_runtime_package)"
               desktop-file-utils appstream
               # a network of the offline-start tests' own (unshare, nsenter, ip)
               util-linux iproute2
               # making the demo site's films (demo-site/make_films.py)
               gstreamer1.0-tools gstreamer1.0-plugins-ugly)

# What the real-desktop tests use besides the desktops, in the Debian 13 root
# (scripts/test-debian13): ctest is in the build packages; the web pane's film cases make
# their films with GStreamer's tools.
root_test_packages=(util-linux iproute2 gstreamer1.0-tools gstreamer1.0-plugins-ugly)

install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Making the Debian package and checking it (scripts/package), and installing it in a fresh
# Debian root (scripts/test-package).
package_packages=(git dpkg-dev file lintian debootstrap debian-archive-keyring)
