/*
 * Models a chip's memory as three address areas that start out as 0xFF and take images indexed
 * from address zero. An image is judged in two parts: bytes that fall in no area must be 0xFF, and
 * bytes within an area are written or compared there. Programming can only clear bits, so an erase
 * has to come first wherever a 0 bit must become 1 again.
 */
#include "writersim/SimChip.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <span>

#include "program/BodyFiles.h"

namespace velmora {

namespace writersim {

namespace {

// Each byte equals the one after it and the first is blank: one pass of the C library's compare,
// where a byte loop of a debug or sanitizer build takes longer on a chip of megabytes than a
// test's reply time-out.
bool AllBlank(std::span<const uint8_t> bytes) {
  return bytes.empty() || (bytes[0] == 0xFF && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

}  // namespace

CSimChip::CSimChip(size_t size, std::optional<CHIP_ID> id) : CSimChip(SIM_CHIP_LAYOUT{{0, size}, {}, {}}, id) {}

CSimChip::CSimChip(const SIM_CHIP_LAYOUT& layout, std::optional<CHIP_ID> id) : id_(id) {
  // This order has to agree with the kApplication, kOption and kBoot indexes that Layout reads
  // back.
  const SIM_CHIP_AREA* given[] = {&layout.application, &layout.option, &layout.boot};
  for (size_t i = 0; i < areas_.size(); ++i)
    areas_[i] = {given[i]->address, std::vector<uint8_t>(given[i]->size, 0xFF)};
}

SIM_CHIP_LAYOUT CSimChip::Layout() const {
  const auto area = [this](size_t i) { return SIM_CHIP_AREA{areas_[i].address, areas_[i].bytes.size()}; };
  return {area(kApplication), area(kOption), area(kBoot)};
}

bool CSimChip::BlankOutsideAreas(const std::vector<uint8_t>& image) const {
  // Pointers are sorted rather than the areas, whose index tells which one they are.
  std::array<const AREA*, 3> sorted = {&areas_[0], &areas_[1], &areas_[2]};
  std::sort(sorted.begin(), sorted.end(), [](const AREA* a, const AREA* b) { return a->address < b->address; });
  const auto blank = [&image](size_t from, size_t to) {
    return AllBlank(std::span<const uint8_t>(image).subspan(from, to - from));
  };
  size_t at = 0;
  for (const AREA* area : sorted) {
    // An area that starts past the image's end is pulled back to it, so the gap check covers the
    // rest of the image and stops there.
    const size_t first = std::min<size_t>(area->address, image.size());
    if (at < first && !blank(at, first)) return false;
    // The maximum keeps the position from moving back when areas overlap. For an image of 100
    // bytes and areas 0 to 40 and 60 to 80, the gaps checked are 40 to 60 and 80 to 100.
    at = std::max(at, std::min(image.size(), first + area->bytes.size()));
  }
  return blank(at, image.size());
}

std::span<const uint8_t> CSimChip::InArea(const AREA& area, const std::vector<uint8_t>& image) {
  // Without this the subtraction below would wrap for an area beyond the image.
  if (area.address >= image.size()) return {};
  return std::span<const uint8_t>(image).subspan(area.address, std::min(area.bytes.size(), image.size() - area.address));
}

void CSimChip::Erase() {
  for (AREA& area : areas_) std::fill(area.bytes.begin(), area.bytes.end(), 0xFF);
}

bool CSimChip::Program(const std::vector<uint8_t>& image) {
  if (!BlankOutsideAreas(image)) return false;
  for (AREA& area : areas_) {
    const std::span<const uint8_t> part = InArea(area, image);
    // Bits only go from 1 to 0: 0x3C programmed over 0xF0 leaves 0x30, and the final Holds then
    // reports failure.
    for (size_t i = 0; i < part.size(); ++i) area.bytes[i] &= part[i];
  }
  return Holds(image);
}

bool CSimChip::IsBlank() const {
  return std::all_of(areas_.begin(), areas_.end(), [](const AREA& area) { return AllBlank(area.bytes); });
}

bool CSimChip::Holds(const std::vector<uint8_t>& image) const {
  // Where the chip has no area, only 0xFF, which writes nothing, is held.
  return BlankOutsideAreas(image) && std::all_of(areas_.begin(), areas_.end(), [&image](const AREA& area) {
           const std::span<const uint8_t> part = InArea(area, image);
           // Area bytes past the image's end are not compared, so a short image can be held by a
           // chip with more in it.
           return std::equal(part.begin(), part.end(), area.bytes.begin());
         });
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
  // ChipRomSpace is doubled to get bytes; the size_t factor keeps the product from being computed
  // in a narrower type.
  layout.application = {info.AppMinAddress, size_t{2} * info.ChipRomSpace};
  layout.option = {info.OptionMinAddress, info.OptionMaxSize};
  layout.boot = {info.BootMinAddress, info.BootMaxSize};
  return layout;
}

}  // namespace writersim

}  // namespace velmora
