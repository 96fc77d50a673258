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

    // The keyboard interrupt appends to the same ring: the run must come
    // from one moment. What wraps past the ring's end goes in the next pass.
    InputRun run;
    {
        InterruptGuard guard;
        run = console.oldestInput();
    }
    if (run.count == 0) return;  // never offer an empty run

    uint16_t accepted = run.count;
    uint16_t error;  // a write's error never ends a tty
    link.write(run.bytes, accepted, error);
    if (movedNothing(accepted)) return;

    {
        // Bytes appended during the write sit behind the offered run. A
        // service that claims more than it was offered is held to the
        // offered run, so those bytes are not dropped unsent.
        InterruptGuard guard;
        console.dropInput(accepted > run.count ? run.count : accepted);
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
