# Compiles through ccache when it is installed (Debian package ccache; scripts/install
# installs it), so that a build tree made anew, or a clone in another folder,
# takes what an earlier build compiled. -DTCPCOM_CCACHE=OFF compiles without it.
#
# ccache rewrites absolute paths under the source folder into relative ones and
# leaves the build folder out of the hash, so build/, build-asan/ and
# build-package/ of any clone share one cache (in ~/.cache/ccache). The
# sloppiness lets the precompiled headers (cmake/precompiled_headers.cmake) be
# cached too: nothing of the project's uses __DATE__ or __TIME__.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH tcpcom_root)
option(TCPCOM_CCACHE "Compile through ccache when it is installed" ON)
find_program(TCPCOM_CCACHE_PROGRAM ccache)
if(TCPCOM_CCACHE AND TCPCOM_CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env
        CCACHE_BASEDIR=${tcpcom_root}
        CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${TCPCOM_CCACHE_PROGRAM})
endif()
