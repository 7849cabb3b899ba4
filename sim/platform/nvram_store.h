// The simulated NVRAM driver's variable store: a text file of NAME=VALUE lines. In both
// parts a backslash is written "\\" and a line end "\n"; an "=" inside a name is "\=".
// Any other backslash stays as it is, so hand-written stores need no escaping unless
// they hold one of those sequences.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simnvram {

// In file order.
using Variables = std::vector<std::pair<std::string, std::string>>;

std::string encode_store(const Variables& variables);
Variables decode_store(std::string_view text);

// The value of `name`, or nullptr.
const std::string* find_variable(const Variables& variables, const std::string& name);
// Replaces the value of `name`, or appends it.
void set_variable(Variables* variables, const std::string& name, const std::string& value);

}  // namespace simnvram
