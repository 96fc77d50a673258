// The four ttys of TTYSVC's serial mode: INT 21h AH=53h answered from the
// link's per-tty rings, with the link carried over the UART to
// vthost-bridge. A read returns what has arrived, a write accepts what fits
// and reports the count; a tty the bridge ended answers FFFFh with its
// error once its last bytes are read.
#include "ttysvc/resident_serial.h"

#include "pc/dos/registers.h"
#include "pc/hardware.h"

// Constant-initialised, all zero in the image: the resident part's start-up
// runs no constructors, so a default that needed one would never apply.
[[clang::require_constant_initialization]] SerialTtys serialTtys{};

namespace {

// The DOS side's numbers (see the link protocol page).
// Payloads of 255 bytes: the bridge's frames are as long as it can make them,
// so framing costs 3 % of the line and its window of frames holds 2 KiB.
// 2 KiB of room per tty: credit counts unpacked bytes, and with 1 KiB one
// busy tty's packed output used the line only two thirds of the time.
const uint16_t receiveRoom = 2048, transmitRing = 512;
const uint8_t largestPayload = 255, window = 4;
const uint16_t frameOverheadBytes = 7;  // header and CRC around a payload
// The window of packed data (lzWindowBytes) comes last.
const uint16_t linkMemoryBytes =
    serialTtyCount * (receiveRoom + transmitRing) + 2 * (largestPayload + frameOverheadBytes) + lzWindowBytes;
uint8_t linkMemory[linkMemoryBytes];

const uint16_t msPerTick = 55;
const uint16_t nothingMoved = 0xFFFF;
const uint16_t invalidHandleError = 6;  // DOS's "invalid handle"
// An open waits this long for the bridge, unless an open gave up on it
// within the last retry pause: VTHOST's four opens cost one wait, not four.
const uint16_t openWaitTicks = 18, openRetryPauseTicks = 36;

uint32_t ticksNow() { return readBiosDword(biosTickCount); }

// Arrays, not literals: the literals of every resident object are merged
// into the piece that the demonstration mode keeps too.
const char silentNotice[] = "\r\n[vthost-bridge does not answer]\r\n";
const char answersNotice[] = "[vthost-bridge answers again]\r\n";

bool tokenRefused(uint8_t refusal) { return refusal == RefusedTokenMissing || refusal == RefusedTokenWrong; }

bool validHandle(int16_t handle) { return handle >= 0 && handle < int16_t(serialTtyCount); }

}  // namespace

TtyBackend SerialTtys::backend() { return memberTtyBackend(this); }

bool SerialTtys::start() {
    LinkConfig config;
    config.rxCapacity = receiveRoom;
    config.txCapacity = transmitRing;
    config.maxPayload = largestPayload;
    config.window = window;
    config.instance = uint16_t(ticksNow() | 1);
    config.speakFirst = true;
    config.token = hasToken ? token : nullptr;
    config.unpack = true;
    if (Link::memoryNeeded(config) > linkMemoryBytes) return false;
    if (!link.init(config, linkMemory, linkMemoryBytes)) return false;
    if (!port.present()) return false;
    port.start();
    return true;
}

void SerialTtys::pump() {
    if (pumping) return;
    pumping = true;
    // Events first each round: receive takes no more while they wait.
    for (uint16_t stalled = 0; stalled < 2;) {
        LinkEvent event;
        while (link.nextEvent(&event)) handle(event);
        uint16_t run = port.rx.contiguousCount();
        if (run == 0) break;
        uint16_t taken = uint16_t(link.receive(&port.rx.data[port.rx.tail & (port.rx.capacity - 1)], run));
        port.rx.tail = uint16_t(port.rx.tail + taken);
        stalled = taken == 0 ? uint16_t(stalled + 1) : 0;
    }
    port.updateRts();
    link.tick(uint16_t(ticksNow() * msPerTick));
    for (;;) {
        uint16_t room = port.tx.contiguousRoom();
        if (room == 0) break;
        uint16_t made = uint16_t(link.transmit(&port.tx.data[port.tx.head & (port.tx.capacity - 1)], room));
        if (made == 0) break;
        port.tx.head = uint16_t(port.tx.head + made);
    }
    port.kickTransmit();
    pumping = false;
}

void SerialTtys::handle(const LinkEvent& event) {
    switch (event.type) {
    case LinkUp:
        answered = true;
        refusal = 0;
        break;
    case LinkRefusedByPeer:
        refusal = uint8_t(event.value);
        break;
    case LinkPeerSilent:
    case LinkPeerAnswers:
        // The sessions are kept: a bridge that answers again carries on, a
        // new one ends them with their reports.
        for (uint16_t tty = 0; tty < serialTtyCount; ++tty) {
            if (inUse[tty] && link.ttyState(uint8_t(tty)) == TtyOpen) {
                notice[tty] = event.type == LinkPeerSilent ? silentNotice : answersNotice;
            }
        }
        break;
    default:
        break;
    }
}

bool SerialTtys::waitForBridge(uint16_t ticks) {
    const uint32_t start = ticksNow();
    while (!link.isUp() && ticksNow() - start < ticks) pump();
    return link.isUp();
}

void SerialTtys::open(uint16_t rows, uint16_t columns, int16_t* handle, uint16_t* closeValue) {
    *handle = TtyOpenRefused;
    *closeValue = 0;
    pump();
    if (!link.isUp()) {
        bool recentlyFailed = failedWaitValid && ticksNow() - lastFailedWait < openRetryPauseTicks;
        if (recentlyFailed || !waitForBridge(openWaitTicks)) {
            lastFailedWait = ticksNow();
            failedWaitValid = true;
            *handle = tokenRefused(refusal) ? TtyOpenTokenRefused : TtyOpenNoBridge;
            return;
        }
    }
    for (uint16_t tty = 0; tty < serialTtyCount; ++tty) {
        if (inUse[tty]) continue;
        if (!link.openTty(uint8_t(tty), rows, columns)) return;
        inUse[tty] = true;
        *handle = int16_t(tty);
        *closeValue = link.ttyGeneration(uint8_t(tty));
        pump();
        return;
    }
}

void SerialTtys::close(int16_t handle, uint16_t closeValue) {
    if (!validHandle(handle) || !inUse[handle] || link.ttyGeneration(uint8_t(handle)) != closeValue) return;
    link.closeTty(uint8_t(handle));
    inUse[handle] = false;
    pump();
}

void SerialTtys::write(int16_t handle, const uint8_t* data, uint16_t* count, uint16_t* error) {
    *error = 0;
    pump();
    if (!validHandle(handle) || !inUse[handle]) {
        *count = nothingMoved;
        *error = invalidHandleError;
        return;
    }
    const uint8_t tty = uint8_t(handle);
    if (link.ttyState(tty) == TtyEnded) {
        *count = nothingMoved;
        *error = link.ttyError(tty);
        return;
    }
    *count = link.write(tty, data, *count);  // what fits
    if (*count > 0) pump();
}

void SerialTtys::read(int16_t handle, uint8_t* buffer, uint16_t* count, uint16_t* error) {
    *error = 0;
    pump();
    if (!validHandle(handle) || !inUse[handle]) {
        *count = nothingMoved;
        *error = invalidHandleError;
        return;
    }
    const uint8_t tty = uint8_t(handle);
    uint16_t delivered = 0;
    for (const char*& text = notice[tty]; text && *text && delivered < *count; ++text) buffer[delivered++] = uint8_t(*text);
    if (notice[tty] && !*notice[tty]) notice[tty] = nullptr;
    delivered = uint16_t(delivered + link.read(tty, buffer + delivered, uint16_t(*count - delivered)));
    // An ended tty tells its end once its last bytes are read.
    if (delivered == 0 && link.ttyState(tty) == TtyEnded) {
        *count = nothingMoved;
        *error = link.ttyError(tty);
        return;
    }
    *count = delivered;
    if (delivered > 0) pump();  // the credit the read gave back goes out now
}
