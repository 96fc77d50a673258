// The model's DOS services: Ctrl-Break checking, standard output, memory
// blocks, running a program, and reading a file of the program's folder. The environment is the host's own
// (getenv), as a DOS program inherits its parent's.
#include <ctype.h>
#include <stdio.h>
#include <unistd.h>

#include <map>
#include <string>

#include "hardware.h"
#include "model.h"

namespace {

bool ctrlBreakChecking;
MODEL_STATE std::string standardOutput;
int forwardDescriptor = -1;

// Conventional memory above the program and below video memory, handed out
// first-fit in paragraphs.
const uint32_t arenaStart = 0x2000, arenaEnd = 0xA000;
MODEL_STATE std::map<uint16_t, uint32_t> blocks;  // segment -> paragraphs
bool refuseMemory;

int16_t (*programRunner)(void* context, const char* path, const char* argument0);
void* runnerContext;
MODEL_STATE std::string currentFolder;

}  // namespace

void dosPowerOn() {
    ctrlBreakChecking = false;  // BREAK=OFF, as DOS starts
    standardOutput.clear();
    blocks.clear();
    refuseMemory = false;
}

void dosSetCtrlBreak(bool on) {
    ensurePowered();
    interruptPoint();
    ctrlBreakChecking = on;
}

void dosWriteStdout(const char* text, uint16_t length) {
    ensurePowered();
    interruptPoint();
    standardOutput.append(text, length);
    for (uint16_t done = 0; forwardDescriptor >= 0 && done < length;) {
        ssize_t written = write(forwardDescriptor, text + done, length - done);
        if (written <= 0) break;
        done = uint16_t(done + written);
    }
}

uint16_t dosAllocate(uint16_t paragraphs) {
    ensurePowered();
    interruptPoint();
    if (refuseMemory) return 0;
    uint32_t size = paragraphs ? paragraphs : 1;  // a block of 0 still gets its own segment
    uint32_t candidate = arenaStart;
    for (const auto& block : blocks) {
        if (block.first >= candidate + size) break;
        candidate = block.first + block.second;
    }
    if (candidate + size > arenaEnd) return 0;
    blocks[uint16_t(candidate)] = size;
    return uint16_t(candidate);
}

uint16_t dosLargestFreeBlock() {
    ensurePowered();
    interruptPoint();
    if (refuseMemory) return 0;
    uint32_t largest = 0, from = arenaStart;
    for (const auto& block : blocks) {
        if (block.first > from && block.first - from > largest) largest = block.first - from;
        from = block.first + block.second;
    }
    if (arenaEnd > from && arenaEnd - from > largest) largest = arenaEnd - from;
    return uint16_t(largest > 0xFFFF ? 0xFFFF : largest);
}

void dosFree(uint16_t segment) {
    ensurePowered();
    interruptPoint();
    blocks.erase(segment);  // DOS answers an unknown segment with an error; nothing changes
}

int16_t dosRunProgram(const char* path, const char* argument0) {
    ensurePowered();
    interruptPoint();
    int16_t result = programRunner ? programRunner(runnerContext, path, argument0) : -1;
    interruptPoint();
    return result;
}

int16_t dosReadFile(const char* name, uint8_t* buffer, uint16_t capacity) {
    ensurePowered();
    interruptPoint();
    if (currentFolder.empty() || capacity > 0x7FFF) return -1;
    // DOS file names are upper case, whatever case they are asked for in.
    std::string upper = name;
    for (char& c : upper) c = char(toupper(uint8_t(c)));
    FILE* file = fopen((currentFolder + "/" + upper).c_str(), "rb");
    if (!file) return -1;
    const size_t count = fread(buffer, 1, capacity, file);
    const bool failed = ferror(file);
    fclose(file);
    return failed ? int16_t(-1) : int16_t(count);
}

void modelSetCurrentFolder(const char* folder) { currentFolder = folder ? folder : ""; }

bool modelCtrlBreakChecking() { return ctrlBreakChecking; }

const char* modelStandardOutput(size_t* length) {
    *length = standardOutput.size();
    return standardOutput.data();
}

void modelForwardStandardOutput(int descriptor) { forwardDescriptor = descriptor; }

void modelRefuseMemory(bool refuse) { refuseMemory = refuse; }

void modelSetProgramRunner(int16_t (*runner)(void* context, const char* path, const char* argument0), void* context) {
    programRunner = runner;
    runnerContext = context;
}
