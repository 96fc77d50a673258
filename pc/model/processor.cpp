// The model's processor: the flags a program can change and what CPUID
// answers, for the processor classes the system must tell apart. A Pentium
// unless a test chooses another; RDTSC where there is no counter is counted
// as the invalid opcode it would be.
#include "hardware.h"
#include "model.h"

namespace {

const uint32_t alignmentCheckFlag = 1u << 18;
const uint32_t identificationFlag = 1u << 21;

ModelProcessor processor = ModelPentium;
uint32_t invalidOpcodes;

}  // namespace

void processorPowerOn() {
    processor = ModelPentium;
    invalidOpcodes = 0;
}

void modelSetProcessor(ModelProcessor chosen) {
    ensurePowered();
    processor = chosen;
}

uint32_t modelInvalidOpcodes() { return invalidOpcodes; }

bool processorHasTimeStampCounter() {
    if (processor == ModelPentium) return true;
    ++invalidOpcodes;
    return false;
}

uint32_t changeableFlags(uint32_t bits) {
    ensurePowered();
    uint32_t changeable = 0;
    if (processor != Model386) changeable |= alignmentCheckFlag;
    if (processor == Model486WithCpuid || processor == ModelPentium) changeable |= identificationFlag;
    return changeable & bits;
}

// Function 0: the highest function and the vendor; function 1: family,
// model and stepping in EAX, the feature bits in EDX (bit 0 the FPU, bit 4
// the time-stamp counter).
CpuidAnswer cpuid(uint32_t leaf) {
    ensurePowered();
    if (processor == Model386 || processor == Model486) {
        ++invalidOpcodes;
        return CpuidAnswer{0, 0, 0, 0};
    }
    const bool pentium = processor == ModelPentium;
    if (leaf == 0) return CpuidAnswer{1, 0x756E6547, 0x6C65746E, 0x49656E69};  // "GenuineIntel"
    if (leaf == 1) return pentium ? CpuidAnswer{0x0543, 0, 0, 0x11} : CpuidAnswer{0x0402, 0, 0, 0x01};
    return CpuidAnswer{0, 0, 0, 0};
}
