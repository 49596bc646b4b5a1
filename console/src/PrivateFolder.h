// Folders of the user's own that nobody else may enter.
#pragma once

#include <string>

namespace velmora {

// Makes the folder (its parent must exist) or takes the existing one: true when it is a real
// folder of this user, not a link, narrowed to 0700.
bool MakePrivateFolder(const std::string& folder);

}  // namespace velmora
