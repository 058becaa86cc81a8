// A simulated study's manifest: see study_manifest.hpp.
#include "kit/study_manifest.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace kit {

bool is_manifest_name(const std::string& name) {
  const std::string base = kManifestName;
  if (name == base) return true;
  // The size test demands at least one character after the dot, since all_of is true for an empty
  // range: "simulation.json." (16 characters) is refused, "simulation.json.2" (17) passes.
  return name.size() > base.size() + 1 && name.compare(0, base.size() + 1, base + ".") == 0 &&
         std::all_of(name.begin() + base.size() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// *m is reset and then filled field by field, so a false return can leave it partly filled.
bool parse_study_manifest(const std::string& text, StudyManifest* m, std::string* why) {
  *m = StudyManifest();
  using json = nlohmann::ordered_json;
  // With exceptions off, a syntax error yields a discarded value, tested below. The ordered type
  // keeps the parameters in file order.
  const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  auto bad = [why](const std::string& reason) {
    *why = reason;
    return false;
  };
  if (j.is_discarded()) return bad("not JSON");
  if (!j.is_object()) return bad("not a JSON object");
  // An absent optional key succeeds and leaves *out as it was; a key of another type fails even
  // when optional.
  auto string_field = [&](const char* key, bool required, std::string* out) {
    const auto it = j.find(key);
    if (it == j.end()) return !required;
    if (!it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
  };
  for (auto [key, out] : {std::pair{"generator", &m->generator}, std::pair{"kit_version", &m->kit_version}})
    if (!string_field(key, true, out)) return bad(std::string("\"") + key + "\" is missing or not a string");
  for (auto [key, out] : {std::pair{"date", &m->date}, std::pair{"design", &m->design}})
    if (!string_field(key, false, out)) return bad(std::string("\"") + key + "\" is not a string");
  // The default is set before the read because string_field leaves it alone when the key is
  // absent.
  m->state = kStudyFinished;
  if (!string_field("state", false, &m->state) ||
      (m->state != kStudyRunning && m->state != kStudyFinished && m->state != kStudyNotFinished))
    return bad(std::string("\"state\" is not \"") + kStudyRunning + "\", \"" + kStudyFinished + "\" or \"" +
               kStudyNotFinished + "\"");
  const auto seed = j.find("seed");
  // A negative number or one written with a fraction, such as -1 or 5.0, is not stored as unsigned
  // and is refused.
  if (seed == j.end() || !seed->is_number_unsigned()) return bad("\"seed\" is missing or not a whole number");
  m->seed = seed->get<unsigned long long>();
  const auto subjects = j.find("subjects");
  if (subjects == j.end() || !subjects->is_number_integer() || subjects->get<long long>() < 1)
    return bad("\"subjects\" is missing or not a positive whole number");
  m->subjects = subjects->get<long long>();
  const auto parameters = j.find("parameters");
  if (parameters == j.end() || !parameters->is_object()) return bad("\"parameters\" is missing or not an object");
  // dump() gives JSON text, so a string value keeps its quotes while the number 5 becomes 5.
  for (auto it = parameters->begin(); it != parameters->end(); ++it) m->parameters.emplace_back(it.key(), it.value().dump());
  for (auto [key, out] : {std::pair{"files", &m->files}, std::pair{"moved_aside", &m->moved_aside}}) {
    const auto it = j.find(key);
    if (it == j.end()) continue;
    // The whole list is checked before a name is copied; an empty list is accepted.
    if (!it->is_array() || !std::all_of(it->begin(), it->end(), [](const json& f) { return f.is_string(); }))
      return bad(std::string("\"") + key + "\" is not a list of names");
    for (const json& f : *it) out->push_back(f.get<std::string>());
  }
  return true;
}

}  // namespace kit
