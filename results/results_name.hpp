// The names of results files as the kit's programs recognise them on the host: NAME.exp
// (any letter case, NAME not empty), and the backups bradok makes of one, NAME.exp.N.
// bradok forms a results file's name itself (form_results_name); these tell one apart
// among other files.
#pragma once
#include <cstddef>

namespace results {

// Whether the `length` bytes of `name` are a results file's name, NAME.exp.
bool is_results_name(const char* name, size_t length);

// The length of the results file's name a backup NAME.exp.N was made from (that of
// NAME.exp), the whole length for a results file's name itself, 0 for another name.
size_t results_name_length(const char* name, size_t length);

}  // namespace results
