// The product's usage report: none.
#include "runtime.h"

void reportRuntimeUsage() {}
