#pragma once
#include <cstdio>
#include <cstdlib>

// Ends the run as a crash, naming the property, when it does not hold: the
// fuzzer then keeps the input that broke it.
inline void Require(bool holds, const char* property)
{
    if (holds)
        return;
    std::fprintf(stderr, "property does not hold: %s\n", property);
    std::abort();
}
