/*
 * Loads the writer library from a folder and has its exported factory create a commander for the
 * given user. The result is 1 only when a commander was really handed over.
 */
#include "console/WriterLibrary.h"

#include "platform/errors.h"
#include "platform/library.h"

namespace velmora {

namespace {

// Stands for the program's module instance, which the library only keeps.
const char kProgramInstance = 0;

}  // namespace

int CreateWriterCommanderFrom(const std::string& folder, const char* name, IWComUser* user,
                              IWriterCommander** commander) {
  if (user == nullptr || commander == nullptr) return InvalidArgument(0);
  HMODULE library = LoadLibraryFrom(folder, name);
  if (library == nullptr) return 0;
  auto create = reinterpret_cast<CreateWriterCommanderProc>(GetProcAddress(library, "CreateWriterCommander"));
  if (create == nullptr) return 0;
  IWriterCommander* created = nullptr;
  // A null commander counts as failure too; the caller's pointer is untouched until both checks
  // pass.
  if (create(const_cast<char*>(&kProgramInstance), user, &created) == 0 || created == nullptr) return 0;
  *commander = created;
  return 1;
}

}  // namespace velmora
