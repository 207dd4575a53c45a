// DESKBAKE_SANITIZED in a build with AddressSanitizer or ThreadSanitizer
// (the flags that build the tool build the tests): their runtimes reserve
// terabytes of shadow memory, which no limit on the address space lets
// through, and must come first among a program's libraries, which a library
// loaded with LD_PRELOAD would not.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DESKBAKE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DESKBAKE_SANITIZED 1
#endif
#endif
