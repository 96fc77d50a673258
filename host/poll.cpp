// One tty's share of a poll pass: queued input out, tty output onto its page.
#include "host/poll.h"

#include "host/banner.h"
#include "host/host_state.h"
#include "host/tty_link.h"
#include "pc/interrupt_guard.h"
#include "terminal/console.h"

void drainInput(int16_t index) {
    Console& console = host.consoles[index];
    TtyLink& link = host.links[index];

    // The keyboard interrupt appends to the same ring: head and count must
    // come from one moment.
    uint16_t head;
    uint16_t queued;
    {
        InterruptGuard guard;
        head = console.inputHead;
        queued = console.inputCount;
    }
    if (queued == 0) return;  // never offer an empty run
    uint16_t start = head >= queued ? head - queued : head + inputRingSize - queued;
    uint16_t offered = queued;
    if (start + queued > inputRingSize) offered = inputRingSize - start;  // the rest wraps: next pass

    uint16_t accepted = offered;
    uint16_t error;  // a write's error never ends a tty
    link.write(console.inputBuffer + start, accepted, error);
    if (movedNothing(accepted)) return;

    {
        // Bytes appended during the write sit behind the offered run. A
        // service that claims more than it was offered is held to the
        // offered run, so those bytes are not dropped unsent.
        InterruptGuard guard;
        if (accepted > offered) accepted = offered;
        console.inputCount -= accepted;
        if (console.inputCount == 0) console.inputHead = 0;
    }
    host.activity++;
}

void pollTty(int16_t index) {
    Console& console = host.consoles[index];
    TtyLink& link = host.links[index];

    if (console.inputCount > 0) drainInput(index);

    uint16_t count = readCapacity;
    uint16_t error = 0;
    link.read(host.readBuffer, count, error);
    if (!movedNothing(count)) {
        // The service promises no more than the capacity; a count above it
        // would make the console read past the buffer.
        uint16_t shown = count > readCapacity ? readCapacity : count;
        console.write(host.readBuffer, shown);
        host.activity++;
    }
    if (error != 0) {
        host.endedCount++;
        char report[96];
        formatEndReport(report, sizeof report, index + 1, count, error);
        console.writeString(report);
        link.close();
    }
}
