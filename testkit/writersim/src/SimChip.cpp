#include "writersim/SimChip.h"

#include <algorithm>
#include <numeric>

#include "program/BodyFiles.h"

namespace velmora {

namespace writersim {

CSimChip::CSimChip(size_t size, std::optional<CHIP_ID> id) : CSimChip(SIM_CHIP_LAYOUT{{0, size}, {}, {}}, id) {}

CSimChip::CSimChip(const SIM_CHIP_LAYOUT& layout, std::optional<CHIP_ID> id) : id_(id) {
  const SIM_CHIP_AREA* given[] = {&layout.application, &layout.option, &layout.boot};
  for (size_t i = 0; i < areas_.size(); ++i)
    areas_[i] = {given[i]->address, std::vector<uint8_t>(given[i]->size, 0xFF)};
}

SIM_CHIP_LAYOUT CSimChip::Layout() const {
  const auto area = [this](size_t i) { return SIM_CHIP_AREA{areas_[i].address, areas_[i].bytes.size()}; };
  return {area(kApplication), area(kOption), area(kBoot)};
}

const CSimChip::AREA* CSimChip::AreaOf(size_t address) const {
  for (const AREA& area : areas_) {
    if (address >= area.address && address - area.address < area.bytes.size()) return &area;
  }
  return nullptr;
}

void CSimChip::Erase() {
  for (AREA& area : areas_) std::fill(area.bytes.begin(), area.bytes.end(), 0xFF);
}

bool CSimChip::Program(const std::vector<uint8_t>& image) {
  for (size_t address = 0; address < image.size(); ++address) {
    if (image[address] != 0xFF && AreaOf(address) == nullptr) return false;
  }
  for (AREA& area : areas_) {
    for (size_t i = 0; i < area.bytes.size() && area.address + i < image.size(); ++i)
      area.bytes[i] &= image[area.address + i];
  }
  return Holds(image);
}

bool CSimChip::IsBlank() const {
  return std::all_of(areas_.begin(), areas_.end(), [](const AREA& area) {
    return std::all_of(area.bytes.begin(), area.bytes.end(), [](uint8_t b) { return b == 0xFF; });
  });
}

bool CSimChip::Holds(const std::vector<uint8_t>& image) const {
  for (size_t address = 0; address < image.size(); ++address) {
    const AREA* area = AreaOf(address);
    // Where the chip has no area, only 0xFF, which writes nothing, is held.
    const uint8_t held = area != nullptr ? area->bytes[address - area->address] : 0xFF;
    if (held != image[address]) return false;
  }
  return true;
}

uint32_t CSimChip::Checksum(size_t count) const {
  const std::vector<uint8_t>& memory = Memory();
  const auto end = memory.begin() + static_cast<long>(std::min(count, memory.size()));
  return std::accumulate(memory.begin(), end, uint32_t{0});
}

std::optional<SIM_CHIP_LAYOUT> BodyChipLayout(const std::string& bodyName) {
  BODY_XML body;
  BODY_INFO info;
  if (!LoadBodyXml(bodyName, body) || FillBodyInfo(body, info) != 1) return std::nullopt;
  SIM_CHIP_LAYOUT layout;
  layout.application = {info.AppMinAddress, size_t{2} * info.ChipRomSpace};
  layout.option = {info.OptionMinAddress, info.OptionMaxSize};
  layout.boot = {info.BootMinAddress, info.BootMaxSize};
  return layout;
}

}  // namespace writersim

}  // namespace velmora
