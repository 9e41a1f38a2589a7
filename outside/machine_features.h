#pragma once
// What the processor offers beyond the x86-64 baseline, asked once a process.
// The text passes that have a wider form (many units a step) take it only
// where these say the machine has it.

#if defined(__x86_64__)
// Whether the processor has the 256-bit integer instructions (AVX2).
inline bool MachineHasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// The same, with the population count the word counting takes.
inline bool MachineHasAvx2AndPopcount()
{
    static const bool has = MachineHasAvx2() && __builtin_cpu_supports("popcnt") != 0;
    return has;
}
#else
inline bool MachineHasAvx2() { return false; }
inline bool MachineHasAvx2AndPopcount() { return false; }
#endif

// Whether a pass takes its wider steps: where the machine has them, unless
// turned off (the tests turn them off to check that the narrower steps give
// the same results on one machine).
class TWideSteps {
public:
    explicit TWideSteps(bool machineHasThem) : machine_(machineHasThem), on_(machineHasThem) {}
    bool on() const { return on_; }
    // Gives the setting before; they stay off on a machine without them.
    bool set(bool wanted)
    {
        const bool before = on_;
        on_ = wanted && machine_;
        return before;
    }

private:
    bool machine_;
    bool on_;
};
