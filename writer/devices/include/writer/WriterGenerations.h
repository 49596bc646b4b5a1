// Which writer generation a device path belongs to. The manager takes a device as a writer
// when any generation recognises it; the executor factory asks them in this order.
#pragma once

namespace velmora {

// MCU8 version 0: "HID#VID_0483&PID_5751" anywhere (exact case), or a serial port: the first
// seven characters "\\.\COM" in any case. 0 for a null or empty path.
int IsMcu8V0DevicePath(const char* path);
// MCU8 version 1: "VID_0484&PID_5753" anywhere (exact case).
int IsMcu8V1DevicePath(const char* path);
// The wireless-module writer: "VID_0484&PID_5752" anywhere (exact case).
int IsWifiDevicePath(const char* path);

// Nonzero when some generation recognises the (upper-cased) path.
int IsWriterDevicePath(const char* path);

}  // namespace velmora
