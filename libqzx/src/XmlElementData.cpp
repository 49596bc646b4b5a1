#include "qzx/XmlElementData.h"

CXmlElementData::~CXmlElementData() {
  while (!children.empty()) children.pop_back();
}
