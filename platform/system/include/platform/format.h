// The bounded formatter standing in for wvsprintfA: %s %c %d %i %u %x %X with an optional l or h
// size, '-' and '0' flags and a width, and %%. No floating point. The result is cut at the buffer
// size and always terminated.
#pragma once

#include <cstdarg>
#include <cstddef>

// Returns the number of characters stored, without the terminator. size 0 stores nothing.
int wvsprintfA(char* buffer, std::size_t size, const char* format, std::va_list args);
int wsprintfA(char* buffer, std::size_t size, const char* format, ...);
