// The 16550 UART driver of TTYSVC's serial mode: FIFO on, 8N1, receive and
// transmit rings filled and emptied by the UART's interrupt, RTS/CTS flow
// control when the line carries CTS.
#include "ttysvc/resident_serial.h"

#include "pc/dos/registers.h"
#include "pc/hardware.h"

namespace {

// Registers, as offsets from the base port.
const uint16_t data = 0, interruptEnable = 1, interruptId = 2, fifoControl = 2, lineControl = 3,
               modemControl = 4, lineStatus = 5, modemStatus = 6, scratch = 7;
const uint8_t receivedData = 0x01, transmitEmpty = 0x02, modemStatusChange = 0x08;  // interrupt enables
const uint8_t dataReady = 0x01, overrunError = 0x02, holdingEmpty = 0x20;          // line status
const uint8_t clearToSend = 0x10;                                                  // modem status
const uint8_t dtr = 0x01, rts = 0x02, out2 = 0x08;  // OUT2 connects the UART's interrupt to the PIC
const uint8_t divisorLatch = 0x80, eightNoParityOneStop = 0x03;
const uint8_t fifoOnCleared8 = 0x87;  // FIFOs on and cleared, receive interrupt at 8 bytes
const uint16_t fifoDepth = 16;

// RTS goes down with this much of the receive ring left, up again below a quarter.
const uint16_t rtsHoldRoom = sizeof(SerialPort::rx.data) / 4, rtsReleaseCount = sizeof(SerialPort::rx.data) / 4;

}  // namespace

bool SerialPort::present() const {
    // A scratch register that keeps what is written: a UART is there.
    outb(uint16_t(base + scratch), 0x5A);
    if (inb(uint16_t(base + scratch)) != 0x5A) return false;
    outb(uint16_t(base + scratch), 0xA5);
    return inb(uint16_t(base + scratch)) == 0xA5;
}

void SerialPort::start() {
    rx.head = rx.tail = tx.head = tx.tail = 0;
    overruns = 0;
    rtsHeld = false;
    outb(uint16_t(base + interruptEnable), 0);
    outb(uint16_t(base + lineControl), divisorLatch);
    outb(uint16_t(base + data), uint8_t(divisor));
    outb(uint16_t(base + interruptEnable), uint8_t(divisor >> 8));
    outb(uint16_t(base + lineControl), eightNoParityOneStop);
    outb(uint16_t(base + fifoControl), fifoOnCleared8);
    outb(uint16_t(base + modemControl), dtr | rts | out2);
    ctsFlow = (inb(uint16_t(base + modemStatus)) & clearToSend) != 0;
    // Whatever the chip held from before is dropped.
    inb(uint16_t(base + lineStatus));
    while (inb(uint16_t(base + lineStatus)) & dataReady) inb(uint16_t(base + data));
    inb(uint16_t(base + interruptId));

    disableInterrupts();
    previousVector = readVector(vector());
    writeVector(vector(), FarAddress{uint16_t(reinterpret_cast<uintptr_t>(uartEntry)), programSegment()});
    uint8_t mask = inb(picMaskPort);
    previousMaskBit = uint8_t(mask & (1 << irq));
    outb(picMaskPort, uint8_t(mask & ~(1 << irq)));
    outb(uint16_t(base + interruptEnable), uint8_t(receivedData | (ctsFlow ? modemStatusChange : 0)));
    started = 1;
    enableInterrupts();
}

void SerialPort::stop() {
    if (!started) return;
    disableInterrupts();
    outb(uint16_t(base + interruptEnable), 0);
    outb(uint16_t(base + modemControl), 0);
    uint8_t mask = inb(picMaskPort);
    outb(picMaskPort, uint8_t((mask & ~(1 << irq)) | previousMaskBit));
    writeVector(vector(), previousVector);
    started = 0;
    enableInterrupts();
}

namespace {

// Fills the transmit FIFO from the ring; with CTS down nothing goes (the
// modem status interrupt brings us back when it rises).
void fillTransmitter(SerialPort& port) {
    if (port.ctsFlow && !(inb(uint16_t(port.base + modemStatus)) & clearToSend)) {
        outb(uint16_t(port.base + interruptEnable), receivedData | modemStatusChange);
        return;
    }
    uint16_t sent = 0;
    while (sent < fifoDepth && port.tx.count() > 0) {
        outb(uint16_t(port.base + data), port.tx.data[port.tx.tail & (port.tx.capacity - 1)]);
        port.tx.tail = uint16_t(port.tx.tail + 1);
        ++sent;
    }
    uint8_t enables = uint8_t(receivedData | (port.ctsFlow ? modemStatusChange : 0));
    // Bytes left: the FIFO's emptying brings the next interrupt.
    if (port.tx.count() > 0 || sent > 0) enables = uint8_t(enables | transmitEmpty);
    outb(uint16_t(port.base + interruptEnable), enables);
}

}  // namespace

void SerialPort::onInterrupt() {
    for (uint16_t rounds = 0; rounds < 64; ++rounds) {
        uint8_t id = inb(uint16_t(base + interruptId));
        if (id & 1) break;  // nothing pending
        switch (id & 0x0E) {
        case 0x06:  // line status: an overrun lost bytes, which the link asks for again
            if (inb(uint16_t(base + lineStatus)) & overrunError) ++overruns;
            break;
        case 0x04:  // received data
        case 0x0C:  // received data, time-out
            while (inb(uint16_t(base + lineStatus)) & dataReady) {
                uint8_t byte = inb(uint16_t(base + data));
                if (rx.room() == 0) {
                    ++overruns;
                    continue;
                }
                rx.data[rx.head & (rx.capacity - 1)] = byte;
                rx.head = uint16_t(rx.head + 1);
            }
            if (ctsFlow && rx.room() < rtsHoldRoom && !rtsHeld) {
                outb(uint16_t(base + modemControl), dtr | out2);
                rtsHeld = true;
            }
            break;
        case 0x02:  // transmitter empty
            fillTransmitter(*this);
            break;
        default:  // modem status: CTS may have come up again
            inb(uint16_t(base + modemStatus));
            fillTransmitter(*this);
            break;
        }
    }
}

void SerialPort::kickTransmit() {
    if (tx.count() == 0) return;
    disableInterrupts();
    // An idle transmitter raises no interrupt of itself: start it here.
    if (inb(uint16_t(base + lineStatus)) & holdingEmpty) fillTransmitter(*this);
    else outb(uint16_t(base + interruptEnable),
              uint8_t(receivedData | transmitEmpty | (ctsFlow ? modemStatusChange : 0)));
    enableInterrupts();
}

void SerialPort::updateRts() {
    if (!rtsHeld || rx.count() >= rtsReleaseCount) return;
    disableInterrupts();
    outb(uint16_t(base + modemControl), dtr | rts | out2);
    rtsHeld = false;
    enableInterrupts();
}

extern "C" void uartInterrupt() { serialTtys.port.onInterrupt(); }
