/*
 * Frees an element's child records from the last to the first.
 */
#include "qzx/XmlElementData.h"

namespace velmora {

CXmlElementData::~CXmlElementData() {
  while (!children.empty()) children.pop_back();
}

}  // namespace velmora
