/*
 * Maps language numbers to their text codes by searching a fixed table, and tests single languages
 * in a 128-bit supported set.
 */
#include "personalisation/language_codes.h"

namespace {

// In table order; id 23 has two places and the first one answers.
constexpr LANG_CODE_S kLangCodes[] = {
    {0, "ZH"},     {1, "EN"},     {2, "ZH_TW"}, {3, "JA"},  {4, "KO"},   {5, "FR"},  {6, "ES"},
    {7, "RU"},     {8, "DE"},     {9, "FA"},    {10, "PL"}, {11, "ID"},  {12, "TH"}, {13, "PT"},
    {14, "AR"},    {15, "IW"},    {16, "IT"},   {17, "EL"}, {18, "CS"},  {19, "TR"}, {20, "DA"},
    {21, "NO"},    {22, "RO"},    {23, "DU"},   {24, "SK"}, {23, "DU"},  {25, "HU"}, {26, "BUL"},
    {27, "CRO"},   {28, "LV"},    {29, "UK"},   {31, "VN"}, {30, "SER"}, {32, "UZ"}, {33, "KK"},
    {34, "ES_MX"}, {35, "PT_BR"},
};

}  // namespace

const char* UPDATE_LangCode(uint8_t id) {
    // A search rather than an index, because ids and positions differ: 31 stands before 30. Ids
    // above 35 reach the nullptr.
    for (const LANG_CODE_S& place : kLangCodes) {
        if (place.Id == id) {
            return place.Code;
        }
    }
    return nullptr;
}

int UPDATE_LangSupported(const uint32_t support[LANG_WORDS], unsigned id) {
    // Id 128 would read support[4], past the array.
    if (id >= LANG_COUNT) {
        return 0;
    }
    // Id 35 is bit 3 of word 1.
    return (support[id / 32] >> (id % 32)) & 1u ? 1 : 0;
}
