// A writer library whose creation entry always fails, for the binding tests.
extern "C" __attribute__((visibility("default"))) int CreateWriterCommander(void*, void*, void** commander) {
  if (commander != nullptr) *commander = nullptr;
  return 0;
}
