#include "terminal/param_list.h"

ParamList::ParamList() { clear(); }

void ParamList::clear() {
    for (int16_t k = 0; k < capacity; ++k) value[k] = 0;
    count = 0;
}

void ParamList::push(int16_t v) {
    if (count < capacity) value[count++] = v;
}

int16_t ParamList::at(int16_t index) const {
    if (index < 0 || index >= count) return 0;
    return value[index];
}

int16_t& ParamList::last() {
    if (count == 0) push(0);
    return value[count - 1];
}

void ParamList::resize(int16_t n) {
    if (count > n) {
        count = n < 0 ? 0 : n;
    } else {
        while (count < n && count < capacity) push(0);
    }
    for (int16_t k = count; k < capacity; ++k) value[k] = 0;
}
