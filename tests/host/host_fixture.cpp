#include "host_fixture.h"

#include "host/main_program.h"
#include "host/status_row.h"
#include "keyboard/keyboard.h"
#include "pc/model/model.h"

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
