// Formatted output into a buffer, for the conversions the system uses.
#include "format.h"

#include <stdint.h>
#include <string.h>

namespace {

struct Output {
    char* buffer;
    size_t size;
    size_t length;  // of the whole text, also past the end of the buffer

    void put(char c) {
        if (length + 1 < size) buffer[length] = c;
        length++;
    }
    void repeat(char c, int count) {
        for (; count > 0; --count) put(c);
    }
};

struct Spec {
    bool leftAlign;
    bool zeroPad;
    int width;
    int precision;  // -1: none given
};

// Sign, then digits, laid out in a field as printf lays them out.
void putField(Output& out, const Spec& spec, const char* sign, const char* digits, int digitCount) {
    int signLength = int(strlen(sign));
    int padding = spec.width - signLength - digitCount;
    if (!spec.leftAlign && !spec.zeroPad) out.repeat(' ', padding);
    for (const char* s = sign; *s; ++s) out.put(*s);
    if (!spec.leftAlign && spec.zeroPad) out.repeat('0', padding);
    for (int i = 0; i < digitCount; ++i) out.put(digits[i]);
    if (spec.leftAlign) out.repeat(' ', padding);
}

void putUnsigned(Output& out, const Spec& spec, const char* sign, uint32_t value) {
    char digits[10];
    int count = 0;
    do {
        digits[9 - count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    putField(out, spec, sign, digits + 10 - count, count);
}

// ---- %f: the double as an exact big integer --------------------------------
// A double is m x 2^e with m below 2^53 and e from -1074 to 971. Scaled by
// 10^precision it is a big integer (for e >= 0) or a fraction with a power
// of two below it, whose rounding needs only the bit just below the point
// and whether any bit below that one is set.

const int maximumPrecision = 17;    // beyond that every digit a double holds is printed
const int limbCapacity = 72;        // 53 + 971 bits, times 10^17, with room to spare
const int digitCapacity = 330;      // 309 integer digits of the largest double, and the fraction

struct BigNumber {
    uint16_t limb[limbCapacity];  // least significant first
    int count;

    void load(uint64_t value) {
        count = 0;
        while (value != 0) {
            limb[count++] = uint16_t(value & 0xFFFF);
            value >>= 16;
        }
    }
    bool isZero() const { return count == 0; }
    void multiplySmall(uint16_t factor) {
        uint32_t carry = 0;
        for (int i = 0; i < count; ++i) {
            uint32_t product = uint32_t(limb[i]) * factor + carry;
            limb[i] = uint16_t(product);
            carry = product >> 16;
        }
        if (carry != 0) limb[count++] = uint16_t(carry);
    }
    void addOne() {
        for (int i = 0; i < count; ++i)
            if (++limb[i] != 0) return;
        limb[count++] = 1;
    }
    bool bit(int index) const {
        int word = index / 16;
        return word < count && (limb[word] >> (index % 16) & 1) != 0;
    }
    bool anyBitBelow(int index) const {
        int word = index / 16;
        for (int i = 0; i < word && i < count; ++i)
            if (limb[i] != 0) return true;
        return word < count && (limb[word] & ((1u << (index % 16)) - 1)) != 0;
    }
    void shiftLeft(int bits) {
        int words = bits / 16, rest = bits % 16;
        if (count == 0) return;
        limb[count] = 0;
        for (int i = count; i >= 0; --i) {
            uint32_t high = uint32_t(limb[i]) << rest;
            uint32_t low = i > 0 ? uint32_t(limb[i - 1]) << rest >> 16 : 0;
            limb[i + words] = uint16_t(high | low);
        }
        for (int i = 0; i < words; ++i) limb[i] = 0;
        count += words + 1;
        trim();
    }
    void shiftRight(int bits) {
        int words = bits / 16, rest = bits % 16;
        if (words >= count) {
            count = 0;
            return;
        }
        for (int i = 0; i + words < count; ++i) {
            uint32_t pair = limb[i + words] | (i + words + 1 < count ? uint32_t(limb[i + words + 1]) << 16 : 0);
            limb[i] = uint16_t(pair >> rest);
        }
        count -= words;
        trim();
    }
    // Divides by 10 in place and returns the remainder.
    uint16_t divideByTen() {
        uint32_t rest = 0;
        for (int i = count - 1; i >= 0; --i) {
            uint32_t part = rest << 16 | limb[i];
            limb[i] = uint16_t(part / 10);
            rest = part % 10;
        }
        trim();
        return uint16_t(rest);
    }
    void trim() {
        while (count > 0 && limb[count - 1] == 0) --count;
    }
};

BigNumber number;
char digits[digitCapacity];

void putFixed(Output& out, Spec spec, double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    const char* sign = (bits >> 63) != 0 ? "-" : "";
    const int biased = int(bits >> 52 & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    if (biased == 0x7FF) {  // no digits to pad with zeros
        spec.zeroPad = false;
        putField(out, spec, sign, mantissa != 0 ? "nan" : "inf", 3);
        return;
    }
    int exponent = biased == 0 ? -1074 : biased - 1075;
    if (biased != 0) mantissa |= uint64_t(1) << 52;
    int precision = spec.precision < 0 ? 6 : spec.precision;
    if (precision > maximumPrecision) precision = maximumPrecision;

    number.load(mantissa);
    for (int i = 0; i < precision; ++i) number.multiplySmall(10);
    if (exponent >= 0) {
        number.shiftLeft(exponent);
    } else {
        const int below = -exponent;
        const bool half = number.bit(below - 1);
        const bool sticky = below >= 2 && number.anyBitBelow(below - 1);
        number.shiftRight(below);
        const bool odd = number.bit(0);
        if (half && (sticky || odd)) number.addOne();
    }

    int count = 0;
    while (!number.isZero() && count < digitCapacity - 1) digits[digitCapacity - 1 - count++] = char('0' + number.divideByTen());
    while (count < precision + 1) digits[digitCapacity - 1 - count++] = '0';
    // The point goes in front of the last `precision` digits.
    char* first = digits + digitCapacity - count;
    const int integerDigits = count - precision;
    const int length = count + (precision > 0 ? 1 : 0);
    if (precision > 0) {
        memmove(first - 1, first, size_t(integerDigits));
        first[integerDigits - 1] = '.';
        --first;
    }
    putField(out, spec, sign, first, length);
}

}  // namespace

int formatText(char* buffer, size_t size, const char* format, va_list arguments) {
    Output out = {buffer, size, 0};
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        const char* start = p++;
        Spec spec = {false, false, 0, -1};
        for (;; ++p) {
            if (*p == '-')
                spec.leftAlign = true;
            else if (*p == '0')
                spec.zeroPad = true;
            else
                break;
        }
        while (*p >= '0' && *p <= '9') spec.width = spec.width * 10 + (*p++ - '0');
        if (*p == '.') {
            spec.precision = 0;
            while (*++p >= '0' && *p <= '9') spec.precision = spec.precision * 10 + (*p - '0');
        }
        switch (*p) {
        case 'd': {
            int value = va_arg(arguments, int);
            uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
            putUnsigned(out, spec, value < 0 ? "-" : "", magnitude);
            break;
        }
        case 'u':
            putUnsigned(out, spec, "", va_arg(arguments, unsigned));
            break;
        case 'f':
            putFixed(out, spec, va_arg(arguments, double));
            break;
        case 's': {  // the width pads; a precision would cut, but none is used
            const char* text = va_arg(arguments, const char*);
            putField(out, spec, "", text, int(strlen(text)));
            break;
        }
        case '%':
            out.put('%');
            break;
        default:  // not a conversion of this formatter: the text as it stands
            for (const char* s = start; s <= p && *s; ++s) out.put(*s);
            if (*p == '\0') --p;
            break;
        }
    }
    if (size > 0) buffer[out.length < size ? out.length : size - 1] = '\0';
    return int(out.length);
}
