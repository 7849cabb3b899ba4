/*
 * Reads the supported languages and the default one from the capability file and accepts them only
 * as a consistent pair. The file is size-checked, loaded into an XML tree and closed; the list
 * attribute then goes through UPDATE_ParseWords and the default's text through ElementText, both
 * ending in ParseDecimal. Results gather in local variables and reach the caller only after the
 * last check. A missing element is logged and leaves its starting value, while a malformed one
 * ends the read.
 */
#include "personalisation/devcap_language.h"

#include <mxml.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/log.h"
#include "support/stdio_holders.h"

namespace {

// devcap.xml is a few kilobytes; a much larger file is not one, and its tree would
// take more memory than an update can spare.
constexpr off_t kMaxDevcapSize = 1 << 20;

// Lets the tree be freed on every early return.
struct TreeDeleter {
    void operator()(mxml_node_t* node) const { mxmlDelete(node); }
};
using UniqueTree = std::unique_ptr<mxml_node_t, TreeDeleter>;

void LogXmlError(const char* message) {
    UPDATE_LOG("%s: %s\n", DEVCAP_PATH, message);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A decimal number from 0 to 4294967295 and nothing else: no sign, no prefix.
std::optional<uint32_t> ParseDecimal(std::string_view text) {
    text = Trim(text);
    // Ten digits are enough for 4294967295 and keep the sum far inside 64 bits. 4294967296 also
    // has ten digits and is caught by the range check after the loop; an eleven-digit text fails
    // here even if it starts with zeros.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

// The text of an element that holds only text; nullopt when it holds other elements.
std::optional<std::string> ElementText(mxml_node_t* element) {
    std::string text;
    for (mxml_node_t* child = mxmlGetFirstChild(element); child != nullptr;
         child = mxmlGetNextSibling(child)) {
        if (mxmlGetType(child) != MXML_TEXT) {
            return std::nullopt;
        }
        // The library splits text into words at blanks and flags a word that had a blank before
        // it. Putting the blank back keeps "1 2" from being joined into 12; ParseDecimal then
        // refuses it.
        int whitespace = 0;
        const char* piece = mxmlGetText(child, &whitespace);
        if (whitespace != 0) {
            text.push_back(' ');
        }
        if (piece != nullptr) {
            text += piece;
        }
    }
    return text;
}

}  // namespace

int UPDATE_ParseWords(const char* text, size_t count, uint32_t* words) {
    std::string_view rest = text;
    // Blank text is an empty list, not a malformed one, and leaves the words as they were.
    if (Trim(rest).empty()) {
        return 0;
    }
    size_t stored = 0;
    while (stored < count) {
        // An empty piece is malformed, so "3,,4" gives -1, and so does "3," while there is still
        // room. With room for four, "1,2,3,4,x" gives 4 because the fifth piece is never looked
        // at. Numbers before a bad piece are already stored when -1 is returned, so a caller must
        // not use the words then.
        size_t comma = rest.find(',');
        std::optional<uint32_t> value = ParseDecimal(rest.substr(0, comma));
        if (!value) {
            return -1;
        }
        words[stored++] = *value;
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return static_cast<int>(stored);
}

int UPDATE_GetXmlLanguage(uint32_t support[LANG_WORDS], uint8_t* defaultLang) {
    uint8_t current = LANG_NONE;
    uint32_t words[LANG_WORDS] = {0, 0, 0, 0};

    if (access(DEVCAP_PATH, F_OK) != 0) {
        UPDATE_LOG("%s inexistence\n", DEVCAP_PATH);
        return -1;
    }
    UniqueFile file(std::fopen(DEVCAP_PATH, "r"));
    if (!file) {
        UPDATE_LOG("Failed to open file(%s)\n", DEVCAP_PATH);
        return -1;
    }
    struct stat st {};
    // Checked before loading, because the whole tree is built in memory. If fstat itself fails,
    // the load goes ahead.
    if (fstat(fileno(file.get()), &st) == 0 && st.st_size > kMaxDevcapSize) {
        UPDATE_LOG("%s is too large (%lld bytes)\n", DEVCAP_PATH,
                   static_cast<long long>(st.st_size));
        return -1;
    }
    mxmlSetErrorCallback(LogXmlError);
    UniqueTree tree(mxmlLoadFile(nullptr, file.get(), MXML_NO_CALLBACK));
    file.reset();
    if (!tree) {
        UPDATE_LOG("XmlNode is NULL.\n");
        return -1;
    }

    mxml_node_t* custom =
        mxmlFindElement(tree.get(), tree.get(), "ACustomCfg", nullptr, nullptr, MXML_DESCEND);
    // Without the element or its attribute the four words stay zero, and the checks at the end
    // decide.
    if (custom == nullptr) {
        UPDATE_LOG("A custom node is NULL.\n");
    } else if (const char* list = mxmlElementGetAttr(custom, "SupportLanguage")) {
        if (UPDATE_ParseWords(list, LANG_WORDS, words) < 0) {
            UPDATE_LOG("Support language(%.64s) is not a list of decimal numbers.\n", list);
            return -1;
        }
    }

    mxml_node_t* cur =
        mxmlFindElement(tree.get(), tree.get(), "CurLanguage", nullptr, nullptr, MXML_DESCEND);
    if (cur == nullptr) {
        UPDATE_LOG("Current language node is NULL.\n");
    } else {
        std::optional<std::string> text = ElementText(cur);
        if (!text) {
            UPDATE_LOG("Current language holds more than a number.\n");
            return -1;
        }
        // An empty element counts as no default, so the value stays LANG_NONE.
        if (!Trim(*text).empty()) {
            std::optional<uint32_t> value = ParseDecimal(*text);
            if (!value) {
                UPDATE_LOG("Current language(%.64s) is not a decimal number.\n", text->c_str());
                return -1;
            }
            // Only the low byte is kept: 259 becomes 3 before it is compared with the supported
            // set.
            current = static_cast<uint8_t>(*value & 0xff);
        }
    }

    // Fails here only when both halves are absent; if just one is, the support check below
    // decides.
    if (current == LANG_NONE && words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0) {
        UPDATE_LOG("Default and support language are inexistence.\n");
        return -1;
    }
    if (!UPDATE_LangSupported(words, current)) {
        UPDATE_LOG("Default language(%u) is not in support language(%u/%u/%u/%u).\n",
                   static_cast<unsigned>(current), words[0], words[1], words[2], words[3]);
        return -1;
    }
    // The outputs are written from here on, with no failure possible afterwards.
    std::memcpy(support, words, sizeof words);
    *defaultLang = current;
    return 0;
}
