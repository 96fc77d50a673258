#include "host_fixture.h"

#include <string.h>

#include <algorithm>

#include "host/main_program.h"
#include "host/status_row.h"
#include "keyboard/keyboard.h"
#include "pc/model/model.h"

void useScriptedTtys();

namespace {

std::function<void(int)> passAction;
int passNumber;
int passCeiling;
bool ceilingHit;

void onHostPass() {
    ++passNumber;
    if (passNumber > passCeiling) {
        if (!ceilingHit) ADD_FAILURE() << "the loop was still running after " << passCeiling << " passes";
        ceilingHit = true;
        release(scancode::d);
        press(scancode::alt);
        press(scancode::x);
        return;
    }
    if (passAction) passAction(passNumber);
}

const int pageBytes = 8160;
const int rowBytes = 160;

}  // namespace

void startMachine() {
    modelPowerOn();
    modelUseVirtualClock(testTscHz, 50);
    // Power-on put vector 9 back on the BIOS; the program starts with the
    // system's handler installed.
    keyboardDriver.install();
    marker1Pos = 30;
    marker1Step = -1;
    marker2Pos = 40;
    marker2Step = 1;
    markerPace = 0;
    hostPassHook = nullptr;
    useScriptedTtys();
}

Cell cellAt(int page, int row, int column) {
    const uint8_t* p = modelMemory + 0xB8000 + page * pageBytes + row * rowBytes + column * 2;
    return Cell(p[0] | p[1] << 8);
}

std::string textAt(int page, int row, int column, int length) {
    std::string text;
    for (int i = 0; i < length; i++) text += char(cellAt(page, row, column + i) & 0xFF);
    return text;
}

std::string rowText(int page, int row) {
    std::string text = textAt(page, row, 0, 80);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

int rowShowing(int page, const std::string& text) {
    for (int row = 0; row < 50; row++)
        if (rowText(page, row).find(text) != std::string::npos) return row;
    return -1;
}

bool pageShows(int page, const std::string& text) { return rowShowing(page, text) >= 0; }

void keyByte(uint8_t byte) {
    modelKeyboardByte(byte);
    modelServeInterrupts();
}

void press(uint8_t scancode) { keyByte(scancode); }
void release(uint8_t scancode) { keyByte(uint8_t(scancode | 0x80)); }

void chord(std::initializer_list<uint8_t> modifiers, uint8_t key) {
    for (uint8_t m : modifiers) press(m);
    press(key);
    release(key);
    for (auto m = modifiers.end(); m != modifiers.begin();) release(*--m);
}

int runHost(std::function<void(int pass)> onPass, int passLimit) {
    passAction = std::move(onPass);
    passNumber = 0;
    passCeiling = passLimit;
    ceilingHit = false;
    hostPassHook = onHostPass;
    int result = hostMain();
    hostPassHook = nullptr;
    passAction = nullptr;
    return result;
}

int passesRun() { return passNumber; }

// ---- Scripted ttys -------------------------------------------------------------

TtyScript ttys;

std::vector<TtyCall> TtyScript::callsOf(TtyCall::Kind kind) const {
    std::vector<TtyCall> found;
    for (const TtyCall& call : calls)
        if (call.kind == kind) found.push_back(call);
    return found;
}

std::vector<TtyCall> TtyScript::callsOf(TtyCall::Kind kind, int tty) const {
    std::vector<TtyCall> found;
    for (const TtyCall& call : calls)
        if (call.kind == kind && call.tty == tty) found.push_back(call);
    return found;
}

namespace {

int ttyOfHandle(int16_t handle) {
    int tty = handle - firstHandle;
    return tty >= 0 && tty < 4 ? tty : -1;
}

void scriptOpen(void*, uint16_t rows, uint16_t columns, int16_t* handle, uint16_t* closeValue) {
    int tty = ttys.opened++;
    ttys.calls.push_back({TtyCall::Open, tty, "", rows, columns});
    if (tty >= 4 || ttys.tty[tty].failOpen) {
        *handle = -1;
        *closeValue = 0;
        return;
    }
    *handle = int16_t(firstHandle + tty);
    *closeValue = uint16_t(firstCloseValue + tty);
}

void scriptClose(void*, int16_t handle, uint16_t closeValue) {
    int tty = ttyOfHandle(handle);
    ttys.calls.push_back({TtyCall::Close, tty, "", 0, closeValue});
    if (ttys.onClose) ttys.onClose(tty);
}

void scriptWrite(void*, int16_t handle, const uint8_t* data, uint16_t* count, uint16_t* error) {
    int tty = ttyOfHandle(handle);
    std::string offered(reinterpret_cast<const char*>(data), *count);
    ttys.calls.push_back({TtyCall::Write, tty, offered, *count, 0});
    *error = 0;
    if (tty < 0) {
        *count = 0xFFFF;
        *error = 6;
        return;
    }
    ScriptedTty& t = ttys.tty[tty];
    if (t.duringWrite) {
        auto action = std::move(t.duringWrite);
        t.duringWrite = nullptr;
        action();
    }
    uint16_t taken = *count;
    if (t.acceptLimit >= 0 && taken > t.acceptLimit) taken = uint16_t(t.acceptLimit);
    uint16_t reported = taken;
    if (!t.writeReports.empty()) {
        reported = t.writeReports.front();
        t.writeReports.erase(t.writeReports.begin());
        taken = reported == 0xFFFF ? 0 : std::min<uint16_t>(reported, *count);
    }
    t.received += offered.substr(0, taken);
    *count = reported;
}

void scriptRead(void*, int16_t handle, uint8_t* buffer, uint16_t* count, uint16_t* error) {
    int tty = ttyOfHandle(handle);
    ttys.calls.push_back({TtyCall::Read, tty, "", *count, 0});
    *error = 0;
    if (tty < 0 || ttys.tty[tty].reads.empty()) {
        *count = 0;
        return;
    }
    ReadAnswer answer = ttys.tty[tty].reads.front();
    ttys.tty[tty].reads.erase(ttys.tty[tty].reads.begin());
    size_t delivered = std::min<size_t>(answer.bytes.size(), *count);
    memcpy(buffer, answer.bytes.data(), delivered);
    *count = answer.count >= 0 ? uint16_t(answer.count) : uint16_t(delivered);
    *error = answer.error;
}

}  // namespace

void useScriptedTtys() {
    ttys = TtyScript();
    TtyBackend backend = {nullptr, scriptOpen, scriptClose, scriptWrite, scriptRead, nullptr};
    modelSetTtyBackend(&backend);
}
