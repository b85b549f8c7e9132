#!/usr/bin/env bash
# Checks the Debian package and the files it is made of:
#   packaging/check-package.sh build/tcpcom_<version>_<arch>.deb
# The desktop entry validates (hints allowed), so does the AppStream metainfo,
# the manual page renders without
# a warning, lintian finds no error, the package carries the systemd units the
# tests verify with maintainer scripts that keep the broadcast disabled until
# enabled and start no bridge, the bash completion and the bridge's example
# settings, and the program unpacked from it prints its version.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:?usage: packaging/check-package.sh PACKAGE.deb}

fail() { echo "check-package: $*" >&2; exit 1; }

report=$(desktop-file-validate packaging/tcpcom.desktop) || fail "desktop-file-validate: $report"
if grep -v ': hint: ' <<<"$report" | grep -q .; then fail "desktop-file-validate: $report"; fi

report=$(appstreamcli validate --no-net --pedantic packaging/tcpcom.metainfo.xml 2>&1) \
    || fail "appstreamcli validate: $report"
warnings=$(MANWIDTH=80 man --warnings -l packaging/tcpcom.1 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man: $warnings"

# Lintian refuses nothing as root but says so on standard error.
lintian --fail-on error --display-level ">=warning" "$deb" 2> >(grep -v 'root privileges' >&2) \
    || fail "lintian reports errors in $deb"

tmp=$(mktemp -d /tmp/tcpcom-deb.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
dpkg -x "$deb" "$tmp"

[ -f "$tmp/usr/share/metainfo/com.example.tcpcom.metainfo.xml" ] || fail "the package carries no AppStream metainfo"
cmp packaging/tcpcom-broadcast.service "$tmp/lib/systemd/system/tcpcom-broadcast.service" \
    || fail "the packaged systemd unit is not packaging/tcpcom-broadcast.service"
cmp packaging/tcpcom-bridge@.service "$tmp/lib/systemd/system/tcpcom-bridge@.service" \
    || fail "the packaged bridge unit is not packaging/tcpcom-bridge@.service"
cmp packaging/tcpcom.bash-completion "$tmp/usr/share/bash-completion/completions/tcpcom" \
    || fail "the packaged bash completion is not packaging/tcpcom.bash-completion"
cmp packaging/bridge-example.conf "$tmp/usr/share/doc/tcpcom/examples/bridge-example.conf" \
    || fail "the package carries no example of a bridge's settings"

# The maintainer scripts, run against a root of their own (deb-systemd-helper
# takes DPKG_ROOT): a fresh install leaves the unit disabled, an enablement the
# admin made survives an upgrade, remove masks the unit and purge forgets both.
# The bridge's unit is a template: no instance is enabled.
# On a host run by systemd the scripts would also talk to it: not here, then.
dpkg-deb -e "$deb" "$tmp/control"
for script in postinst prerm postrm; do
    [ -x "$tmp/control/$script" ] || fail "the package has no executable $script"
    grep -q "deb-systemd-" "$tmp/control/$script" || fail "$script does not use deb-systemd-helper or -invoke"
done
if [ ! -d /run/systemd/system ]; then
    root="$tmp/root"
    wants="$root/etc/systemd/system/multi-user.target.wants/tcpcom-broadcast.service"
    mask="$root/etc/systemd/system/tcpcom-broadcast.service"
    mkdir -p "$root/lib/systemd/system" "$root/etc/systemd/system" "$root/var/lib/systemd"
    cp "$tmp/lib/systemd/system/tcpcom-broadcast.service" "$tmp/lib/systemd/system/tcpcom-bridge@.service" \
        "$root/lib/systemd/system/"
    (
        # As dpkg runs them: deb-systemd-helper refuses to run otherwise.
        export DPKG_ROOT="$root" DPKG_MAINTSCRIPT_PACKAGE=tcpcom
        "$tmp/control/postinst" configure
        [ ! -e "$wants" ] || fail "postinst enabled the unit on a fresh install"
        [ -z "$(find "$root/etc" -name 'tcpcom-bridge@*')" ] || fail "postinst enabled a bridge"
        deb-systemd-helper enable tcpcom-broadcast.service
        "$tmp/control/postinst" configure 1.0.0
        [ -L "$wants" ] || fail "an upgrade lost the admin's enablement"
        "$tmp/control/prerm" remove
        "$tmp/control/postrm" remove
        [ "$(readlink "$mask")" = /dev/null ] || fail "remove did not mask the unit"
        "$tmp/control/postrm" purge
        [ ! -e "$wants" ] && [ ! -L "$mask" ] || fail "purge left the unit's enablement or mask"
    )
fi

expected="TCP-COM $(dpkg-deb -f "$deb" Version)"
version=$("$tmp/usr/bin/tcpcom" --version) || fail "tcpcom --version failed"
[ "$version" = "$expected" ] || fail "tcpcom --version printed '$version', not '$expected'"

echo "check-package: $deb passes (desktop entry, metainfo, manual page, lintian, systemd units, bash completion, maintainer scripts, $version)"
