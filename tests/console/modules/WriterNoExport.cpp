// A writer library without its creation entry, for the binding tests.
extern "C" __attribute__((visibility("default"))) int CreateSomethingElse() { return 1; }
