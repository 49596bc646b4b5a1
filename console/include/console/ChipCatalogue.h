// The chip catalogue of the main program: the models of the program folder's chip-id list
// (ReadChipIdCatalogue) and, per model, its description from the model's body files.
#pragma once

#include <string>

#include "program/BodyInfo.h"

namespace velmora {

// The model's description from its body file's "Properties": true when the model's body
// folder was found and its body file has them; false with body unchanged otherwise.
[[nodiscard]] bool LoadChipDescription(const std::string& model, BODY_INFO& body);

}  // namespace velmora
