// A freshly powered-on model on a virtual clock: a TSC of 1 GHz and 1 ns per
// count-down step, unless a test chooses otherwise.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "pc/model/model.h"
#include "tests/support/model_probes.h"

struct ModelTest : ::testing::Test {
    void SetUp() override {
        modelPowerOn();
        modelUseVirtualClock(1000000000u, 1);
    }
    void TearDown() override {
        modelSetTtyBackend(nullptr);
        modelSetProgramRunner(nullptr, nullptr);
        modelSetIdleHook(nullptr, nullptr);
    }
};

inline DisplayState display() {
    DisplayState state;
    modelReadDisplay(&state);
    return state;
}

inline uint16_t textCell(uint32_t offset) {
    return uint16_t(modelMemory[0xB8000 + offset] | modelMemory[0xB8000 + offset + 1] << 8);
}
