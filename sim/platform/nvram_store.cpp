/*
 * Converts the variable store between its text form and an ordered list of name and value pairs.
 * Decoding cuts the text into lines, takes the name up to the first unescaped "=", and the value
 * from what is left; encoding writes the same escapes back. Both directions must agree on the
 * escapes, because a set request decodes the store, changes one entry and writes the whole text
 * again.
 */
#include "nvram_store.h"

namespace simnvram {

namespace {

void AppendEscaped(std::string* out, std::string_view text, bool is_name) {
    for (char c : text) {
        if (c == '\\') {
            *out += "\\\\";
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c == '=' && is_name) {
            *out += "\\=";
        } else {
            *out += c;
        }
    }
}

// Decodes up to the first unescaped stop character (none when stop is 0); *rest gets
// what follows it, *found whether there was one.
std::string TakeUnescaped(std::string_view text, char stop, std::string_view* rest, bool* found) {
    std::string out;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        // Tested before the escapes: an escaped "=" is consumed together with its backslash below
        // and never gets here. The line a\=b=c gives the name a=b and leaves c as the rest.
        if (stop != '\0' && c == stop) {
            *rest = text.substr(i + 1);
            *found = true;
            return out;
        }
        // A backslash that ends the text has nothing to pair with and is kept as it is.
        if (c == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == '\\' || next == '=') {
                out += next;
                ++i;
                continue;
            }
            if (next == 'n') {
                out += '\n';
                ++i;
                continue;
            }
        }
        out += c;
    }
    *rest = std::string_view();
    *found = false;
    return out;
}

}  // namespace

std::string encode_store(const Variables& variables) {
    std::string text;
    for (const auto& [name, value] : variables) {
        AppendEscaped(&text, name, true);
        text += '=';
        AppendEscaped(&text, value, false);
        text += '\n';
    }
    return text;
}

Variables decode_store(std::string_view text) {
    Variables variables;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::string_view rest;
        bool found = false;
        std::string name = TakeUnescaped(line, '=', &rest, &found);
        // Must be read before the next call, which sets found to false because a value has no stop
        // character.
        if (!found) {
            continue;  // a line without "=" holds no variable
        }
        std::string value = TakeUnescaped(rest, '\0', &rest, &found);
        // A name that occurs twice keeps its first place in the list and takes the last value.
        set_variable(&variables, name, value);
    }
    return variables;
}

// The pointer refers into the list, so it is good only until the list changes.
const std::string* find_variable(const Variables& variables, const std::string& name) {
    for (const auto& entry : variables) {
        if (entry.first == name) {
            return &entry.second;
        }
    }
    return nullptr;
}

void set_variable(Variables* variables, const std::string& name, const std::string& value) {
    for (auto& entry : *variables) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    variables->emplace_back(name, value);
}

}  // namespace simnvram
