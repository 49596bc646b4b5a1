// The stand-in for the maker's script engine Mirtavel: the five VLS_* entries on Lua 5.4.
#include "Engine.h"
#include "velmora/vls.h"

using velmora::IVLSSite;
using velmora::mirtavel::CEngine;

extern "C" {

// The default visibility exports the symbol even from a library built with hidden visibility, and
// extern "C" leaves its name unmangled, so a host can look it up by name. The entries all forward
// to one CEngine instance.
__attribute__((visibility("default"))) int VLS_Init(IVLSSite* site) { return CEngine::Instance().Init(site); }

__attribute__((visibility("default"))) int VLS_DoString(const char* script) {
  return CEngine::Instance().DoString(script);
}

__attribute__((visibility("default"))) int VLS_DoFile(const char* path) {
  return CEngine::Instance().DoFile(path);
}

__attribute__((visibility("default"))) int VLS_ReadOut(char* buffer, int size) {
  return CEngine::Instance().ReadOut(buffer, size);
}

__attribute__((visibility("default"))) void VLS_Uninit() { CEngine::Instance().Uninit(); }
}
