# The compiler's warnings, for the project's own code: included at the top of a
# project, they apply to every target it defines. Qt's and GoogleTest's headers
# come in through imported targets, whose include directories are system ones,
# so nothing is reported from inside them.
#
# -DTCPCOM_WERROR=ON turns every warning into an error. CI sets it; it is off by
# default so that a newer compiler with new warnings never breaks a user's build.
option(TCPCOM_WERROR "Treat compiler warnings as errors" OFF)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion)
# clang's -Wconversion takes in -Wsign-conversion, which GCC's leaves out for
# C++: every int index into Qt's containers would be one. Both compilers warn
# about the same things.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-Wno-sign-conversion)
endif()
if(TCPCOM_WERROR)
    add_compile_options(-Werror)
endif()
