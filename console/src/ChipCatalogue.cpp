/*
 * Loads the XML files of a chip model and fills its BODY_INFO, returning false if either step
 * fails.
 */
#include "console/ChipCatalogue.h"

#include "program/BodyFiles.h"

namespace velmora {

bool LoadChipDescription(const std::string& model, BODY_INFO& body) {
  BODY_XML files;
  return LoadBodyXml(model, files) && FillBodyInfo(files, body) == 1;
}

}  // namespace velmora
