/*
 * Converts text between UTF-8 and other encodings, and between composed and decomposed Unicode.
 * Encoding to a StringEncoding decodes the UTF-8 strictly into code points, which are then written
 * by code here (the Unicode forms, ASCII, Latin 1 and two 8-bit tables) or passed to iconv as
 * UTF-8; decoding picks between the same two routes and yields UTF-8. The table kEncodings decides
 * which encodings are known, which need iconv and in what order they are listed. A failed
 * conversion is an empty optional, but encodeLossy puts in question marks and the two normalising
 * functions return invalid UTF-8 unchanged.
 */
#include "platform/core/TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// Upper halves (bytes 0x80..0xFF) of the two 8-bit encodings converted by our
// own tables: Mac OS Roman in its current form (0xDB is the euro sign, 0xF0 the
// private-use U+F8FF), which also keeps it working where no gconv modules are
// installed, and NeXTSTEP, which iconv lacks. 0 marks an unassigned byte.
const char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Indexed by the byte minus 0x80, so byte 0x80 is entry 0. The last two entries are 0: decodeTable
// fails on bytes 0xFE and 0xFF, and tableByte never produces them.
const char16_t kNextStepHigh[128] = {
    0x00A0, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC,
    0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x00DD, 0x00DE, 0x00B5, 0x00D7, 0x00F7, 0x00A9, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192,
    0x00A7, 0x00A4, 0x2019, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x00AE, 0x2013, 0x2020, 0x2021,
    0x00B7, 0x00A6, 0x00B6, 0x2022, 0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x00AC, 0x00BF, 0x00B9,
    0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x00A8, 0x00B2, 0x02DA, 0x00B8, 0x00B3, 0x02DD,
    0x02DB, 0x02C7, 0x2014, 0x00B1, 0x00BC, 0x00BD, 0x00BE, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5,
    0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00C6, 0x00ED, 0x00AA, 0x00EE, 0x00EF, 0x00F0, 0x00F1,
    0x0141, 0x00D8, 0x0152, 0x00BA, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB,
    0x0131, 0x00FC, 0x00FD, 0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x00FF, 0x0000, 0x0000};

// Canonical decompositions into a letter and one combining mark, for the
// Latin letters with diacritics (U+00C0..U+024F, U+1E00..U+1EFF), sorted by
// the composed character. A letter may decompose into another composed
// letter plus a mark (U+1EA4 = U+00C2 + U+0301); decomposition repeats.
// A compact table of our own rather than a full Unicode database: names on
// the file systems and servers the programs meet are Latin text.
struct Composition {
    // Sixteen bits are enough for the rows of this table, but the lookups take 32-bit code points
    // and must turn away anything above 0xFFFF first.
    char16_t composed, base, mark;
};
// A new row must keep the ascending order of `composed`, since findDecomposition searches by
// halves and would miss rows out of order. The order of base and mark is free: findComposition
// sorts a copy of its own.
const Composition kCompositions[] = {
    {0x00C0, 0x0041, 0x0300}, {0x00C1, 0x0041, 0x0301}, {0x00C2, 0x0041, 0x0302}, {0x00C3, 0x0041, 0x0303},
    {0x00C4, 0x0041, 0x0308}, {0x00C5, 0x0041, 0x030A}, {0x00C7, 0x0043, 0x0327}, {0x00C8, 0x0045, 0x0300},
    {0x00C9, 0x0045, 0x0301}, {0x00CA, 0x0045, 0x0302}, {0x00CB, 0x0045, 0x0308}, {0x00CC, 0x0049, 0x0300},
    {0x00CD, 0x0049, 0x0301}, {0x00CE, 0x0049, 0x0302}, {0x00CF, 0x0049, 0x0308}, {0x00D1, 0x004E, 0x0303},
    {0x00D2, 0x004F, 0x0300}, {0x00D3, 0x004F, 0x0301}, {0x00D4, 0x004F, 0x0302}, {0x00D5, 0x004F, 0x0303},
    {0x00D6, 0x004F, 0x0308}, {0x00D9, 0x0055, 0x0300}, {0x00DA, 0x0055, 0x0301}, {0x00DB, 0x0055, 0x0302},
    {0x00DC, 0x0055, 0x0308}, {0x00DD, 0x0059, 0x0301}, {0x00E0, 0x0061, 0x0300}, {0x00E1, 0x0061, 0x0301},
    {0x00E2, 0x0061, 0x0302}, {0x00E3, 0x0061, 0x0303}, {0x00E4, 0x0061, 0x0308}, {0x00E5, 0x0061, 0x030A},
    {0x00E7, 0x0063, 0x0327}, {0x00E8, 0x0065, 0x0300}, {0x00E9, 0x0065, 0x0301}, {0x00EA, 0x0065, 0x0302},
    {0x00EB, 0x0065, 0x0308}, {0x00EC, 0x0069, 0x0300}, {0x00ED, 0x0069, 0x0301}, {0x00EE, 0x0069, 0x0302},
    {0x00EF, 0x0069, 0x0308}, {0x00F1, 0x006E, 0x0303}, {0x00F2, 0x006F, 0x0300}, {0x00F3, 0x006F, 0x0301},
    {0x00F4, 0x006F, 0x0302}, {0x00F5, 0x006F, 0x0303}, {0x00F6, 0x006F, 0x0308}, {0x00F9, 0x0075, 0x0300},
    {0x00FA, 0x0075, 0x0301}, {0x00FB, 0x0075, 0x0302}, {0x00FC, 0x0075, 0x0308}, {0x00FD, 0x0079, 0x0301},
    {0x00FF, 0x0079, 0x0308}, {0x0100, 0x0041, 0x0304}, {0x0101, 0x0061, 0x0304}, {0x0102, 0x0041, 0x0306},
    {0x0103, 0x0061, 0x0306}, {0x0104, 0x0041, 0x0328}, {0x0105, 0x0061, 0x0328}, {0x0106, 0x0043, 0x0301},
    {0x0107, 0x0063, 0x0301}, {0x0108, 0x0043, 0x0302}, {0x0109, 0x0063, 0x0302}, {0x010A, 0x0043, 0x0307},
    {0x010B, 0x0063, 0x0307}, {0x010C, 0x0043, 0x030C}, {0x010D, 0x0063, 0x030C}, {0x010E, 0x0044, 0x030C},
    {0x010F, 0x0064, 0x030C}, {0x0112, 0x0045, 0x0304}, {0x0113, 0x0065, 0x0304}, {0x0114, 0x0045, 0x0306},
    {0x0115, 0x0065, 0x0306}, {0x0116, 0x0045, 0x0307}, {0x0117, 0x0065, 0x0307}, {0x0118, 0x0045, 0x0328},
    {0x0119, 0x0065, 0x0328}, {0x011A, 0x0045, 0x030C}, {0x011B, 0x0065, 0x030C}, {0x011C, 0x0047, 0x0302},
    {0x011D, 0x0067, 0x0302}, {0x011E, 0x0047, 0x0306}, {0x011F, 0x0067, 0x0306}, {0x0120, 0x0047, 0x0307},
    {0x0121, 0x0067, 0x0307}, {0x0122, 0x0047, 0x0327}, {0x0123, 0x0067, 0x0327}, {0x0124, 0x0048, 0x0302},
    {0x0125, 0x0068, 0x0302}, {0x0128, 0x0049, 0x0303}, {0x0129, 0x0069, 0x0303}, {0x012A, 0x0049, 0x0304},
    {0x012B, 0x0069, 0x0304}, {0x012C, 0x0049, 0x0306}, {0x012D, 0x0069, 0x0306}, {0x012E, 0x0049, 0x0328},
    {0x012F, 0x0069, 0x0328}, {0x0130, 0x0049, 0x0307}, {0x0134, 0x004A, 0x0302}, {0x0135, 0x006A, 0x0302},
    {0x0136, 0x004B, 0x0327}, {0x0137, 0x006B, 0x0327}, {0x0139, 0x004C, 0x0301}, {0x013A, 0x006C, 0x0301},
    {0x013B, 0x004C, 0x0327}, {0x013C, 0x006C, 0x0327}, {0x013D, 0x004C, 0x030C}, {0x013E, 0x006C, 0x030C},
    {0x0143, 0x004E, 0x0301}, {0x0144, 0x006E, 0x0301}, {0x0145, 0x004E, 0x0327}, {0x0146, 0x006E, 0x0327},
    {0x0147, 0x004E, 0x030C}, {0x0148, 0x006E, 0x030C}, {0x014C, 0x004F, 0x0304}, {0x014D, 0x006F, 0x0304},
    {0x014E, 0x004F, 0x0306}, {0x014F, 0x006F, 0x0306}, {0x0150, 0x004F, 0x030B}, {0x0151, 0x006F, 0x030B},
    {0x0154, 0x0052, 0x0301}, {0x0155, 0x0072, 0x0301}, {0x0156, 0x0052, 0x0327}, {0x0157, 0x0072, 0x0327},
    {0x0158, 0x0052, 0x030C}, {0x0159, 0x0072, 0x030C}, {0x015A, 0x0053, 0x0301}, {0x015B, 0x0073, 0x0301},
    {0x015C, 0x0053, 0x0302}, {0x015D, 0x0073, 0x0302}, {0x015E, 0x0053, 0x0327}, {0x015F, 0x0073, 0x0327},
    {0x0160, 0x0053, 0x030C}, {0x0161, 0x0073, 0x030C}, {0x0162, 0x0054, 0x0327}, {0x0163, 0x0074, 0x0327},
    {0x0164, 0x0054, 0x030C}, {0x0165, 0x0074, 0x030C}, {0x0168, 0x0055, 0x0303}, {0x0169, 0x0075, 0x0303},
    {0x016A, 0x0055, 0x0304}, {0x016B, 0x0075, 0x0304}, {0x016C, 0x0055, 0x0306}, {0x016D, 0x0075, 0x0306},
    {0x016E, 0x0055, 0x030A}, {0x016F, 0x0075, 0x030A}, {0x0170, 0x0055, 0x030B}, {0x0171, 0x0075, 0x030B},
    {0x0172, 0x0055, 0x0328}, {0x0173, 0x0075, 0x0328}, {0x0174, 0x0057, 0x0302}, {0x0175, 0x0077, 0x0302},
    {0x0176, 0x0059, 0x0302}, {0x0177, 0x0079, 0x0302}, {0x0178, 0x0059, 0x0308}, {0x0179, 0x005A, 0x0301},
    {0x017A, 0x007A, 0x0301}, {0x017B, 0x005A, 0x0307}, {0x017C, 0x007A, 0x0307}, {0x017D, 0x005A, 0x030C},
    {0x017E, 0x007A, 0x030C}, {0x01A0, 0x004F, 0x031B}, {0x01A1, 0x006F, 0x031B}, {0x01AF, 0x0055, 0x031B},
    {0x01B0, 0x0075, 0x031B}, {0x01CD, 0x0041, 0x030C}, {0x01CE, 0x0061, 0x030C}, {0x01CF, 0x0049, 0x030C},
    {0x01D0, 0x0069, 0x030C}, {0x01D1, 0x004F, 0x030C}, {0x01D2, 0x006F, 0x030C}, {0x01D3, 0x0055, 0x030C},
    {0x01D4, 0x0075, 0x030C}, {0x01D5, 0x00DC, 0x0304}, {0x01D6, 0x00FC, 0x0304}, {0x01D7, 0x00DC, 0x0301},
    {0x01D8, 0x00FC, 0x0301}, {0x01D9, 0x00DC, 0x030C}, {0x01DA, 0x00FC, 0x030C}, {0x01DB, 0x00DC, 0x0300},
    {0x01DC, 0x00FC, 0x0300}, {0x01DE, 0x00C4, 0x0304}, {0x01DF, 0x00E4, 0x0304}, {0x01E0, 0x0226, 0x0304},
    {0x01E1, 0x0227, 0x0304}, {0x01E2, 0x00C6, 0x0304}, {0x01E3, 0x00E6, 0x0304}, {0x01E6, 0x0047, 0x030C},
    {0x01E7, 0x0067, 0x030C}, {0x01E8, 0x004B, 0x030C}, {0x01E9, 0x006B, 0x030C}, {0x01EA, 0x004F, 0x0328},
    {0x01EB, 0x006F, 0x0328}, {0x01EC, 0x01EA, 0x0304}, {0x01ED, 0x01EB, 0x0304}, {0x01EE, 0x01B7, 0x030C},
    {0x01EF, 0x0292, 0x030C}, {0x01F0, 0x006A, 0x030C}, {0x01F4, 0x0047, 0x0301}, {0x01F5, 0x0067, 0x0301},
    {0x01F8, 0x004E, 0x0300}, {0x01F9, 0x006E, 0x0300}, {0x01FA, 0x00C5, 0x0301}, {0x01FB, 0x00E5, 0x0301},
    {0x01FC, 0x00C6, 0x0301}, {0x01FD, 0x00E6, 0x0301}, {0x01FE, 0x00D8, 0x0301}, {0x01FF, 0x00F8, 0x0301},
    {0x0200, 0x0041, 0x030F}, {0x0201, 0x0061, 0x030F}, {0x0202, 0x0041, 0x0311}, {0x0203, 0x0061, 0x0311},
    {0x0204, 0x0045, 0x030F}, {0x0205, 0x0065, 0x030F}, {0x0206, 0x0045, 0x0311}, {0x0207, 0x0065, 0x0311},
    {0x0208, 0x0049, 0x030F}, {0x0209, 0x0069, 0x030F}, {0x020A, 0x0049, 0x0311}, {0x020B, 0x0069, 0x0311},
    {0x020C, 0x004F, 0x030F}, {0x020D, 0x006F, 0x030F}, {0x020E, 0x004F, 0x0311}, {0x020F, 0x006F, 0x0311},
    {0x0210, 0x0052, 0x030F}, {0x0211, 0x0072, 0x030F}, {0x0212, 0x0052, 0x0311}, {0x0213, 0x0072, 0x0311},
    {0x0214, 0x0055, 0x030F}, {0x0215, 0x0075, 0x030F}, {0x0216, 0x0055, 0x0311}, {0x0217, 0x0075, 0x0311},
    {0x0218, 0x0053, 0x0326}, {0x0219, 0x0073, 0x0326}, {0x021A, 0x0054, 0x0326}, {0x021B, 0x0074, 0x0326},
    {0x021E, 0x0048, 0x030C}, {0x021F, 0x0068, 0x030C}, {0x0226, 0x0041, 0x0307}, {0x0227, 0x0061, 0x0307},
    {0x0228, 0x0045, 0x0327}, {0x0229, 0x0065, 0x0327}, {0x022A, 0x00D6, 0x0304}, {0x022B, 0x00F6, 0x0304},
    {0x022C, 0x00D5, 0x0304}, {0x022D, 0x00F5, 0x0304}, {0x022E, 0x004F, 0x0307}, {0x022F, 0x006F, 0x0307},
    {0x0230, 0x022E, 0x0304}, {0x0231, 0x022F, 0x0304}, {0x0232, 0x0059, 0x0304}, {0x0233, 0x0079, 0x0304},
    {0x1E00, 0x0041, 0x0325}, {0x1E01, 0x0061, 0x0325}, {0x1E02, 0x0042, 0x0307}, {0x1E03, 0x0062, 0x0307},
    {0x1E04, 0x0042, 0x0323}, {0x1E05, 0x0062, 0x0323}, {0x1E06, 0x0042, 0x0331}, {0x1E07, 0x0062, 0x0331},
    {0x1E08, 0x00C7, 0x0301}, {0x1E09, 0x00E7, 0x0301}, {0x1E0A, 0x0044, 0x0307}, {0x1E0B, 0x0064, 0x0307},
    {0x1E0C, 0x0044, 0x0323}, {0x1E0D, 0x0064, 0x0323}, {0x1E0E, 0x0044, 0x0331}, {0x1E0F, 0x0064, 0x0331},
    {0x1E10, 0x0044, 0x0327}, {0x1E11, 0x0064, 0x0327}, {0x1E12, 0x0044, 0x032D}, {0x1E13, 0x0064, 0x032D},
    {0x1E14, 0x0112, 0x0300}, {0x1E15, 0x0113, 0x0300}, {0x1E16, 0x0112, 0x0301}, {0x1E17, 0x0113, 0x0301},
    {0x1E18, 0x0045, 0x032D}, {0x1E19, 0x0065, 0x032D}, {0x1E1A, 0x0045, 0x0330}, {0x1E1B, 0x0065, 0x0330},
    {0x1E1C, 0x0228, 0x0306}, {0x1E1D, 0x0229, 0x0306}, {0x1E1E, 0x0046, 0x0307}, {0x1E1F, 0x0066, 0x0307},
    {0x1E20, 0x0047, 0x0304}, {0x1E21, 0x0067, 0x0304}, {0x1E22, 0x0048, 0x0307}, {0x1E23, 0x0068, 0x0307},
    {0x1E24, 0x0048, 0x0323}, {0x1E25, 0x0068, 0x0323}, {0x1E26, 0x0048, 0x0308}, {0x1E27, 0x0068, 0x0308},
    {0x1E28, 0x0048, 0x0327}, {0x1E29, 0x0068, 0x0327}, {0x1E2A, 0x0048, 0x032E}, {0x1E2B, 0x0068, 0x032E},
    {0x1E2C, 0x0049, 0x0330}, {0x1E2D, 0x0069, 0x0330}, {0x1E2E, 0x00CF, 0x0301}, {0x1E2F, 0x00EF, 0x0301},
    {0x1E30, 0x004B, 0x0301}, {0x1E31, 0x006B, 0x0301}, {0x1E32, 0x004B, 0x0323}, {0x1E33, 0x006B, 0x0323},
    {0x1E34, 0x004B, 0x0331}, {0x1E35, 0x006B, 0x0331}, {0x1E36, 0x004C, 0x0323}, {0x1E37, 0x006C, 0x0323},
    {0x1E38, 0x1E36, 0x0304}, {0x1E39, 0x1E37, 0x0304}, {0x1E3A, 0x004C, 0x0331}, {0x1E3B, 0x006C, 0x0331},
    {0x1E3C, 0x004C, 0x032D}, {0x1E3D, 0x006C, 0x032D}, {0x1E3E, 0x004D, 0x0301}, {0x1E3F, 0x006D, 0x0301},
    {0x1E40, 0x004D, 0x0307}, {0x1E41, 0x006D, 0x0307}, {0x1E42, 0x004D, 0x0323}, {0x1E43, 0x006D, 0x0323},
    {0x1E44, 0x004E, 0x0307}, {0x1E45, 0x006E, 0x0307}, {0x1E46, 0x004E, 0x0323}, {0x1E47, 0x006E, 0x0323},
    {0x1E48, 0x004E, 0x0331}, {0x1E49, 0x006E, 0x0331}, {0x1E4A, 0x004E, 0x032D}, {0x1E4B, 0x006E, 0x032D},
    {0x1E4C, 0x00D5, 0x0301}, {0x1E4D, 0x00F5, 0x0301}, {0x1E4E, 0x00D5, 0x0308}, {0x1E4F, 0x00F5, 0x0308},
    {0x1E50, 0x014C, 0x0300}, {0x1E51, 0x014D, 0x0300}, {0x1E52, 0x014C, 0x0301}, {0x1E53, 0x014D, 0x0301},
    {0x1E54, 0x0050, 0x0301}, {0x1E55, 0x0070, 0x0301}, {0x1E56, 0x0050, 0x0307}, {0x1E57, 0x0070, 0x0307},
    {0x1E58, 0x0052, 0x0307}, {0x1E59, 0x0072, 0x0307}, {0x1E5A, 0x0052, 0x0323}, {0x1E5B, 0x0072, 0x0323},
    {0x1E5C, 0x1E5A, 0x0304}, {0x1E5D, 0x1E5B, 0x0304}, {0x1E5E, 0x0052, 0x0331}, {0x1E5F, 0x0072, 0x0331},
    {0x1E60, 0x0053, 0x0307}, {0x1E61, 0x0073, 0x0307}, {0x1E62, 0x0053, 0x0323}, {0x1E63, 0x0073, 0x0323},
    {0x1E64, 0x015A, 0x0307}, {0x1E65, 0x015B, 0x0307}, {0x1E66, 0x0160, 0x0307}, {0x1E67, 0x0161, 0x0307},
    {0x1E68, 0x1E62, 0x0307}, {0x1E69, 0x1E63, 0x0307}, {0x1E6A, 0x0054, 0x0307}, {0x1E6B, 0x0074, 0x0307},
    {0x1E6C, 0x0054, 0x0323}, {0x1E6D, 0x0074, 0x0323}, {0x1E6E, 0x0054, 0x0331}, {0x1E6F, 0x0074, 0x0331},
    {0x1E70, 0x0054, 0x032D}, {0x1E71, 0x0074, 0x032D}, {0x1E72, 0x0055, 0x0324}, {0x1E73, 0x0075, 0x0324},
    {0x1E74, 0x0055, 0x0330}, {0x1E75, 0x0075, 0x0330}, {0x1E76, 0x0055, 0x032D}, {0x1E77, 0x0075, 0x032D},
    {0x1E78, 0x0168, 0x0301}, {0x1E79, 0x0169, 0x0301}, {0x1E7A, 0x016A, 0x0308}, {0x1E7B, 0x016B, 0x0308},
    {0x1E7C, 0x0056, 0x0303}, {0x1E7D, 0x0076, 0x0303}, {0x1E7E, 0x0056, 0x0323}, {0x1E7F, 0x0076, 0x0323},
    {0x1E80, 0x0057, 0x0300}, {0x1E81, 0x0077, 0x0300}, {0x1E82, 0x0057, 0x0301}, {0x1E83, 0x0077, 0x0301},
    {0x1E84, 0x0057, 0x0308}, {0x1E85, 0x0077, 0x0308}, {0x1E86, 0x0057, 0x0307}, {0x1E87, 0x0077, 0x0307},
    {0x1E88, 0x0057, 0x0323}, {0x1E89, 0x0077, 0x0323}, {0x1E8A, 0x0058, 0x0307}, {0x1E8B, 0x0078, 0x0307},
    {0x1E8C, 0x0058, 0x0308}, {0x1E8D, 0x0078, 0x0308}, {0x1E8E, 0x0059, 0x0307}, {0x1E8F, 0x0079, 0x0307},
    {0x1E90, 0x005A, 0x0302}, {0x1E91, 0x007A, 0x0302}, {0x1E92, 0x005A, 0x0323}, {0x1E93, 0x007A, 0x0323},
    {0x1E94, 0x005A, 0x0331}, {0x1E95, 0x007A, 0x0331}, {0x1E96, 0x0068, 0x0331}, {0x1E97, 0x0074, 0x0308},
    {0x1E98, 0x0077, 0x030A}, {0x1E99, 0x0079, 0x030A}, {0x1E9B, 0x017F, 0x0307}, {0x1EA0, 0x0041, 0x0323},
    {0x1EA1, 0x0061, 0x0323}, {0x1EA2, 0x0041, 0x0309}, {0x1EA3, 0x0061, 0x0309}, {0x1EA4, 0x00C2, 0x0301},
    {0x1EA5, 0x00E2, 0x0301}, {0x1EA6, 0x00C2, 0x0300}, {0x1EA7, 0x00E2, 0x0300}, {0x1EA8, 0x00C2, 0x0309},
    {0x1EA9, 0x00E2, 0x0309}, {0x1EAA, 0x00C2, 0x0303}, {0x1EAB, 0x00E2, 0x0303}, {0x1EAC, 0x1EA0, 0x0302},
    {0x1EAD, 0x1EA1, 0x0302}, {0x1EAE, 0x0102, 0x0301}, {0x1EAF, 0x0103, 0x0301}, {0x1EB0, 0x0102, 0x0300},
    {0x1EB1, 0x0103, 0x0300}, {0x1EB2, 0x0102, 0x0309}, {0x1EB3, 0x0103, 0x0309}, {0x1EB4, 0x0102, 0x0303},
    {0x1EB5, 0x0103, 0x0303}, {0x1EB6, 0x1EA0, 0x0306}, {0x1EB7, 0x1EA1, 0x0306}, {0x1EB8, 0x0045, 0x0323},
    {0x1EB9, 0x0065, 0x0323}, {0x1EBA, 0x0045, 0x0309}, {0x1EBB, 0x0065, 0x0309}, {0x1EBC, 0x0045, 0x0303},
    {0x1EBD, 0x0065, 0x0303}, {0x1EBE, 0x00CA, 0x0301}, {0x1EBF, 0x00EA, 0x0301}, {0x1EC0, 0x00CA, 0x0300},
    {0x1EC1, 0x00EA, 0x0300}, {0x1EC2, 0x00CA, 0x0309}, {0x1EC3, 0x00EA, 0x0309}, {0x1EC4, 0x00CA, 0x0303},
    {0x1EC5, 0x00EA, 0x0303}, {0x1EC6, 0x1EB8, 0x0302}, {0x1EC7, 0x1EB9, 0x0302}, {0x1EC8, 0x0049, 0x0309},
    {0x1EC9, 0x0069, 0x0309}, {0x1ECA, 0x0049, 0x0323}, {0x1ECB, 0x0069, 0x0323}, {0x1ECC, 0x004F, 0x0323},
    {0x1ECD, 0x006F, 0x0323}, {0x1ECE, 0x004F, 0x0309}, {0x1ECF, 0x006F, 0x0309}, {0x1ED0, 0x00D4, 0x0301},
    {0x1ED1, 0x00F4, 0x0301}, {0x1ED2, 0x00D4, 0x0300}, {0x1ED3, 0x00F4, 0x0300}, {0x1ED4, 0x00D4, 0x0309},
    {0x1ED5, 0x00F4, 0x0309}, {0x1ED6, 0x00D4, 0x0303}, {0x1ED7, 0x00F4, 0x0303}, {0x1ED8, 0x1ECC, 0x0302},
    {0x1ED9, 0x1ECD, 0x0302}, {0x1EDA, 0x01A0, 0x0301}, {0x1EDB, 0x01A1, 0x0301}, {0x1EDC, 0x01A0, 0x0300},
    {0x1EDD, 0x01A1, 0x0300}, {0x1EDE, 0x01A0, 0x0309}, {0x1EDF, 0x01A1, 0x0309}, {0x1EE0, 0x01A0, 0x0303},
    {0x1EE1, 0x01A1, 0x0303}, {0x1EE2, 0x01A0, 0x0323}, {0x1EE3, 0x01A1, 0x0323}, {0x1EE4, 0x0055, 0x0323},
    {0x1EE5, 0x0075, 0x0323}, {0x1EE6, 0x0055, 0x0309}, {0x1EE7, 0x0075, 0x0309}, {0x1EE8, 0x01AF, 0x0301},
    {0x1EE9, 0x01B0, 0x0301}, {0x1EEA, 0x01AF, 0x0300}, {0x1EEB, 0x01B0, 0x0300}, {0x1EEC, 0x01AF, 0x0309},
    {0x1EED, 0x01B0, 0x0309}, {0x1EEE, 0x01AF, 0x0303}, {0x1EEF, 0x01B0, 0x0303}, {0x1EF0, 0x01AF, 0x0323},
    {0x1EF1, 0x01B0, 0x0323}, {0x1EF2, 0x0059, 0x0300}, {0x1EF3, 0x0079, 0x0300}, {0x1EF4, 0x0059, 0x0323},
    {0x1EF5, 0x0079, 0x0323}, {0x1EF6, 0x0059, 0x0309}, {0x1EF7, 0x0079, 0x0309}, {0x1EF8, 0x0059, 0x0303},
    {0x1EF9, 0x0079, 0x0303}};

// Canonical combining classes of U+0300..U+036F; every other character counts as a starter.
int combiningClass(char32_t c) {
    // A mark from any other block therefore acts like a letter: canonicalDecomposition does not
    // move it, and composeUnicode takes it as the new starter.
    if (c < 0x300 || c > 0x36F) return 0;
    switch (c) {
    case 0x315:
    case 0x31A:
    case 0x358: return 232;
    case 0x31B: return 216;
    case 0x321:
    case 0x322:
    case 0x327:
    case 0x328: return 202;
    case 0x334:
    case 0x335:
    case 0x336:
    case 0x337:
    case 0x338: return 1;
    case 0x345: return 240;
    case 0x34F: return 0;
    case 0x35C:
    case 0x35F:
    case 0x362: return 233;
    case 0x35D:
    case 0x35E:
    case 0x360:
    case 0x361: return 234;
    default: break;
    }
    if ((c >= 0x316 && c <= 0x319) || (c >= 0x31C && c <= 0x320) || (c >= 0x323 && c <= 0x326) ||
        (c >= 0x329 && c <= 0x333) || (c >= 0x339 && c <= 0x33C) || (c >= 0x347 && c <= 0x349) || c == 0x34D ||
        c == 0x34E || (c >= 0x353 && c <= 0x356) || c == 0x359 || c == 0x35A)
        return 220;
    // What is left of the block takes 230. Since 220 sorts before 230, U+0323 (220) comes before
    // U+0302 (230) after canonicalDecomposition, whichever was typed first.
    return 230;
}

// Gives one step only: the base of the row found may itself have a row, which decomposeInto
// follows. The pointer is into the static table, so it stays valid; nullptr means that the
// character does not decompose.
const Composition* findDecomposition(char32_t c) {
    if (c > 0xFFFF) return nullptr;
    auto end = std::end(kCompositions);
    auto it = std::lower_bound(std::begin(kCompositions), end, c,
                               [](const Composition& e, char32_t v) { return char32_t(e.composed) < v; });
    // lower_bound stops at the first row not below c, which may be a later character or the end of
    // the table, so equality has to be checked.
    return (it != end && char32_t(it->composed) == c) ? &*it : nullptr;
}

// The reverse lookup: base and mark are packed into one 32-bit key, the base in the upper half.
// For U+0041 and U+0301 the key is 0x00410301 and the answer U+00C1. The answer 0 means that the
// pair does not compose.
char32_t findComposition(char32_t base, char32_t mark) {
    // Built on the first call and then only read; the language makes the initialisation of a local
    // static happen once, even with several threads.
    static const std::vector<std::pair<std::uint32_t, char16_t>> byPair = [] {
        std::vector<std::pair<std::uint32_t, char16_t>> v;
        for (const auto& e : kCompositions) v.emplace_back((std::uint32_t(e.base) << 16) | e.mark, e.composed);
        std::sort(v.begin(), v.end());
        return v;
    }();
    // A larger value would not fit its half of the key: U+10041 shifted by 16 loses its top bit
    // and would be looked up as U+0041.
    if (base > 0xFFFF || mark > 0xFFFF) return 0;
    std::uint32_t key = (std::uint32_t(base) << 16) | std::uint32_t(mark);
    // The 0 sorts before every composed character in the table, so the search lands on the entry
    // with this key if there is one.
    auto it = std::lower_bound(byPair.begin(), byPair.end(), std::make_pair(key, char16_t(0)));
    return (it != byPair.end() && it->first == key) ? it->second : 0;
}

// Decodes UTF-8 strictly into code points.
bool decodeUTF8(std::string_view s, std::u32string& out) {
    // On failure `out` keeps what was decoded before the bad sequence, so a caller must look at
    // the result before using it.
    out.clear();
    // No sequence gives more code points than it has bytes, so the byte count is enough room.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += char32_t(c);
            ++i;
            continue;
        }
        int extra;
        // `min` is the smallest code point that needs this many bytes; it serves to reject longer
        // spellings of smaller ones.
        char32_t cp, min;
        // Lead bytes 0x80 to 0xC1 fall through to the failure: they are continuation bytes, or
        // could only begin an overlong form of ASCII. Those above 0xF4 would lead past U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else
            return false;
        // i + extra is the index of the last byte of the sequence. With E2 82 as the whole text, i
        // is 0 and extra 2, and 2 >= 2 fails before anything past the end is read.
        if (i + std::size_t(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 and
            // then to 0x20AC, the euro sign.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The lead byte alone does not settle validity: E0 80 80 has the right shape but gives 0,
        // below its minimum of 0x800, and ED A0 80 gives the surrogate U+D800.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out += cp;
        i += std::size_t(extra) + 1;
    }
    return true;
}

std::string encodeUTF8(const std::u32string& cps) {
    std::string out;
    // A lower bound only, one byte for each code point; the string grows when characters need
    // more.
    out.reserve(cps.size());
    for (char32_t c : cps) appendUTF8(out, c);
    return out;
}

// nullptr means that the encoding has no table here, and the callers then go on to look for an
// iconv name.
const char16_t* ownTable(StringEncoding e) {
    if (e == TextEncoding::MacOSRoman) return kMacRomanHigh;
    if (e == TextEncoding::NEXTSTEP) return kNextStepHigh;
    return nullptr;
}

std::optional<std::string> decodeTable(const unsigned char* p, std::size_t n, const char16_t* table) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Both tables cover the upper half only; the lower half is taken as ASCII and copied.
        if (p[i] < 0x80) {
            out += char(p[i]);
            continue;
        }
        char16_t u = table[p[i] - 0x80];
        // One unassigned byte fails the whole text; nothing decoded so far is returned.
        if (u == 0) return std::nullopt;
        appendUTF8(out, u);
    }
    return out;
}

// Finds the byte by walking the upper half, and gives 0 to 255, or -1 when the table lacks the
// character. In kMacRomanHigh the euro sign U+20AC is entry 0x5B, so its byte is 0x80 + 0x5B =
// 0xDB.
int tableByte(char32_t cp, const char16_t* table) {
    if (cp < 0x80) return int(cp);
    for (int i = 0; i < 128; ++i)
        if (table[i] != 0 && char32_t(table[i]) == cp) return 0x80 + i;
    return -1;
}

// UTF-16 and UTF-32 in a given byte order (bigEndian), or by a byte-order mark.
std::optional<std::string> decodeUnits(const unsigned char* p, std::size_t n, int unit, bool bigEndian, bool bom) {
    // A mark overrides the order passed in and is dropped from the text; without one the passed
    // order holds. FF FE 41 00 with unit 2 thus reads as little-endian "A". When `bom` is false
    // nothing is dropped, and a leading mark comes out as the character U+FEFF.
    if (bom && n >= std::size_t(unit)) {
        if (unit == 2 && p[0] == 0xFE && p[1] == 0xFF) {
            bigEndian = true;
            p += 2;
            n -= 2;
        } else if (unit == 2 && p[0] == 0xFF && p[1] == 0xFE) {
            bigEndian = false;
            p += 2;
            n -= 2;
        } else if (unit == 4 && p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF) {
            bigEndian = true;
            p += 4;
            n -= 4;
        } else if (unit == 4 && p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0) {
            bigEndian = false;
            p += 4;
            n -= 4;
        }
    }
    // Checked after the mark is gone; it also lets the loop below read whole units without
    // checking each byte.
    if (n % std::size_t(unit) != 0) return std::nullopt;
    auto read = [&](std::size_t i) -> char32_t {
        char32_t v = 0;
        for (int k = 0; k < unit; ++k) {
            // Goes from the most significant byte to the least in either order: a little-endian
            // unit is read from its last byte back, so 41 00 gives 0x00, then 0x41.
            unsigned char b = p[i + std::size_t(bigEndian ? k : unit - 1 - k)];
            v = (v << 8) | b;
        }
        return v;
    };
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; i += std::size_t(unit)) {
        char32_t c = read(i);
        if (unit == 2 && c >= 0xD800 && c <= 0xDBFF) {
            // n is a multiple of 2 here, so i + 2 < n means that both bytes of the second half are
            // there.
            if (i + 2 >= n) return std::nullopt;
            char32_t low = read(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            return std::nullopt;
        }
        appendUTF8(out, c);
    }
    return out;
}

// The counterpart of decodeUnits. It checks nothing: code points must be valid already, as those
// from decodeUTF8 are.
Data encodeUnits(const std::u32string& cps, int unit, bool bigEndian, bool bom) {
    Data out;
    auto put = [&](char32_t v) {
        for (int k = 0; k < unit; ++k) {
            // With unit 4 the shifts run 24, 16, 8, 0 for big-endian and 0, 8, 16, 24 for
            // little-endian.
            int shift = bigEndian ? 8 * (unit - 1 - k) : 8 * k;
            out.push_back(std::uint8_t((v >> shift) & 0xFF));
        }
    };
    // Written through `put`, so the mark takes the byte order of the text: FE FF for big-endian
    // UTF-16.
    if (bom) put(0xFEFF);
    for (char32_t c : cps) {
        if (unit == 2 && c >= 0x10000) {
            // What remains after the subtraction fits 20 bits, ten for each half. U+1F600 leaves
            // 0xF600, which gives D83D and DE00.
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// One conversion through iconv; nullopt on invalid or unconvertible input.
std::optional<std::string> iconvConvert(const char* from, const char* to, const char* in, std::size_t length) {
    iconv_t cd = iconv_open(to, from);
    // Fails when iconv has no conversion between the two names, so the caller sees an unknown
    // encoding and bad input as the same nullopt.
    if (cd == iconv_t(-1)) return std::nullopt;
    std::string out;
    // A first guess at the size, with some room even for very short input; too little is no error,
    // as the E2BIG branch enlarges the buffer.
    out.resize(length * 4 + 16);
    char* inPtr = const_cast<char*>(in);
    std::size_t inLeft = length;
    // The bytes written are kept as a count, not as a pointer, because the resize below may move
    // the buffer.
    std::size_t used = 0;
    bool ok = true;
    // Runs in two phases: first the input is converted, then a call with null input flushes the
    // state. Either phase may be repeated when the output is full, and only a flush that succeeds
    // ends the loop well.
    for (bool flushing = false;;) {
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        std::size_t r =
            flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft) : iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Taken over before the result is looked at, since a call that fails with E2BIG has
        // already written part of the output.
        used = out.size() - outLeft;
        if (r != std::size_t(-1)) {
            if (flushing) break;
            flushing = true;   // write the closing shift sequence of stateful encodings
            continue;
        }
        if (errno == E2BIG) {
            // iconv has moved inPtr and inLeft past what it converted, so the next round goes on
            // from there and does not start over.
            out.resize(out.size() * 2);
            continue;
        }
        ok = false;   // EILSEQ: invalid or unconvertible; EINVAL: incomplete sequence at the end
        break;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    // Cuts off the unused rest of the buffer, which would otherwise end the text with zero bytes.
    out.resize(used);
    return out;
}

// Opens a conversion to UTF-8 and closes it again without converting anything; only this direction
// is tried, not the one that encodes.
bool iconvKnows(const char* name) {
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == iconv_t(-1)) return false;
    iconv_close(cd);
    return true;
}

struct EncodingInfo {
    StringEncoding encoding;
    const char* iconv;   // nullptr: converted here
    const char* name;
};

// The order of the rows is the order in which availableEncodings lists them. A row with nullptr
// counts as available without a test, so such an encoding needs its own branch in both decode and
// encodeCodePoints, or an entry in ownTable; without these both conversions fail for it.
const EncodingInfo kEncodings[] = {
    {TextEncoding::UTF8, nullptr, "Unicode (UTF-8)"},
    {TextEncoding::MacOSRoman, nullptr, "Western (Mac OS Roman)"},
    {TextEncoding::ISOLatin1, nullptr, "Western (ISO Latin 1)"},
    {TextEncoding::WindowsCP1252, "CP1252", "Western (Windows Latin 1)"},
    {TextEncoding::ASCII, nullptr, "Western (ASCII)"},
    {TextEncoding::NEXTSTEP, nullptr, "Western (NEXTSTEP)"},
    {TextEncoding::ISOLatin2, "ISO-8859-2", "Central European (ISO Latin 2)"},
    {TextEncoding::WindowsCP1250, "CP1250", "Central European (Windows Latin 2)"},
    {TextEncoding::WindowsCP1251, "CP1251", "Cyrillic (Windows)"},
    {TextEncoding::WindowsCP1253, "CP1253", "Greek (Windows)"},
    {TextEncoding::WindowsCP1254, "CP1254", "Turkish (Windows)"},
    {TextEncoding::JapaneseEUC, "EUC-JP", "Japanese (EUC)"},
    {TextEncoding::ShiftJIS, "SHIFT_JIS", "Japanese (Shift JIS)"},
    {TextEncoding::ISO2022JP, "ISO-2022-JP", "Japanese (ISO 2022-JP)"},
    {TextEncoding::UTF16, nullptr, "Unicode (UTF-16)"},
    {TextEncoding::UTF16BigEndian, nullptr, "Unicode (UTF-16BE)"},
    {TextEncoding::UTF16LittleEndian, nullptr, "Unicode (UTF-16LE)"},
    {TextEncoding::UTF32, nullptr, "Unicode (UTF-32)"},
    {TextEncoding::UTF32BigEndian, nullptr, "Unicode (UTF-32BE)"},
    {TextEncoding::UTF32LittleEndian, nullptr, "Unicode (UTF-32LE)"},
};

// nullptr is how the rest of the code learns that an encoding is unknown. The row is static, so
// the pointer stays valid.
const EncodingInfo* info(StringEncoding e) {
    for (const auto& i : kEncodings)
        if (i.encoding == e) return &i;
    return nullptr;
}

bool isMacRomanName(const std::string& name) {
    std::string n;
    // The cast matters: toupper is undefined for negative values, which a plain char above 0x7F
    // can have.
    for (char c : name) n += char(std::toupper(static_cast<unsigned char>(c)));
    return n == "MACINTOSH" || n == "MAC" || n == "MACROMAN" || n == "MAC-ROMAN" || n == "CSMACINTOSH" ||
           n == "X-MAC-ROMAN";
}

// Encodes one code point, or reports that the encoding cannot hold it.
std::optional<Data> encodeCodePoints(const std::u32string& cps, StringEncoding e) {
    // Takes the whole text and succeeds or fails as a whole: one character that the encoding lacks
    // gives nullopt, with no partial bytes. encodeLossy relies on this by passing single
    // characters.
    switch (e) {
    case TextEncoding::UTF8: {
        std::string s = encodeUTF8(cps);
        return Data(s.begin(), s.end());
    }
    case TextEncoding::ASCII:
    case TextEncoding::ISOLatin1: {
        // Latin 1 bytes equal the first 256 code points, so a check against the limit and a cast
        // are the whole conversion.
        char32_t limit = e == TextEncoding::ASCII ? 0x7F : 0xFF;
        Data out;
        out.reserve(cps.size());
        for (char32_t c : cps) {
            if (c > limit) return std::nullopt;
            out.push_back(std::uint8_t(c));
        }
        return out;
    }
    // The names without a byte order write big-endian with a mark in front; those that name an
    // order write no mark. decode mirrors this: it looks for a mark only in the former.
    case TextEncoding::UTF16: return encodeUnits(cps, 2, true, true);
    case TextEncoding::UTF16BigEndian: return encodeUnits(cps, 2, true, false);
    case TextEncoding::UTF16LittleEndian: return encodeUnits(cps, 2, false, false);
    case TextEncoding::UTF32: return encodeUnits(cps, 4, true, true);
    case TextEncoding::UTF32BigEndian: return encodeUnits(cps, 4, true, false);
    case TextEncoding::UTF32LittleEndian: return encodeUnits(cps, 4, false, false);
    default: break;
    }
    // Comes before the iconv lookup because the rows of these two encodings have no iconv name and
    // would be turned away there.
    if (const char16_t* table = ownTable(e)) {
        Data out;
        out.reserve(cps.size());
        for (char32_t c : cps) {
            int b = tableByte(c, table);
            if (b < 0) return std::nullopt;
            out.push_back(std::uint8_t(b));
        }
        return out;
    }
    const EncodingInfo* i = info(e);
    if (!i || !i->iconv) return std::nullopt;
    // iconv is given UTF-8, whose byte order is fixed, rather than the code points in memory,
    // whose order depends on the machine.
    std::string utf8 = encodeUTF8(cps);
    auto r = iconvConvert("UTF-8", i->iconv, utf8.data(), utf8.size());
    if (!r) return std::nullopt;
    return Data(r->begin(), r->end());
}

}   // namespace

std::optional<std::string> TextEncoding::decode(const void* bytes, std::size_t length, StringEncoding encoding) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Answered before the bytes are touched, so a null pointer with length 0 is fine. An unknown
    // encoding still fails; one that needs iconv succeeds here without iconv being asked.
    if (length == 0) return info(encoding) ? std::optional<std::string>("") : std::nullopt;
    switch (encoding) {
    case UTF8: {
        std::string_view s(reinterpret_cast<const char*>(p), length);
        // Bytes that claim to be UTF-8 are checked and then copied unchanged; no normalising takes
        // place.
        if (!isValidUTF8(s)) return std::nullopt;
        return std::string(s);
    }
    case ASCII:
        for (std::size_t i = 0; i < length; ++i)
            if (p[i] >= 0x80) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(p), length);
    case ISOLatin1: {
        std::string out;
        // The upper half of Latin 1 takes two bytes each in UTF-8, so twice the length is the most
        // that can be needed.
        out.reserve(length * 2);
        for (std::size_t i = 0; i < length; ++i) appendUTF8(out, p[i]);
        return out;
    }
    // The `true` for big-endian is only the fallback for input without a byte-order mark.
    case UTF16: return decodeUnits(p, length, 2, true, true);
    case UTF16BigEndian: return decodeUnits(p, length, 2, true, false);
    case UTF16LittleEndian: return decodeUnits(p, length, 2, false, false);
    case UTF32: return decodeUnits(p, length, 4, true, true);
    case UTF32BigEndian: return decodeUnits(p, length, 4, true, false);
    case UTF32LittleEndian: return decodeUnits(p, length, 4, false, false);
    default: break;
    }
    if (const char16_t* table = ownTable(encoding)) return decodeTable(p, length, table);
    const EncodingInfo* i = info(encoding);
    // Reached by encodings without a branch above: either the table has no row for them, or the
    // row must name an iconv encoding.
    if (!i || !i->iconv) return std::nullopt;
    return iconvConvert(i->iconv, "UTF-8", reinterpret_cast<const char*>(p), length);
}

std::optional<std::string> TextEncoding::decode(const Data& bytes, StringEncoding encoding) {
    return decode(bytes.data(), bytes.size(), encoding);
}

std::optional<std::string> TextEncoding::decode(std::string_view bytes, StringEncoding encoding) {
    return decode(bytes.data(), bytes.size(), encoding);
}

std::optional<std::string> TextEncoding::decode(const void* bytes, std::size_t length, const std::string& iconvName) {
    // The name is not looked up for empty input, so even an unknown one gives an empty string.
    if (length == 0) return std::string();
    auto r = iconvConvert(iconvName.c_str(), "UTF-8", static_cast<const char*>(bytes), length);
    // The table steps in only where iconv does not know the name. If iconv knows it, the failure
    // came from the conversion itself and stands.
    if (!r && isMacRomanName(iconvName) && !iconvKnows(iconvName.c_str()))
        return decodeTable(static_cast<const unsigned char*>(bytes), length, kMacRomanHigh);
    return r;
}

std::optional<Data> TextEncoding::encode(std::string_view text, StringEncoding encoding) {
    std::u32string cps;
    // Invalid UTF-8 fails for every target, UTF-8 included, so encoding to UTF-8 also works as a
    // check.
    if (!decodeUTF8(text, cps)) return std::nullopt;
    return encodeCodePoints(cps, encoding);
}

std::optional<Data> TextEncoding::encode(std::string_view text, const std::string& iconvName) {
    if (!isValidUTF8(text)) return std::nullopt;
    // As in decode by name, empty text succeeds before the name is looked at.
    if (text.empty()) return Data();
    auto r = iconvConvert("UTF-8", iconvName.c_str(), text.data(), text.size());
    if (!r) {
        // The StringEncoding overload goes through kMacRomanHigh and does not come back here, so
        // there is no endless recursion.
        if (isMacRomanName(iconvName) && !iconvKnows(iconvName.c_str())) return encode(text, MacOSRoman);
        return std::nullopt;
    }
    return Data(r->begin(), r->end());
}

Data TextEncoding::encodeLossy(std::string_view text, StringEncoding encoding) {
    // An unknown encoding gives empty data, which a caller cannot tell from the result for empty
    // text.
    if (!info(encoding)) return {};
    // The usual case: text that converts whole needs no pieces. The loop below runs only after a
    // failure.
    if (auto whole = encode(text, encoding)) return *whole;
    // Character by character: each UTF-8 sequence that converts is kept, every other one becomes "?".
    Data out;
    // The mark is written once, by encoding no characters, and the pieces then use the big-endian
    // form without a mark. Otherwise each piece would bring a mark of its own into the middle of
    // the text.
    if (encoding == UTF16 || encoding == UTF32) {
        out = encodeUnits({}, encoding == UTF16 ? 2 : 4, true, true);
        encoding = encoding == UTF16 ? UTF16BigEndian : UTF32BigEndian;
    }
    const Data question = *encodeCodePoints(U"?", encoding);
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Only the lead byte is looked at here; decodeUTF8 below judges the sequence. A byte that
        // cannot lead counts as one, so that the loop moves on.
        std::size_t len = c < 0x80                   ? 1
                          : (c >= 0xC2 && c <= 0xDF) ? 2
                          : (c >= 0xE0 && c <= 0xEF) ? 3
                          : (c >= 0xF0 && c <= 0xF4) ? 4
                                                     : 1;
        // A sequence cut off by the end of the text is taken one byte at a time.
        if (i + len > text.size()) len = 1;
        std::u32string one;
        std::optional<Data> piece;
        // A valid character that the encoding lacks costs one "?" for its whole sequence: the euro
        // sign in ASCII gives one. An invalid sequence advances by a single byte, so that good
        // text after it is kept: E2 82 41 gives two "?" and then "A".
        if (decodeUTF8(text.substr(i, len), one))
            piece = encodeCodePoints(one, encoding);
        else
            len = 1;
        const Data& add = piece ? *piece : question;
        out.insert(out.end(), add.begin(), add.end());
        i += len;
    }
    return out;
}

// Tells whether the encoding can be used in this process: those converted here can without a test,
// the others when iconv opens them.
bool TextEncoding::isAvailable(StringEncoding encoding) {
    const EncodingInfo* i = info(encoding);
    if (!i) return false;
    if (!i->iconv) return true;
    // The answer for each encoding is kept, so iconv is asked once for each; the lock is needed
    // because any caller may add to the map.
    static std::mutex lock;
    static std::map<StringEncoding, bool> known;
    std::lock_guard<std::mutex> guard(lock);
    auto it = known.find(encoding);
    if (it == known.end()) it = known.emplace(encoding, iconvKnows(i->iconv)).first;
    return it->second;
}

const std::vector<StringEncoding>& TextEncoding::availableEncodings() {
    // Built on the first call and never changed after, so the reference stays valid and an
    // encoding that iconv gains later does not appear.
    static const std::vector<StringEncoding> list = [] {
        std::vector<StringEncoding> v;
        for (const auto& i : kEncodings)
            if (isAvailable(i.encoding)) v.push_back(i.encoding);
        return v;
    }();
    return list;
}

const std::vector<TextEncoding::NamedEncoding>& TextEncoding::availableEncodingList() {
    static const std::vector<NamedEncoding> list = [] {
        std::vector<NamedEncoding> v;
        // Follows availableEncodings, so both lists have the same entries in the same order.
        for (StringEncoding e : availableEncodings()) v.push_back({e, localizedName(e)});
        return v;
    }();
    return list;
}

std::string TextEncoding::localizedName(StringEncoding encoding) {
    const EncodingInfo* i = info(encoding);
    // The name comes from the table as it is written there; an unknown encoding gives an empty
    // string.
    return i ? i->name : "";
}

std::string TextEncoding::iconvName(StringEncoding encoding) {
    const EncodingInfo* i = info(encoding);
    // An empty string has two meanings: the encoding is unknown, or it is converted here without
    // iconv. isAvailable or localizedName tells the two apart.
    return i && i->iconv ? i->iconv : "";
}

// Does a full decoding and throws the result away, so the rules for validity are exactly those of
// decodeUTF8; the price is a temporary buffer of four bytes for each input byte.
bool TextEncoding::isValidUTF8(std::string_view text) {
    std::u32string cps;
    return decodeUTF8(text, cps);
}

std::optional<std::u16string> TextEncoding::utf16FromUTF8(std::string_view text) {
    std::u32string cps;
    // After this each code point is valid and no surrogate, so the loop below has no failure case.
    if (!decodeUTF8(text, cps)) return std::nullopt;
    std::u16string out;
    // Counts one unit for each character; those above U+FFFF need two, and the string then grows.
    out.reserve(cps.size());
    for (char32_t c : cps) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

std::optional<std::string> TextEncoding::utf8FromUTF16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate must be followed at once by a low one; at the end of the text, or
            // before anything else, the whole conversion fails.
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            // The second half of the pair is used up here, or the next round would reject it as a
            // lone low surrogate.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        appendUTF8(out, c);
    }
    return out;
}

namespace {

// Follows the rows down to a base that has none, and adds the marks on the way back, innermost
// first. U+1EA4 is U+00C2 and U+0301, and U+00C2 is U+0041 and U+0302, so the result is 0041 0302
// 0301.
void decomposeInto(char32_t c, std::u32string& out) {
    if (const Composition* d = findDecomposition(c)) {
        decomposeInto(d->base, out);
        out += char32_t(d->mark);
    } else {
        out += c;
    }
}

std::u32string canonicalDecomposition(const std::u32string& in) {
    std::u32string out;
    out.reserve(in.size() + 8);
    for (char32_t c : in) decomposeInto(c, out);
    // Canonical order: within each run of marks, a stable sort by combining class.
    for (std::size_t i = 1; i < out.size(); ++i) {
        // An insertion sort: each mark moves left past marks of a higher class. For "a" 0302 0323
        // the classes are 0, 230, 220, so the last two change places and give "a" 0323 0302.
        for (std::size_t j = i; j > 0; --j) {
            int a = combiningClass(out[j - 1]), b = combiningClass(out[j]);
            // A starter never moves, and as its class 0 is not above any other, no mark moves past
            // one either. Equal classes stay as they are, because the order of such marks carries
            // meaning.
            if (b == 0 || a <= b) break;
            std::swap(out[j - 1], out[j]);
        }
    }
    return out;
}

}   // namespace

namespace {
// Plain ASCII is the same in every normal form: nothing in it decomposes,
// and no two of its characters compose.
bool isASCII(std::string_view text) {
    // Going through unsigned char is needed: where char is signed, bytes above 0x7F would be
    // negative and pass as ASCII.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}
}   // namespace

// Returns the text with Latin letters split into base and marks, the marks in canonical order.
// Characters without a row in kCompositions pass through unchanged.
std::string TextEncoding::decomposeUnicode(std::string_view text) {
    if (isASCII(text)) return std::string(text);
    std::u32string cps;
    // Names may be bytes that are not valid UTF-8; they come back as they were rather than being
    // lost.
    if (!decodeUTF8(text, cps)) return std::string(text);
    return encodeUTF8(canonicalDecomposition(cps));
}

std::string TextEncoding::composeUnicode(std::string_view text) {
    if (isASCII(text)) return std::string(text);
    std::u32string cps;
    if (!decodeUTF8(text, cps)) return std::string(text);
    // Taking apart first brings different spellings to one sequence, so "a" 0302 0323 and U+00E2
    // 0323 both end as U+1EAD.
    std::u32string d = canonicalDecomposition(cps);
    if (d.empty()) return "";
    // Canonical composition: a mark joins the last starter unless a character
    // between them has class 0 or a class not below its own.
    std::u32string out;
    out.reserve(d.size());
    out += d[0];
    std::size_t starterPos = 0;
    int lastClass = combiningClass(d[0]);
    // 256 is above every class that combiningClass gives, so the test `lastClass < cls` fails for
    // a mark that follows directly.
    if (lastClass != 0) lastClass = 256;   // no starter yet: nothing composes
    for (std::size_t i = 1; i < d.size(); ++i) {
        char32_t c = d[i];
        int cls = combiningClass(c);
        char32_t composite = findComposition(out[starterPos], c);
        // A class of 0 means that nothing stands between c and the starter; otherwise the last
        // mark kept must have a lower class. In "b" 0302 0307 the pair "b" and 0302 has no row, so
        // 0302 stays with class 230; 0307 has 230 too and is blocked, although "b" and 0307 alone
        // would make U+1E03.
        if (composite != 0 && (lastClass < cls || lastClass == 0)) {
            out[starterPos] = composite;
            // c is now part of the starter, so it is not appended, and lastClass stays as it was:
            // a mark that was absorbed blocks nothing. "a" 0323 0302 thus becomes U+1EA1 and then
            // U+1EAD.
            continue;
        }
        // Taken before c is appended, when the size is the index that c is about to get.
        if (cls == 0) starterPos = out.size();
        lastClass = cls;
        out += c;
    }
    return encodeUTF8(out);
}

void appendUTF8(std::string& out, char32_t cp) {
    // Surrogates and values past U+10FFFF have no valid UTF-8 form; the replacement character
    // takes their place, so the output stays valid and the function needs no failure result.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // The lead byte takes the top four bits and each following byte six more: U+20AC gives E0
        // | 2, 80 | 02 and 80 | 2C, that is E2 82 AC.
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}   // namespace platform
