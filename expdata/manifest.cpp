// A simulated study's manifest: see manifest.hpp.
#include "expdata/manifest.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace expdata {

ManifestFound read_manifest(const std::string& dir, Manifest* m, std::string* error) {
  namespace fs = std::filesystem;
  *m = Manifest();
  const fs::path path = fs::path(dir.empty() ? "." : dir) / kManifestName;
  m->path = path.string();
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return ManifestFound::kNone;
  auto malformed = [&](const std::string& why) {
    *error = m->path + ": not a simulation manifest: " + why;
    return ManifestFound::kMalformed;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return malformed("cannot be opened");
  m->text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return malformed("cannot be read");

  using json = nlohmann::ordered_json;
  json j = json::parse(m->text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return malformed("not JSON");
  if (!j.is_object()) return malformed("not a JSON object");
  auto text = [&](const char* key, bool required, std::string* out) {
    auto it = j.find(key);
    if (it == j.end()) return !required;
    if (!it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
  };
  for (const char* key : {"generator", "kit_version"}) {
    std::string ignored;
    if (!text(key, true, &ignored)) return malformed(std::string("\"") + key + "\" is missing or not a string");
  }
  text("generator", true, &m->generator);
  text("kit_version", true, &m->kit_version);
  if (!text("date", false, &m->date)) return malformed("\"date\" is not a string");
  if (!text("design", false, &m->design)) return malformed("\"design\" is not a string");
  auto seed = j.find("seed");
  if (seed == j.end() || !seed->is_number_unsigned()) return malformed("\"seed\" is missing or not a whole number");
  m->seed = seed->get<unsigned long long>();
  auto subjects = j.find("subjects");
  if (subjects == j.end() || !subjects->is_number_integer() || subjects->get<long long>() < 1) {
    return malformed("\"subjects\" is missing or not a positive whole number");
  }
  m->subjects = subjects->get<long long>();
  auto parameters = j.find("parameters");
  if (parameters == j.end() || !parameters->is_object()) return malformed("\"parameters\" is missing or not an object");
  for (auto it = parameters->begin(); it != parameters->end(); ++it) m->parameters.emplace_back(it.key(), it.value().dump());
  return ManifestFound::kRead;
}

bool StudyManifests::look_beside(const std::string& file, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(file, ec);
  const std::string folder = (ec ? fs::path(file) : canonical).parent_path().string();
  if (std::find(folders_.begin(), folders_.end(), folder) != folders_.end()) return true;
  folders_.push_back(folder);
  Manifest m;
  // Named as the file was found.
  switch (read_manifest(fs::path(file).parent_path().string(), &m, error)) {
    case ManifestFound::kNone: ++without_; return true;
    case ManifestFound::kRead: found_.push_back(std::move(m)); return true;
    case ManifestFound::kMalformed: return false;
  }
  return false;
}

std::string manifest_summary(const Manifest& m) { return "Simulated subjects, not people: " + manifest_settings(m) + "."; }

std::string manifest_settings(const Manifest& m) {
  std::string s = m.generator + " " + m.kit_version + ", " + std::to_string(m.subjects) + " subjects";
  if (!m.design.empty()) s += ", design " + m.design;
  s += ", seed " + std::to_string(m.seed);
  if (!m.date.empty()) s += ", made " + m.date;
  s += "; parameters:";
  for (size_t i = 0; i < m.parameters.size(); ++i) {
    s += (i == 0 ? " " : ", ") + m.parameters[i].first + " = " + m.parameters[i].second;
  }
  if (m.parameters.empty()) s += " none";
  return s;
}

}  // namespace expdata
