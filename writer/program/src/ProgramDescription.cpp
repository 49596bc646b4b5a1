/*
 * Turns a loaded program file into the JSON and the buffer that PROGRAM_INFO carries onward.
 * BuildProgramInfo needs a header and body that are already settled: it writes the file's
 * description first, then the package, the user configuration, the code options, the roll code
 * settings and the header, and adds the file's bytes last. The description and buffer steps are
 * free functions that work only on their arguments, with DESCRIPTION_FORM choosing how the version
 * is written and whether the loader's extra members appear.
 */
#include "program/ProgramDescription.h"

#include <sys/stat.h>

#include <ctime>

#include "LoaderSupport.h"
#include "common/FileHelpers.h"
#include "common/TextHelpers.h"
#include "program/Checksums.h"
#include "program/ChipGroups.h"
#include "program/OptionTables.h"
#include "program/ProgramFileLoader.h"

namespace velmora {

namespace {


struct FILE_FACTS {
  uint64_t size = 0;
  std::string modified = "0000-00-00 00:00:00";
};

// The file's size and its last-write time as local time; zeros when it cannot be read.
FILE_FACTS ReadFileFacts(const std::string& path) {
  FILE_FACTS facts;
  struct stat info {};
  // A directory or other non-regular file counts as unreadable too, so the caller gets size 0 and
  // the zero date instead of an error.
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return facts;
  facts.size = static_cast<uint64_t>(info.st_size);
  std::tm local{};
  if (localtime_r(&info.st_mtime, &local) != nullptr) {
    facts.modified = FormatText("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  }
  return facts;
}

// Whether the program's code options come from its header rather than the body's defaults.
bool CodeOptionsFromHeader(const BODY_XML& body, const Json::Value& header) {
  // The header's and the body's base name are both tested: a body in the group by either name
  // takes the defaults even when its header carries a version.
  return JsonToInt64(JsonMember(header, "binver")) != 0 &&
         !InChipGroup(ChipGroup::MODELS_OPTION_AREA, JsonToString(JsonMember(header, "bodyname"))) &&
         !InChipGroup(ChipGroup::MODELS_OPTION_AREA, loader::PropertyText(body, "BaseBodyName"));
}

}  // namespace

void DescribeProgramFile(const char* path, const std::vector<uint8_t>& bytes, const Json::Value& header,
                         const std::string& bodyName, const DESCRIPTION_FORM& form, PROGRAM_INFO& program) {
  const std::string file = path != nullptr ? path : "";
  program.bodyName = bodyName;
  const FILE_FACTS facts = ReadFileFacts(file);

  Json::Value& description = loader::AsObject(program.description);
  const std::string label(loader::FileNamePart(file));
  description["guid"] = program.guid;
  description["product_label"] = label;
  description["body_name"] = bodyName;
  // Only the last extension is cut, so "app.v2.hex" gives "app.v2"; a name without a dot stays
  // whole because substr then gets npos as its length.
  description["ver"] = form.versionWithExtension ? label : label.substr(0, label.rfind('.'));
  description["hex_file"] = file;
  description["file_size"] = Json::UInt64(facts.size);
  if (form.loaderMembers) {
    // The header's checksum serves as the CRC polynomial here, so file_crc depends on the header
    // as well as on the bytes.
    const auto polynomial = static_cast<uint32_t>(JsonToInt64(JsonMember(header, "checksum")));
    description["file_crc"] = FormatText("%u", Crc32MsbFirst(bytes.data(), bytes.size(), polynomial, 0));
  }
  description["file_checksum"] = JsonMember(header, "checksum");
  description["file_fmtver"] = JsonMember(header, "binver");
  description["file_bodyname"] = JsonMember(header, "bodyname");
  description["modify_time"] = facts.modified;
  if (form.loaderMembers) {
    for (const char* key : {"encryptfile", "snnumber", "limitnumber"}) description[key] = JsonMember(header, key);
  }
}

void AddProgramFileBuffer(const char* path, const std::vector<uint8_t>& bytes, PROGRAM_INFO& program) {
  auto buffer = std::make_unique<PROGRAM_BUFFER>();
  buffer->stamp = GetFileModifiedTime(path);
  buffer->name = "program";
  buffer->size = static_cast<uint32_t>(bytes.size());
  buffer->data = bytes;
  loader::PutBuffer(program, std::move(buffer));
}

int CProgramFileLoader::BuildProgramInfo(const char* path, const std::vector<uint8_t>& bytes,
                                         const Json::Value& header, const BODY_XML& body,
                                         PROGRAM_INFO& program) {
  DescribeProgramFile(path, bytes, header, body.bodyName, kLoaderDescription, program);
  Json::Value& data = loader::AsObject(program.programData);
  // A package already in the program data is kept and the operator is not asked again. Returning 0
  // at this point leaves the new description in place, but no settings or buffer have been added
  // yet.
  if (!data.isMember("package")) {
    std::string package;
    if (SelectPackage(body, package) == 0) return 0;
    data["package"] = package;
  }
  // Reset to null first, so that values from an earlier load into the same program cannot mix with
  // this body's.
  data["UserCfg"] = Json::Value();
  BuildUserConfigJson(body, data["UserCfg"]);
  data["CodeOption"] = Json::Value();
  if (CodeOptionsFromHeader(body, header)) {
    BuildCodeOptionJson(body, header, data["CodeOption"]);
  } else {
    ReadCodeOptionDefaults(body, data["CodeOption"]);
  }
  InitRollCodeSettings(data["RollCode"]);
  data["HexData"] = header;
  AddProgramFileBuffer(path, bytes, program);
  return 1;
}

}  // namespace velmora
