#pragma once

// Whether this program is built with a sanitizer, and how much slower it runs for that. AddressSanitizer and
// ThreadSanitizer instrument every memory access (ThreadSanitizer about ten times slower, AddressSanitizer about
// three) and interpose malloc, new and the pthread calls themselves.
#if defined(__SANITIZE_THREAD__)
 #define VELMORA_SANITIZER_SLOWDOWN 10
#elif defined(__SANITIZE_ADDRESS__)
 #define VELMORA_SANITIZER_SLOWDOWN 3
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define VELMORA_SANITIZER_SLOWDOWN 10
 #elif __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  #define VELMORA_SANITIZER_SLOWDOWN 3
 #endif
#endif

#ifndef VELMORA_SANITIZER_SLOWDOWN
 #define VELMORA_SANITIZER_SLOWDOWN 1
#endif

#define VELMORA_SANITIZER_BUILD (VELMORA_SANITIZER_SLOWDOWN > 1)

namespace sanitizerbuild
{
    // A bound on waiting for something the program does stretches by this (1 in a normal build).
    constexpr int slowdown = VELMORA_SANITIZER_SLOWDOWN;
}
