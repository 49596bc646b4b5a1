// Names from outside (a server's lists and URLs, a writer's catalog text, zip entries) that
// become names of files the program writes or deletes: only plain names are taken.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// One path component: not empty, "." or "..", and without '/', '\', NUL or control characters.
bool IsPlainName(std::string_view name);

// A relative path whose every component, between '/' or '\', is plain; the empty path too.
bool IsPlainRelativePath(std::string_view path);

// True when path lies inside folder (not the folder itself) once the links of both are
// resolved; the path itself need not exist.
bool LiesInside(const std::string& path, const std::string& folder);

}  // namespace velmora
