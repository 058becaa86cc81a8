/*
 * Rewrites the command line before any option is interpreted. expand_settings() takes the
 * --settings words out, and read_settings() turns each entry of the JSON file into a word such as
 * "--rt-mean=640", so the ordinary parser later judges names and ranges. Only the shape of the
 * file is checked here. Precedence rests on word order alone: the file's words stand before the
 * command line's, and a later word wins.
 */
#include "sim/settings.hpp"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "kit/options.hpp"

namespace sim {
namespace {

constexpr char kOption[] = "--settings";

// The file's options as command-line words, bradok's apart.
bool read_settings(const std::string& path, std::vector<std::string>* options, std::vector<std::string>* bradok,
                   std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "--settings: cannot read " + path;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
  // catches.
  const nlohmann::json file = nlohmann::json::parse(text, nullptr, false);
  if (file.is_discarded() || !file.is_object()) {
    *error = "--settings: " + path + " is not a JSON object";
    return false;
  }
  const nlohmann::json& settings = file.contains("parameters") ? file["parameters"] : file;
  if (!settings.is_object()) {
    *error = "--settings: " + path + ": \"parameters\" is not an object";
    return false;
  }
  for (const auto& [key, value] : settings.items()) {
    if (key == "notes") continue;  // what wrote the file says about it (expdata fit's notes)
    const std::string where = "--settings: " + path + ": \"" + key + "\"";
    if (key == "bradok-options") {
      bool options_of_bradok = value.is_array();
      for (const nlohmann::json& a : value) {
        // The length test stands before the indexing, so "" and "-" are refused without reading
        // past their end. A second dash is refused because such a word would be parsed as one of
        // bradok-sim's options.
        options_of_bradok = options_of_bradok && a.is_string() && a.get<std::string>().size() >= 2 &&
                            a.get<std::string>()[0] == '-' && a.get<std::string>()[1] != '-';
      }
      if (!options_of_bradok) {
        *error = where + " is not a list of bradok's options (-es, -pFILE, ...)";
        return false;
      }
      for (const nlohmann::json& a : value) bradok->push_back(a.get<std::string>());
      continue;
    }
    if (key.empty() || key[0] == '-' || key == "settings") {
      *error = where + " is not an option of bradok-sim's (names go without their dashes)";
      return false;
    }
    const std::string option = "--" + key;
    if (value.is_boolean()) {
      // A false value adds no word: there is no form that switches a flag off.
      if (value.get<bool>()) options->push_back(option);  // a flag
    } else if (value.is_string()) {
      options->push_back(option + "=" + value.get<std::string>());
    } else if (value.is_number()) {
      // A number keeps its JSON form, so 5 gives "5" but 5.0 gives "5.0", which an option for
      // whole numbers refuses.
      options->push_back(option + "=" + value.dump());  // the shortest text that reads back as this value
    } else {
      *error = where + " is neither a number, a string nor true or false";
      return false;
    }
  }
  return true;
}

}  // namespace

bool expand_settings(const std::vector<std::string>& args, std::vector<std::string>* out, std::string* error,
                     std::string* file) {
  std::vector<std::string> rest;
  std::string path;
  bool given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool bare = a == kOption;
    if (!bare && a.rfind(std::string(kOption) + "=", 0) != 0) {
      rest.push_back(a);
      continue;
    }
    if (given) {
      *error = "--settings is given twice";
      return false;
    }
    given = true;
    if (bare) {
      if (i + 1 >= args.size()) {
        *error = kit::option_needs_value(kOption, "FILE");
        return false;
      }
      path = args[++i];
    } else {
      // sizeof counts the terminating null, which here stands for the "=": 11 for "--settings=",
      // so the rest is the path.
      path = a.substr(sizeof kOption);
    }
    if (path.empty()) {
      *error = kit::bad_option_value(kOption, "a file", path);
      return false;
    }
  }
  if (!given) {
    *out = args;
    return true;
  }
  std::vector<std::string> options, bradok;
  if (!read_settings(path, &options, &bradok, error)) return false;
  if (file != nullptr) *file = path;
  // bradok takes the last of each of its options: the command line's come after the file's.
  out->clear();
  // The program's name must stay first, because the parser skips word 0.
  if (!rest.empty()) out->push_back(rest[0]);
  out->insert(out->end(), bradok.begin(), bradok.end());
  out->insert(out->end(), options.begin(), options.end());
  out->insert(out->end(), rest.begin() + (rest.empty() ? 0 : 1), rest.end());
  return true;
}

}  // namespace sim
