// The pseudo-random generator (never seeded) and the environment lookup of
// the DOS run time.
#pragma once

#include <stddef.h>

#define RAND_MAX 32767

#ifdef __cplusplus
extern "C" {
#endif

int rand(void);
char* getenv(const char* name);

#ifdef __cplusplus
}
#endif
