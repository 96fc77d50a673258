// The pseudo-random generator (never seeded), the environment lookup and
// exit of the DOS run time.
#pragma once

#include <stddef.h>

#define RAND_MAX 32767

#ifdef __cplusplus
extern "C" {
#endif

int rand(void);
char* getenv(const char* name);
// Runs the destructors of static objects (last registered first), puts the
// break handlers back and ends the program with `status`.
__attribute__((noreturn)) void exit(int status);

#ifdef __cplusplus
}
#endif
