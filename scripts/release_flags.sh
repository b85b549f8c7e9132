# Sourced by scripts/build and scripts/package: the compiler and linker flags of
# the Debian package (Debian's hardening flags, from dpkg-buildflags), as the
# arguments to give CMake in TCPCOM_RELEASE_FLAGS. build/ and the package are then
# the same compile, so the package's build takes every object from the compiler
# cache. Without dpkg-dev (scripts/install run leaves it out) there are none.
TCPCOM_RELEASE_FLAGS=()
if command -v dpkg-buildflags >/dev/null; then
    _flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
    TCPCOM_RELEASE_FLAGS=(
        -DCMAKE_CXX_FLAGS="$(_flag CPPFLAGS) $(_flag CXXFLAGS)"
        -DCMAKE_EXE_LINKER_FLAGS="$(_flag LDFLAGS)"
        -DCMAKE_SHARED_LINKER_FLAGS="$(_flag LDFLAGS)"
    )
    unset -f _flag
fi
