// The interrupt flag, delivery of requests through the vector table, the
// interrupt points, halt, and the wake-up that other threads may send.
//
// A request is delivered only at an interrupt point (enabling interrupts,
// halt, every BIOS and DOS call, the count-down), only while the interrupt
// flag is set, and one at a time: the handler runs to completion with the
// flag clear, as after INT, and no other request enters it.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>


#include "hardware.h"
#include "model.h"

bool interruptFlag = true;
InterruptWatch interruptWatch = {UINT64_MAX, 0, 0, 0};

namespace {

// System handlers get far addresses in a code segment of their own; the
// model BIOS handlers sit at their ROM addresses.
const uint16_t systemCodeSegment = 0x1000;
const size_t systemHandlerLimit = 64;
InterruptHandler systemHandlers[systemHandlerLimit];
size_t systemHandlerCount;

struct Delivery {
    bool active;
    bool chained;
    FarAddress chainTarget;
    bool endOfInterrupt;
};
Delivery delivery;
uint32_t withoutEndOfInterrupt;
uint32_t intoNowhere;

void (*idleHook)(void* context);
void* idleContext;
uint64_t lastIdleNs;
bool inIdleHook;
// The front end publishes what it shows at least this often while the
// system is busy.
const uint64_t idleHookIntervalNs = 16000000;

int wakeDescriptor = -1;

void runIdleHook() {
    if (!idleHook || inIdleHook) return;
    inIdleHook = true;
    lastIdleNs = realNanoseconds();
    idleHook(idleContext);
    inIdleHook = false;
    watchInterruptPoints();
}

void raiseWhatFellDue() { pitRaiseDueTicks(); }

// The vector may point at a chain of handlers; each that chains passes the
// interrupt on. Sixteen hops are far more than any real chain.
void deliver(int line) {
    if (line == 1) keyboardControllerLatchNext();
    delivery = Delivery{true, false, FarAddress{0, 0}, false};
    interruptFlag = false;
    FarAddress target = readVector(uint8_t(8 + line));
    for (int hop = 0; hop < 16; ++hop) {
        InterruptHandler handler = handlerAt(target);
        if (!handler) {
            // On the PC this jumps into whatever lies there. The model counts
            // it and ends the interrupt so that the line keeps working.
            ++intoNowhere;
            picEndOfInterrupt();
            break;
        }
        delivery.chained = false;
        handler();
        if (!delivery.chained) break;
        target = delivery.chainTarget;
    }
    if (!delivery.endOfInterrupt) ++withoutEndOfInterrupt;
    delivery.active = false;
    interruptFlag = true;  // IRET restores the flags of the interrupted code
}

// Sleeps on the host until a request falls due, a front end wakes the
// model, or a tty backend has data.
void waitOnHost() {
    for (;;) {
        raiseWhatFellDue();
        if (picHasDeliverable()) return;
        pollfd descriptors[17];
        descriptors[0] = pollfd{wakeDescriptor, POLLIN, 0};
        int backendDescriptors[16];
        int count = ttyWaitDescriptors(backendDescriptors, 16);
        for (int index = 0; index < count; ++index)
            descriptors[1 + index] = pollfd{backendDescriptors[index], POLLIN, 0};
        uint64_t now = realNanoseconds();
        uint64_t next = pitNextTickNanoseconds();
        uint64_t wait = next > now ? next - now : 0;
        if (wait > 1000000000u) wait = 1000000000u;
        timespec timeout{time_t(wait / 1000000000u), long(wait % 1000000000u)};
        int ready = ppoll(descriptors, nfds_t(1 + count), &timeout, nullptr);
        if (ready <= 0) continue;
        if (descriptors[0].revents) {
            uint64_t drained;
            ssize_t got = read(wakeDescriptor, &drained, sizeof drained);
            (void)got;
        }
        raiseWhatFellDue();
        return;
    }
}

}  // namespace

void interruptsPowerOn() {
    interruptFlag = true;
    delivery = Delivery{};
    withoutEndOfInterrupt = 0;
    intoNowhere = 0;
    if (wakeDescriptor < 0) wakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    watchInterruptPoints();
}

void watchInterruptPoints() {
    uint64_t quietUntil = modelPowered ? interruptWatch.timerTickNs : 0;
    if (idleHook) {
        const uint64_t hookDue = lastIdleNs + idleHookIntervalNs;
        if (clockIsVirtual())
            quietUntil = 0;
        else if (hookDue < quietUntil)
            quietUntil = hookDue;
    }
    interruptWatch.quietUntilNs = quietUntil;
    interruptWatch.virtualQuietUntilNs = clockIsVirtual() && interruptWatch.unmaskedRequests == 0 ? quietUntil : 0;
}

void serveInterruptPoint() {
    ensurePowered();
    raiseWhatFellDue();
    if (idleHook && realNanoseconds() - lastIdleNs >= idleHookIntervalNs) runIdleHook();
    while (interruptFlag && !delivery.active) {
        int line = picAcknowledge();
        if (line < 0) break;
        deliver(line);
        raiseWhatFellDue();
    }
}

void noteEndOfInterrupt() {
    if (delivery.active) delivery.endOfInterrupt = true;
}

bool sameAddress(FarAddress a, FarAddress b) { return a.offset == b.offset && a.segment == b.segment; }

InterruptHandler handlerAt(FarAddress address) {
    if (sameAddress(address, biosTimerEntry)) return biosTimerHandler;
    if (sameAddress(address, biosKeyboardEntry)) return biosKeyboardHandler;
    if (sameAddress(address, biosDummyEntry)) return biosDummyHandler;
    if (address.segment != systemCodeSegment || address.offset % 16) return nullptr;
    size_t index = address.offset / 16;
    return index < systemHandlerCount ? systemHandlers[index] : nullptr;
}

FarAddress handlerAddress(InterruptHandler handler) {
    size_t index = 0;
    while (index < systemHandlerCount && systemHandlers[index] != handler) ++index;
    if (index == systemHandlerCount && systemHandlerCount < systemHandlerLimit) systemHandlers[systemHandlerCount++] = handler;
    return FarAddress{uint16_t(index * 16), systemCodeSegment};
}

void chainInterrupt(FarAddress previous) {
    if (!delivery.active) return;  // nothing to continue outside an interrupt
    delivery.chained = true;
    delivery.chainTarget = previous;
}

void disableInterrupts() {
    ensurePowered();
    interruptFlag = false;
}

void enableInterrupts() {
    ensurePowered();
    interruptFlag = true;
    interruptPoint();
}

void halt() {
    ensurePowered();
    raiseWhatFellDue();
    runIdleHook();
    if (!picHasDeliverable()) {
        if (clockIsVirtual()) {
            uint64_t next = pitNextTickNanoseconds();
            uint64_t now = nowNanoseconds();
            if (next != UINT64_MAX && next > now) advanceVirtualTime(next - now);
        } else {
            waitOnHost();
        }
    }
    interruptPoint();
}

bool modelInterruptsEnabled() { return interruptFlag; }

void modelServeInterrupts() { interruptPoint(); }

void modelKeyboardByte(uint8_t byte) {
    ensurePowered();
    keyboardControllerQueue(byte);
}

void modelRaiseInterrupt(uint8_t line) {
    ensurePowered();
    if (line == 1)
        keyboardControllerQueue(-1);
    else
        picRequest(line);
}

uint32_t modelInterruptsWithoutEndOfInterrupt() { return withoutEndOfInterrupt; }
uint32_t modelInterruptsIntoNowhere() { return intoNowhere; }

void modelWake() {
    uint64_t one = 1;
    if (wakeDescriptor < 0) return;
    ssize_t put = write(wakeDescriptor, &one, sizeof one);  // fails only when already signalled
    (void)put;
}

void modelSetIdleHook(void (*hook)(void* context), void* context) {
    idleHook = hook;
    idleContext = context;
    watchInterruptPoints();
}
