// The run loop's register file: what cpu_run_steps keeps in host registers while it runs, taken
// from `machine` when a run starts and written back when it stops.
//
//   RunRegisters r(machine);   // ... handlers act on r ...
//   store_run_registers(machine, r);
//
// It differs from Registers in four ways, none of them visible outside the run:
//   - I, D, B, V and N stay in `machine` (only the status push and pull reach them), so that
//     they take no host register from the ones the loop keeps busy;
//   - no bus observer: the handlers instantiated on it never look at `bus_observer`, so the run
//     loop is only taken when none is set (cpu.cpp);
//   - PC has 32 bits and is not wrapped at each step: every reach of ram masks it (ram_index),
//     branch targets and return addresses keep only their low 16 or 8 bits, and it is stored
//     back modulo 65536, so it counts modulo 65536 exactly as the machine's does;
//   - Z and C are not worked out at each result: set_flags keeps the result itself in
//     `flag_word`, and Z and C are read from it only when a branch, ADC, SBC or the status push
//     asks. The handlers' results lie in -256..511, where C = "bits 8-15 of the word not all 0"
//     equals "bits 8-16 of the 32-bit value not all 0" (a negative result has bits 8-15 set).
//     Bit 16 alone (0x10000) then stands for Z = 1 with C = 1, which no result gives but CLC,
//     SEC and the status pull may ask for; each of those writes a word that gives back exactly
//     the flags asked for.
struct RunRegisters {
    uint8_t A;
    uint8_t X;
    uint8_t Y;
    uint16_t SP;
    uint32_t PC;         // modulo 65536, see above
    uint32_t flag_word;  // Z = low 16 bits all 0; C = bits 8-16 not all 0
    uint8_t &I, &D, &B, &V, &N;  // the machine's own: only pushed and pulled

    explicit RunRegisters(Registers& m);
    static constexpr bool bus_observed = false;
};

inline constexpr uint32_t Z_BITS = 0xFFFFu;
inline constexpr uint32_t C_BITS = 0x1FF00u;

// The flag rule, taken later: the word is the unwrapped result (-256..511).
inline void set_flags(RunRegisters& r, int value) { r.flag_word = static_cast<uint32_t>(value); }
inline uint8_t zero(const RunRegisters& r) { return (r.flag_word & Z_BITS) == 0; }
inline uint8_t carry(const RunRegisters& r) { return (r.flag_word & C_BITS) != 0; }
// The word that gives back Z and C as asked: 1 (neither), 0 (Z), 0x100 (C), 0x10000 (both).
inline uint32_t flag_word_for(uint8_t z, uint8_t c) {
    return c != 0 ? (z != 0 ? 0x10000u : 0x100u) : (z != 0 ? 0u : 1u);
}
inline void set_carry(RunRegisters& r, uint8_t c) { r.flag_word = flag_word_for(zero(r), c); }
inline void set_zero_and_carry(RunRegisters& r, uint8_t z, uint8_t c) { r.flag_word = flag_word_for(z, c); }

inline RunRegisters::RunRegisters(Registers& m)
    : A(m.A), X(m.X), Y(m.Y), SP(m.SP), PC(m.PC), flag_word(flag_word_for(m.Z, m.C)), I(m.I), D(m.D), B(m.B),
      V(m.V), N(m.N) {}

inline void store_run_registers(Registers& m, const RunRegisters& r) {
    m.A = r.A;
    m.X = r.X;
    m.Y = r.Y;
    m.SP = r.SP;
    m.PC = static_cast<uint16_t>(r.PC);
    m.Z = zero(r);
    m.C = carry(r);
}
