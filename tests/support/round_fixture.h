// A round just begun and unpaused, on the scripted clock, with every voice operation logged:
// the common ground of the cycle and steering tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sound/voices.h"

class RoundInPlay : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // One frame of both players after the counter moved by counts microseconds.
    static void playFrame(int64_t counts = 10000);
    // One-shot plays of the voice with this handle since SetUp.
    int turnCues(int handle) const;

    std::vector<VoiceOperation> voiceLog;
};
