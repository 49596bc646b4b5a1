// A library the loader tests load by name.
extern "C" __attribute__((visibility("default"))) int CoreProbeAnswer() { return 42; }
