// Packing data frames (see lz_format.h): hash chains over three bytes, and
// one step of lazy matching (a copy is put off by a literal when the next
// position starts a longer one).
#include "link/lz_encoder.h"

namespace {

const uint8_t chainSteps = 128;  // candidates looked at per position

uint16_t hashOf(const uint8_t* history, uint32_t position) {
    uint16_t m = LzEncoder::historyMask;
    uint16_t a = history[position & m], b = history[(position + 1) & m], c = history[(position + 2) & m];
    return uint16_t(((a << 6) ^ (b << 3) ^ c ^ (a >> 3)) & (LzEncoder::hashSlots - 1));
}

}  // namespace

void LzEncoder::insertUpTo(uint32_t position) {
    // A position goes in once its three bytes are all there.
    while (int32_t(position - inserted) > 0 && int32_t(limit - inserted) > 2) {
        uint16_t h = hashOf(history, inserted);
        chain[inserted & historyMask] = headUsed[h] ? heads[h] : inserted;
        heads[h] = inserted;
        headUsed[h] = true;
        ++inserted;
    }
}

// The longest copy for the bytes at `position`, from within the window and
// from the bytes of this stream only. Chains may hold positions that a
// pack looked at and did not commit; every candidate is checked byte by
// byte, so such a position only costs a look.
uint16_t LzEncoder::longestCopy(uint32_t position, uint16_t* distance) {
    insertUpTo(position);
    *distance = 0;
    uint32_t available = limit - position;
    if (available < lzMinCopy) return 0;
    uint16_t longest = available < lzMaxCopy ? uint16_t(available) : lzMaxCopy;
    // How far back the receiver's window reaches at this position.
    uint32_t reach = filled + (position - end);
    if (reach > lzWindowBytes) reach = lzWindowBytes;
    uint16_t h = hashOf(history, position);
    if (!headUsed[h]) return 0;
    uint32_t candidate = heads[h];
    uint16_t best = 0;
    for (uint8_t step = 0; step < chainSteps; ++step) {
        uint32_t back = position - candidate;
        if (back == 0 || back > reach) break;
        uint16_t n = 0;
        while (n < longest && history[(candidate + n) & historyMask] == history[(position + n) & historyMask]) ++n;
        if (n > best) {
            best = n;
            *distance = uint16_t(back);
            if (n == longest) break;
        }
        uint32_t next = chain[candidate & historyMask];
        if (int32_t(candidate - next) <= 0) break;  // the chain's oldest, or a stale link
        candidate = next;
    }
    return best >= lzMinCopy ? best : 0;
}

uint16_t LzEncoder::pack(const uint8_t* first, uint16_t firstCount, const uint8_t* second, uint16_t secondCount,
                         uint8_t* out, uint16_t room, uint16_t* taken) {
    uint32_t total = uint32_t(firstCount) + secondCount;
    if (total > lzMaxInput) total = lzMaxInput;
    for (uint32_t i = 0; i < total; ++i) {
        uint8_t b = i < firstCount ? first[i] : second[i - firstCount];
        history[(end + i) & historyMask] = b;
    }
    limit = end + total;
    if (int32_t(inserted - end) > 0) inserted = end;  // what the last pack looked at is gone
    uint32_t position = end;
    uint16_t size = 0;
    uint16_t flagAt = 0;
    uint8_t bit = 8;
    while (position != limit) {
        // Room for the worst item: a new flag byte and a long copy.
        if (room - size < 4) break;
        uint16_t distance;
        uint16_t length = longestCopy(position, &distance);
        if (length && length < lzMaxCopy && limit - position > length) {
            uint16_t laterDistance;
            if (longestCopy(position + 1, &laterDistance) > length) length = 0;
        }
        if (bit == 8) {
            flagAt = size++;
            out[flagAt] = 0;
            bit = 0;
        }
        if (length == 0) {
            out[flagAt] = uint8_t(out[flagAt] | (1u << bit));
            out[size++] = history[position & historyMask];
            ++position;
        } else {
            uint16_t code = length >= lzLongCopyBase ? lzShortCopyCode : uint16_t(length - lzMinCopy);
            uint16_t word = uint16_t(((distance - 1) << 4) | code);
            out[size++] = uint8_t(word);
            out[size++] = uint8_t(word >> 8);
            if (code == lzShortCopyCode) out[size++] = uint8_t(length - lzLongCopyBase);
            position += length;
        }
        ++bit;
    }
    *taken = uint16_t(position - end);
    return size;
}

void LzEncoder::commit(uint16_t count) {
    end += count;
    uint32_t total = uint32_t(filled) + count;
    filled = total > lzWindowBytes ? lzWindowBytes : uint16_t(total);
    if (int32_t(inserted - end) > 0) inserted = end;
}
