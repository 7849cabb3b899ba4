// The version texts and their order. Any three texts must compare without a fault and
// with an answer of -1, 0 or 1; among texts the order treats alike (valid, no test
// mark, the same product line, compared with the same number of characters) it must be
// a total preorder: reflexive, antisymmetric and transitive.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "version/ver_cmp.h"

namespace {

struct Parsed {
    bool valid;
    int c;
    std::string value;
    std::string type;
};

Parsed Parse(const std::string& text) {
    char value[VER_VALUE_SIZE];
    char type[VER_TYPE_SIZE];
    int c = 0;
    int ok = VER_Parse(text.c_str(), value, type, &c);
    FUZZ_CHECK(ok == 0 || ok == 1);
    FUZZ_CHECK(value[VER_VALUE_SIZE - 1] == '\0' && type[VER_TYPE_SIZE - 1] == '\0');
    // Compared as C texts: a NUL copied from a short group ends the comparison there.
    return {ok == 1, c, value, type};
}

bool TestMark(const std::string& text) {
    return !text.empty() && text.back() == 'T';
}

// Texts the order compares over all nine Value characters and all five Type
// characters, in both directions: new-style values with the same C flag.
bool FullClass(const Parsed& p) {
    return p.valid && p.value >= "41600";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words = fuzz::Words(data, size, '\n');
    words.resize(3);
    for (std::string& w : words) {
        w = w.c_str();
    }
    const std::string& a = words[0];
    const std::string& b = words[1];
    const std::string& c = words[2];
    const int ab = VER_Compare(a.c_str(), b.c_str());
    const int ba = VER_Compare(b.c_str(), a.c_str());
    FUZZ_CHECK(ab >= -1 && ab <= 1 && ba >= -1 && ba <= 1);
    if (TestMark(a) || TestMark(b)) {
        FUZZ_CHECK(ab == 1 && ba == 1);
        return 0;
    }
    const Parsed pa = Parse(a);
    const Parsed pb = Parse(b);
    const Parsed pc = Parse(c);
    if (!pa.valid || !pb.valid) {
        FUZZ_CHECK(ab == 0 && ba == 0);
        return 0;
    }
    FUZZ_CHECK(VER_Compare(a.c_str(), a.c_str()) == 0);
    const bool alike = FullClass(pa) && FullClass(pb) && pa.c == pb.c;
    if (!alike) {
        return 0;
    }
    if (pa.type != pb.type) {
        FUZZ_CHECK(ab == -1 && ba == -1);
        return 0;
    }
    FUZZ_CHECK(ab == -ba);
    FUZZ_CHECK((ab > 0) == (pa.value > pb.value) && (ab == 0) == (pa.value == pb.value));
    if (!TestMark(c) && FullClass(pc) && pc.c == pa.c && pc.type == pa.type) {
        const int bc = VER_Compare(b.c_str(), c.c_str());
        const int ac = VER_Compare(a.c_str(), c.c_str());
        if (ab >= 0 && bc >= 0) {
            FUZZ_CHECK(ac >= 0);
        }
        if (ab > 0 && bc > 0) {
            FUZZ_CHECK(ac > 0);
        }
    }
    return 0;
}
