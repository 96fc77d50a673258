// The parameter list's resize, the one operation that is not inline.
#include "terminal/param_list.h"

void ParamList::resize(int16_t n) {
    if (count > n) {
        count = n < 0 ? 0 : n;
    } else {
        while (count < n && count < capacity) push(0);
    }
    for (int16_t k = count; k < capacity; ++k) value[k] = 0;
}
