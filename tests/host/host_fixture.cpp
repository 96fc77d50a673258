// The host tests' shared machine: start-up as the program has it, page
// readers, keys delivered at once, runs of the main program with a hook per
// pass, and the scripted ttys behind the tty service.
#include "host_fixture.h"

#include "host/host_state.h"
#include "host/main_program.h"
#include "host/status_row.h"
#include "keyboard/keyboard.h"
#include "pc/cpu_clock.h"
#include "pc/model/model.h"

// Lets a test steer the real main loop from inside. runHost keeps the test's callback and counters
// in the variables below, and hostMain reaches them through two plain function hooks, one per pass
// and one per wait for D. Tty calls pass through the hooked functions, which run a test's own
// action before a write or close and then hand the call to the scripted service. startMachine has
// to come first: it powers the model and creates the service that tty() and the call queries
// dereference.
void useScriptedTtys();

namespace {

std::function<void(int)> passAction;
// Left standing after a run, so that passesRun can still answer; the next runHost starts it again
// from 0.
int passNumber;
int passCeiling;
bool ceilingHit;

// The DOS shell escape waits for D to be let go: unless a test says
// otherwise, the user lets go at once.
std::function<void(int)> waitAction;
int waitNumber;

void onHostWait() {
    ++waitNumber;
    if (waitAction) {
        waitAction(waitNumber);
    } else {
        // D's make code 20h with bit 7 set gives A0h, its break code.
        keyByte(uint8_t(0x20 | 0x80));
    }
    // An action that never lets go of D would hang the test, so from wait 10001 on the key is
    // released for it.
    if (waitNumber > 10000) {
        ADD_FAILURE() << "the DOS shell escape still waits for D to be let go";
        keyByte(uint8_t(0x20 | 0x80));
    }
}

void onHostPass() {
    ++passNumber;
    if (passNumber > passCeiling) {
        // The run may still come here after it was told to end; the flag keeps that to one
        // failure.
        if (!ceilingHit) ADD_FAILURE() << "the loop was still running after " << passCeiling << " passes";
        ceilingHit = true;
        host.endedCount = 4;  // what Alt+X does, without depending on it
        return;
    }
    // With a limit of 2000 the action sees passes 1 to 2000; pass 2001 only ends the run.
    if (passAction) passAction(passNumber);
}

// 51 rows of 160 bytes: row 50, below the 50 text rows, belongs to the page too.
const int pageBytes = 8160;
const int rowBytes = 160;

}  // namespace

void startMachine() {
    modelPowerOn();
    modelUseVirtualClock(testTscHz, 50);
    // Power-on put vector 9 back on the BIOS; the program starts with the
    // system's handler installed.
    keyboardDriver.install();
    resetStatusStrip();
    resetClockMeasurement();
    hostPassHook = nullptr;
    // Drops the previous service with its recorded calls and hooks, so answers and hooks must be
    // set after startMachine.
    useScriptedTtys();
}

Cell cellAt(int page, int row, int column) {
    // Page 1, row 50, column 59 lies at 8160 + 8000 + 118 = 16278 bytes into text memory.
    const uint8_t* p = modelMemory + 0xB8000 + page * pageBytes + row * rowBytes + column * 2;
    return Cell(p[0] | p[1] << 8);
}

std::string textAt(int page, int row, int column, int length) {
    std::string text;
    // The low byte of a cell is its character; the attribute in the high byte is dropped.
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
    // Released last to first, as fingers leave a chord; with no modifiers the loop does not run.
    for (auto m = modifiers.end(); m != modifiers.begin();) release(*--m);
}

int runHost(std::function<void(int pass)> onPass, int passLimit) {
    passAction = std::move(onPass);
    passNumber = 0;
    passCeiling = passLimit;
    ceilingHit = false;
    waitNumber = 0;
    hostPassHook = onHostPass;
    hostWaitHook = onHostWait;
    int result = hostMain();
    hostPassHook = nullptr;
    hostWaitHook = nullptr;
    // The callback often captures the test's locals by reference, so it must not outlive the run.
    passAction = nullptr;
    // A wait action serves one run only; it is set before runHost, which therefore does not clear
    // it at the start.
    waitAction = nullptr;
    return result;
}

int passesRun() { return passNumber; }

void onShellKeyWait(std::function<void(int wait)> action) { waitAction = std::move(action); }

int shellKeyWaits() { return waitNumber; }

// ---- Scripted ttys -------------------------------------------------------------

ScriptTtys* ttyService = nullptr;
TtyHooks ttyHooks;

ScriptTty& tty(int index) { return ttyService->tty(size_t(index)); }

// Handle 1 is tty 0; zero and negative handles belong to no tty.
int ttyOfHandle(int16_t handle) { return handle >= 1 ? handle - 1 : -1; }

std::vector<ScriptTtyCall> callsOf(ScriptTtyCall::Kind kind) {
    std::vector<ScriptTtyCall> found;
    for (const ScriptTtyCall& call : ttyService->calls)
        if (call.kind == kind) found.push_back(call);
    return found;
}

std::vector<ScriptTtyCall> callsOf(ScriptTtyCall::Kind kind, int ttyIndex) {
    std::vector<ScriptTtyCall> found;
    for (const ScriptTtyCall& call : callsOf(kind))
        if (ttyOfHandle(call.handle) == ttyIndex) found.push_back(call);
    return found;
}

std::vector<uint16_t> offeredCounts(int ttyIndex) {
    std::vector<uint16_t> counts;
    for (const ScriptTtyCall& call : callsOf(ScriptTtyCall::Write, ttyIndex)) counts.push_back(call.value);
    return counts;
}

std::vector<int> closedTtys() {
    std::vector<int> closed;
    for (const ScriptTtyCall& call : callsOf(ScriptTtyCall::Close)) closed.push_back(ttyOfHandle(call.handle));
    return closed;
}

namespace {

// The service's own backend, with the hooks run first.
void hookedOpen(void*, uint16_t rows, uint16_t columns, int16_t* handle, uint16_t* closeValue) {
    // The hooked table carries a null context, so the service is passed here as the context its
    // own functions expect.
    ttyService->backend.open(ttyService, rows, columns, handle, closeValue);
}

void hookedClose(void*, int16_t handle, uint16_t closeValue) {
    if (ttyHooks.onClose) ttyHooks.onClose(ttyOfHandle(handle));
    ttyService->backend.close(ttyService, handle, closeValue);
}

void hookedWrite(void*, int16_t handle, const uint8_t* data, uint16_t* count, uint16_t* error) {
    int index = ttyOfHandle(handle);
    // The range check keeps an unknown handle from indexing outside the four hooks.
    if (index >= 0 && index < 4 && ttyHooks.duringWrite[index]) {
        // Taken out of its slot before it runs, so it runs once and may itself set an action for
        // the next write.
        auto action = std::move(ttyHooks.duringWrite[index]);
        ttyHooks.duringWrite[index] = nullptr;
        action();
    }
    ttyService->backend.write(ttyService, handle, data, count, error);
}

void hookedRead(void*, int16_t handle, uint8_t* buffer, uint16_t* count, uint16_t* error) {
    ttyService->backend.read(ttyService, handle, buffer, count, error);
}

}  // namespace

void useScriptedTtys() {
    delete ttyService;
    ttyService = new ScriptTtys;
    ttyHooks = TtyHooks();
    TtyBackend hooked = {nullptr, hookedOpen, hookedClose, hookedWrite, hookedRead, nullptr};
    modelSetTtyBackend(&hooked);
}
