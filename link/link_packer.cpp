// Packing a data frame: the next bytes of a tty's ring packed into the
// slot's payload when that makes them smaller, else as many as a frame
// takes sent as they are. Either way the stream's window moves on by what
// the frame carries, as the receiver's will when it applies the frame.
#include "link/link_packer.h"

namespace {

uint16_t packData(LinkPacker* packer, const ByteRing& ring, uint16_t position, uint16_t count, uint8_t slot,
                  uint8_t room, uint16_t* plain) {
    if (count > lzMaxInput) count = lzMaxInput;
    uint16_t index = position & ring.mask;
    uint16_t first = uint16_t(ring.capacity() - index);
    if (first > count) first = count;
    uint16_t taken = 0;
    uint16_t size = packer->encoder.pack(ring.data + index, first, ring.data, uint16_t(count - first),
                                         packer->payloads[slot], room, &taken);
    if (size < taken) {
        packer->encoder.commit(taken);
        *plain = taken;
        return size;
    }
    *plain = count < room ? count : room;
    packer->encoder.commit(*plain);
    return 0;
}

}  // namespace

void Link::usePacker(LinkPacker* p) {
    packer = p;
    packData = p ? &::packData : nullptr;
    if (p) p->encoder.reset();
}
